/*
 * Makes terminal controls in text visible. C0 bytes, DEL and the two-byte UTF-8 form of C1
 * controls become backslash escapes, and a literal backslash is doubled so that an escape cannot
 * be mistaken for text. The QString form goes through the UTF-8 bytes.
 */
#include "escapedtext.h"

namespace {

// The length of the control character at `i` (1 or 2 bytes), or 0.
int ControlLength(QByteArrayView bytes, qsizetype i)
{
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x20 || b == 0x7f)
        return 1;
    if (b == 0xc2 && i + 1 < bytes.size()) {
        const auto next = static_cast<unsigned char>(bytes[i + 1]);
        if (next >= 0x80 && next <= 0x9f)
            return 2;
    }
    return 0;
}

void AppendEscaped(QByteArray &out, unsigned char b)
{
    static const char letters[] = "abtnvfr";
    // Bytes 7 to 13 take letter escapes (9 becomes \t); any other control byte becomes three octal
    // digits, so 0x1b gives \033.
    if (b >= 7 && b <= 13) {
        out += '\\';
        out += letters[b - 7];
        return;
    }
    out += '\\';
    out += char('0' + (b >> 6));
    out += char('0' + ((b >> 3) & 7));
    out += char('0' + (b & 7));
}

}  // namespace

QByteArray EscapeControls(const QByteArray &bytes)
{
    // Text with nothing to escape is returned as it came.
    if (!HasControls(bytes) && !bytes.contains('\\'))
        return bytes;
    QByteArray out;
    out.reserve(bytes.size() + 8);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int length = ControlLength(bytes, i);
        if (length == 0) {
            if (bytes[i] == '\\')
                out += '\\';
            out += bytes[i];
            continue;
        }
        // Each byte of a C1 pair is escaped on its own: "\xc2\x85" becomes \302\205.
        for (int k = 0; k < length; ++k)
            AppendEscaped(out, static_cast<unsigned char>(bytes[i + k]));
        i += length - 1;
    }
    return out;
}

QString EscapeControls(const QString &text)
{
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control || c == u'\\')
            return QString::fromUtf8(EscapeControls(text.toUtf8()));
    }
    return text;
}

bool HasControls(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (ControlLength(bytes, i))
            return true;
    return false;
}
