#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QString>

// How a text file was written, so that saving it writes it the same way: its encoding, a
// leading byte order mark and its line ends. Widget-free so it is tested without a window.
struct TTextFormat {
    QByteArray Encoding = "UTF-8";  // "UTF-8", "GB18030" or "ISO-8859-1"
    bool ByteOrderMark = false;     // UTF-8 only
    QByteArray LineEnd = "\n";      // "\n", "\r\n" or "\r"
};

struct TDecodedText {
    QString Text;  // lines joined by "\n"
    TTextFormat Format;
};

// Valid UTF-8 stays UTF-8; other bytes are GB18030 when they read and write back unchanged in
// it; anything else is ISO-8859-1, which keeps every byte as it was. The line end is the
// first one in the file ("\n" when there is none).
TDecodedText DecodeText(const QByteArray &bytes);

// The bytes of `text` (lines joined by "\n") in `format`. False, with `bytes` untouched,
// when the encoding cannot hold some character of the text.
bool EncodeText(const QString &text, const TTextFormat &format, QByteArray &bytes);

// The name the status bar shows, with the line ends: "UTF-8  CRLF".
QString FormatName(const TTextFormat &format);
