/*
 * Reads and writes text files so that saving keeps the way the file was written. DecodeText takes
 * the first line end, turns every line end into LF, strips a leading kUtf8Bom and tries UTF-8. If
 * UTF-8 fails, it tries GB18030, kept only if the bytes survive a round trip through EncodeText,
 * and falls back to Latin-1. EncodeText runs the same steps in reverse: it encodes the text, puts
 * the line end back with FromLf and puts the mark back. FormatName gives a format its display
 * label.
 */
#include "edittext.h"

#include <QtCore/QStringDecoder>
#include <QtCore/QStringEncoder>

namespace {
const QByteArray kUtf8Bom("\xEF\xBB\xBF");

bool Decode(const char *encoding, QByteArrayView bytes, QString &text)
{
    // Stateless: each call decodes the bytes on their own, so no state from an earlier call can
    // carry over into this one.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return false;
    text = decoder.decode(bytes);
    // An invalid sequence sets hasError, and that failure is what sends DecodeText on to the next
    // encoding.
    return !decoder.hasError();
}

// Every CR LF and every lone CR becomes LF. On bytes, as no encoding used here has the bytes
// of CR or LF inside another character; one pass, as a 50 MB file must open at once.
QByteArray ToLf(const QByteArray &bytes)
{
    QByteArray out(bytes.size(), Qt::Uninitialized);
    char *to = out.data();
    const char *from = bytes.constData(), *end = from + bytes.size();
    for (; from < end; ++from) {
        if (*from != '\r')
            *to++ = *from;
        else if (from + 1 == end || from[1] != '\n')
            *to++ = '\n';
    }
    // Each CR LF pair writes one byte for two, so the output can be shorter than the input; it is
    // cut to what was written. Example: "a\r\nb\rc" (6 bytes) gives "a\nb\nc" (5 bytes).
    out.truncate(to - out.constData());
    return out;
}

QByteArray FromLf(const QByteArray &bytes, const QByteArray &lineEnd)
{
    if (lineEnd == "\n")
        return bytes;
    // A one-byte end other than LF (a CR) is swapped byte for byte in a copy.
    if (lineEnd.size() == 1) {
        QByteArray out = bytes;
        return out.replace('\n', lineEnd.at(0));
    }
    QByteArray out;
    // Each LF grows by exactly one byte, so this reserve fits the result exactly. Any end longer
    // than one byte is written as CR LF.
    out.reserve(bytes.size() + bytes.count('\n'));
    qsizetype from = 0;
    for (qsizetype at; (at = bytes.indexOf('\n', from)) >= 0; from = at + 1) {
        out.append(bytes.constData() + from, at - from);
        out.append("\r\n", 2);
    }
    out.append(bytes.constData() + from, bytes.size() - from);
    return out;
}

QByteArray FirstLineEnd(const QByteArray &bytes)
{
    const qsizetype at = bytes.indexOf('\n');
    const qsizetype cr = bytes.indexOf('\r');
    // A CR before the first LF, but not directly before it, means a lone CR comes first. Example:
    // "a\rb\n" has cr 1 and at 3; 1 < 2 gives "\r". In "a\r\n", cr 1 and at 2 fail 1 < 1, so the
    // end is CR LF.
    if (cr >= 0 && (at < 0 || cr < at - 1))
        return "\r";
    if (at < 0)
        return "\n";
    return at > 0 && bytes[at - 1] == '\r' ? "\r\n" : "\n";
}
}  // namespace

TDecodedText DecodeText(const QByteArray &bytes)
{
    TDecodedText result;
    TTextFormat &f = result.Format;
    f.LineEnd = FirstLineEnd(bytes);
    // When the first end is LF the bytes are used as they stand, so any CR further on stays in the
    // text.
    const QByteArray lines = f.LineEnd == "\n" ? bytes : ToLf(bytes);
    QByteArrayView body(lines);
    if (lines.startsWith(kUtf8Bom)) {
        f.ByteOrderMark = true;
        body = body.sliced(kUtf8Bom.size());
    }
    QString text;
    if (Decode("UTF-8", body, text)) {
        f.Encoding = "UTF-8";
    } else {
        // A failed UTF-8 read drops the mark, and the next tries decode from the very first byte,
        // mark bytes included.
        f.ByteOrderMark = false;
        body = lines;
        QByteArray again;
        // The test format uses LF and no mark, matching body, which is already in LF form; GB18030
        // wins only when encoding again gives back exactly those bytes.
        if (Decode("GB18030", body, text) && EncodeText(text, {"GB18030", false, "\n"}, again) && again == body) {
            f.Encoding = "GB18030";
        } else {
            f.Encoding = "ISO-8859-1";
            // Latin-1 maps each byte to one character, so this step cannot fail, and saving as
            // ISO-8859-1 writes the same bytes back.
            text = QString::fromLatin1(body);
        }
    }
    result.Text = text;
    return result;
}

bool EncodeText(const QString &text, const TTextFormat &format, QByteArray &bytes)
{
    QByteArray out;
    if (format.Encoding == "ISO-8859-1") {
        for (QChar c : text)
            if (c.unicode() > 0xFF)
                return false;
        out = text.toLatin1();
    } else {
        QStringEncoder encoder(format.Encoding.constData(), QStringConverter::Flag::Stateless);
        if (!encoder.isValid())
            return false;
        out = encoder.encode(text);
        if (encoder.hasError())
            return false;
    }
    out = FromLf(out, format.LineEnd);
    bytes = format.ByteOrderMark ? kUtf8Bom + out : out;
    return true;
}

QString FormatName(const TTextFormat &format)
{
    const char *ends = format.LineEnd == "\r\n" ? "CRLF" : format.LineEnd == "\r" ? "CR" : "LF";
    return QStringLiteral("%1%2  %3")
        .arg(QString::fromLatin1(format.Encoding), format.ByteOrderMark ? QStringLiteral(" BOM") : QString(),
             QLatin1String(ends));
}
