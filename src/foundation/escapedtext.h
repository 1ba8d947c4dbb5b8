#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

// Names from a server may hold terminal controls. These show them the way `ls -b` does:
// \a \b \t \n \v \f \r by their letter, every other control character (C0, DEL and the
// UTF-8 encoded C1 range) as three octal digits per byte, and a backslash doubled. All other
// bytes, valid UTF-8 or not, stay as they are.
QByteArray EscapeControls(const QByteArray &bytes);
QString EscapeControls(const QString &text);

// True when `bytes` holds a control character that EscapeControls would escape.
bool HasControls(QByteArrayView bytes);
