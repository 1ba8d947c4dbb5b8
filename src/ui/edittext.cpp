#include "edittext.h"

#include <QtCore/QStringDecoder>
#include <QtCore/QStringEncoder>

namespace {
const QByteArray kUtf8Bom("\xEF\xBB\xBF");

bool Decode(const char *encoding, QByteArrayView bytes, QString &text)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return false;
    text = decoder.decode(bytes);
    return !decoder.hasError();
}

QByteArray FirstLineEnd(const QByteArray &bytes)
{
    const qsizetype at = bytes.indexOf('\n');
    const qsizetype cr = bytes.indexOf('\r');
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
    QByteArrayView body(bytes);
    if (bytes.startsWith(kUtf8Bom)) {
        f.ByteOrderMark = true;
        body = body.sliced(kUtf8Bom.size());
    }
    QString text;
    if (Decode("UTF-8", body, text)) {
        f.Encoding = "UTF-8";
    } else {
        f.ByteOrderMark = false;
        body = bytes;
        QByteArray again;
        if (Decode("GB18030", body, text) && EncodeText(text, {"GB18030", false, "\n"}, again) && again == body) {
            f.Encoding = "GB18030";
        } else {
            f.Encoding = "ISO-8859-1";
            text = QString::fromLatin1(body);
        }
    }
    // Every line end becomes "\n" for the editor; the file's own comes back on saving.
    if (f.LineEnd != "\n") {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
    }
    result.Text = text;
    return result;
}

bool EncodeText(const QString &text, const TTextFormat &format, QByteArray &bytes)
{
    QString lines = text;
    if (format.LineEnd != "\n")
        lines.replace(u'\n', QString::fromLatin1(format.LineEnd));
    QByteArray out;
    if (format.Encoding == "ISO-8859-1") {
        for (QChar c : lines)
            if (c.unicode() > 0xFF)
                return false;
        out = lines.toLatin1();
    } else {
        QStringEncoder encoder(format.Encoding.constData(), QStringConverter::Flag::Stateless);
        if (!encoder.isValid())
            return false;
        out = encoder.encode(lines);
        if (encoder.hasError())
            return false;
    }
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
