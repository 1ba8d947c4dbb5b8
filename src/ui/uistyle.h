#pragma once
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPalette>

// Stored colours are 0x00BBGGRR, or 0xFF0000nn for system colour nn, which is taken from the
// desktop's palette (5 window, 8 window text, 13 highlight, 15 button face, ...); a system
// number without a palette role gives the window text colour.
QColor StoredColor(qint32 value, const QPalette &palette);
// The stored form of a chosen colour.
qint32 ColorValue(const QColor &color);

// A font from a stored name, point size and style bits (1 bold, 2 italic, 4 underline,
// 8 strike-out). The stored default "Ms Sans Serif" is the desktop's own font, at its own
// size when stored at 8 points; a name the system lacks falls back to the default family.
QFont StoredFont(const QString &name, int pointSize, int style);
void ApplyFontStyle(QFont &font, int style);
int FontStyleBits(const QFont &font);

// Installs Qt's own Chinese texts (standard buttons, edit menus) into the application;
// false when the system has none.
bool InstallQtTranslations();
