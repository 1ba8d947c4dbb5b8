#include "tnamecodec.h"

namespace {
constexpr char16_t kEscapeBase = 0xDC00;  // a lone byte b >= 0x80 shows as kEscapeBase + b

bool Continuation(uchar b, uchar low = 0x80, uchar high = 0xBF) { return b >= low && b <= high; }

// Length of the well-formed UTF-8 sequence at `p` (RFC 3629), 0 when there is none.
qsizetype SequenceLength(const uchar *p, qsizetype left)
{
    const uchar b = p[0];
    if (b < 0x80)
        return 1;
    qsizetype n = 0;
    uchar low = 0x80, high = 0xBF;  // bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF)
        n = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0)
            low = 0xA0;  // no overlong forms
        else if (b == 0xED)
            high = 0x9F;  // no encoded surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;  // nothing above U+10FFFF
    }
    if (n == 0 || left < n || !Continuation(p[1], low, high))
        return 0;
    for (qsizetype i = 2; i < n; ++i)
        if (!Continuation(p[i]))
            return 0;
    return n;
}

bool IsEscape(char16_t c) { return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF; }
}  // namespace

QString TNameCodec::Decode(QByteArrayView bytes) const
{
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype size = bytes.size();
    QString text;
    text.reserve(size);
    qsizetype run = 0;  // start of the valid bytes not yet decoded
    qsizetype i = 0;
    while (i < size) {
        const qsizetype n = SequenceLength(p + i, size - i);
        if (n > 0) {
            i += n;
            continue;
        }
        text += QString::fromUtf8(bytes.sliced(run, i - run));
        text += QChar(char16_t(kEscapeBase + p[i]));
        run = ++i;
    }
    text += QString::fromUtf8(bytes.sliced(run));
    return text;
}

QByteArray TNameCodec::Encode(QStringView text) const
{
    QByteArray bytes;
    qsizetype run = 0;  // start of the text not yet encoded
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;  // a pair: a character beyond the BMP, never an escaped byte
            continue;
        }
        if (!IsEscape(c))
            continue;
        bytes += text.sliced(run, i - run).toUtf8();
        bytes += char(c - kEscapeBase);
        run = i + 1;
    }
    if (run == 0)
        return text.toUtf8();
    bytes += text.sliced(run).toUtf8();
    return bytes;
}
