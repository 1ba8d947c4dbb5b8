#include "tnamecodec.h"

#include <QtCore/QFile>

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>

// One named character set: its standard name and glibc's converter for it. Where Windows
// extends a set, its code page serves, as servers in that language mostly use it: Shift_JIS
// is Windows-31J (strict Shift_JIS turns "\\" and "~" into other characters), Big5 is
// code page 950, EUC-KR is the unified Hangul code page 949.
struct TCharset {
    const char *Name;
    const char *Iconv;
};

namespace {

constexpr std::array<TCharset, 9> kCharsets{{
    {"GB18030", "GB18030"},
    {"GBK", "GBK"},
    {"Big5", "CP950"},
    {"Shift_JIS", "CP932"},
    {"EUC-KR", "CP949"},
    {"windows-1250", "CP1250"},
    {"windows-1251", "CP1251"},
    {"windows-1252", "CP1252"},
    {"ISO-8859-1", "ISO-8859-1"},
}};

struct TAlias {
    const char *Alias;
    const char *Name;  // empty: auto
};

const TAlias kAliases[] = {
    {"auto", ""},        {"UTF-8", ""},          {"UTF8", ""},           {"CP936", "GBK"},
    {"GB2312", "GBK"},   {"CP950", "Big5"},      {"SJIS", "Shift_JIS"},  {"CP932", "Shift_JIS"},
    {"CP949", "EUC-KR"}, {"CP1250", "windows-1250"}, {"CP1251", "windows-1251"},
    {"CP1252", "windows-1252"}, {"Latin-1", "ISO-8859-1"}, {"Latin1", "ISO-8859-1"},
};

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

// A surrogate pair at `i`: a character beyond the BMP, whose low half may fall in the escape
// range but is never an escaped byte.
bool PairAt(QStringView text, qsizetype i)
{
    return i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate();
}

QChar Escaped(uchar b) { return b < 0x80 ? QChar(char16_t(b)) : QChar(char16_t(kEscapeBase + b)); }

QString DecodeUtf8(QByteArrayView bytes)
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

QByteArray EncodeUtf8(QStringView text)
{
    QByteArray bytes;
    qsizetype run = 0;  // start of the text not yet encoded
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (PairAt(text, i)) {
            ++i;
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

// The converters of this thread, opened on first use: an iconv descriptor keeps state, so
// threads never share one.
class TConverters {
public:
    ~TConverters()
    {
        for (auto *set : {&m_decoders, &m_encoders})
            for (iconv_t cd : *set)
                if (cd != kNone)
                    iconv_close(cd);
    }
    iconv_t Decoder(size_t i) { return Open(m_decoders[i], "UTF-8", kCharsets[i].Iconv); }
    iconv_t Encoder(size_t i) { return Open(m_encoders[i], kCharsets[i].Iconv, "UTF-8"); }

    static inline const iconv_t kNone = iconv_t(-1);

private:
    static iconv_t Open(iconv_t &cd, const char *to, const char *from)
    {
        if (cd == kNone)
            cd = iconv_open(to, from);
        else
            iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        return cd;
    }
    std::array<iconv_t, kCharsets.size()> m_decoders = Unopened();
    std::array<iconv_t, kCharsets.size()> m_encoders = Unopened();
    static std::array<iconv_t, kCharsets.size()> Unopened()
    {
        std::array<iconv_t, kCharsets.size()> none;
        none.fill(kNone);
        return none;
    }
};

TConverters &Converters()
{
    thread_local TConverters converters;
    return converters;
}

// Converts as much of `in` as converts; `used` tells how many bytes that was. Stops at the
// first sequence the converter refuses or that is cut short.
QByteArray Convert(iconv_t cd, QByteArrayView in, qsizetype *used)
{
    QByteArray out(in.size() * 4 + 16, Qt::Uninitialized);
    char *src = const_cast<char *>(in.data());
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1) || errno != E2BIG)
            break;
        const qsizetype done = dst - out.data();
        out.resize(out.size() * 2);
        dst = out.data() + done;
        dstLeft = size_t(out.size() - done);
    }
    *used = in.size() - qsizetype(srcLeft);
    out.truncate(dst - out.data());
    return out;
}

size_t IndexOf(const TCharset *set) { return size_t(set - kCharsets.data()); }

// The UTF-8 of `bytes`, which decoded whole, when it encodes back to exactly these bytes.
bool EncodesBack(size_t set, QByteArrayView bytes, const QByteArray &utf8)
{
    qsizetype used = 0;
    return Convert(Converters().Encoder(set), utf8, &used) == bytes && used == utf8.size();
}

// A run that decodes but not back to the same bytes (a character set with two forms of one
// character): character by character, escaping the bytes of the forms that do not come back.
QString DecodeCarefully(size_t set, QByteArrayView run)
{
    QString text;
    qsizetype i = 0;
    while (i < run.size()) {
        qsizetype n = 1;
        for (; n <= 4 && i + n <= run.size(); ++n) {
            const QByteArrayView piece = run.sliced(i, n);
            qsizetype used = 0;
            const QByteArray utf8 = Convert(Converters().Decoder(set), piece, &used);
            if (used == n && !utf8.isEmpty() && EncodesBack(set, piece, utf8)) {
                text += QString::fromUtf8(utf8);
                break;
            }
        }
        if (n > 4 || i + n > run.size()) {
            text += Escaped(uchar(run[i]));
            n = 1;
        }
        i += n;
    }
    return text;
}

bool IsAscii(QByteArrayView bytes)
{
    for (char c : bytes)
        if (uchar(c) >= 0x80)
            return false;
    return true;
}

QString DecodeNamed(size_t set, QByteArrayView bytes)
{
    if (IsAscii(bytes))
        return QString::fromLatin1(bytes);  // every set offered keeps ASCII as it is
    QString text;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const QByteArrayView rest = bytes.sliced(pos);
        qsizetype used = 0;
        const QByteArray utf8 = Convert(Converters().Decoder(set), rest, &used);
        const QByteArrayView run = rest.first(used);
        text += EncodesBack(set, run, utf8) ? QString::fromUtf8(utf8) : DecodeCarefully(set, run);
        pos += used;
        if (pos < bytes.size())
            text += Escaped(uchar(bytes[pos++]));
    }
    return text;
}

// Length of the UTF-8 sequence that begins with `lead`.
qsizetype Utf8Length(uchar lead)
{
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

QByteArray EncodeNamedRun(size_t set, QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    qsizetype pos = 0;
    while (pos < utf8.size()) {
        qsizetype used = 0;
        bytes += Convert(Converters().Encoder(set), QByteArrayView(utf8).sliced(pos), &used);
        pos += used;
        if (pos < utf8.size()) {
            // A character the set cannot hold: its UTF-8, so nothing typed is lost.
            const qsizetype n = std::min(Utf8Length(uchar(utf8[pos])), utf8.size() - pos);
            bytes += QByteArrayView(utf8).sliced(pos, n);
            pos += n;
        }
    }
    return bytes;
}

QByteArray EncodeNamed(size_t set, QStringView text)
{
    QByteArray bytes;
    qsizetype run = 0;  // start of the text not yet encoded
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (PairAt(text, i)) {
            ++i;
            continue;
        }
        if (!IsEscape(c))
            continue;
        bytes += EncodeNamedRun(set, text.sliced(run, i - run));
        bytes += char(c - kEscapeBase);
        run = i + 1;
    }
    return bytes + EncodeNamedRun(set, text.sliced(run));
}

bool HasEscape(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (PairAt(text, i))
            ++i;
        else if (IsEscape(text[i].unicode()))
            return true;
    }
    return false;
}

const TCharset *FindSet(const QString &name)
{
    for (const TCharset &set : kCharsets)
        if (name.compare(QLatin1String(set.Name), Qt::CaseInsensitive) == 0)
            return &set;
    return nullptr;
}

}  // namespace

TNameCodec::TNameCodec(const QString &charset)
{
    QString standard;
    if (FindCharset(charset, &standard) && !standard.isEmpty()) {
        const TCharset *set = FindSet(standard);
        // A C library without the converter: auto rather than names turned to escapes.
        if (Converters().Decoder(IndexOf(set)) != TConverters::kNone)
            m_set = set;
    }
}

const QStringList &TNameCodec::CharsetNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (const TCharset &set : kCharsets)
            list << QLatin1String(set.Name);
        return list;
    }();
    return names;
}

bool TNameCodec::FindCharset(const QString &name, QString *standard)
{
    QString found;
    if (const TCharset *set = FindSet(name)) {
        found = QLatin1String(set->Name);
    } else if (!name.isEmpty()) {
        const auto alias = std::find_if(std::begin(kAliases), std::end(kAliases), [&](const TAlias &a) {
            return name.compare(QLatin1String(a.Alias), Qt::CaseInsensitive) == 0;
        });
        if (alias == std::end(kAliases))
            return false;
        found = QLatin1String(alias->Name);
    }
    if (standard)
        *standard = found;
    return true;
}

QString TNameCodec::Charset() const
{
    return m_set ? QLatin1String(m_set->Name) : QString();
}

QString TNameCodec::Decode(QByteArrayView bytes) const
{
    return m_set ? DecodeNamed(IndexOf(m_set), bytes) : DecodeUtf8(bytes);
}

QByteArray TNameCodec::Encode(QStringView text) const
{
    return m_set ? EncodeNamed(IndexOf(m_set), text) : EncodeUtf8(text);
}

QString TNameCodec::LocalName(QByteArrayView remote) const
{
    if (m_set) {
        const QString text = Decode(remote);
        if (!HasEscape(text))
            return text;
    }
    return QFile::decodeName(remote.toByteArray());
}

QByteArray TNameCodec::RemoteName(const QString &local) const
{
    return m_set ? Encode(local) : QFile::encodeName(local);
}

QByteArray Recode(QByteArrayView bytes, const TNameCodec &from, const TNameCodec &to)
{
    return from == to ? bytes.toByteArray() : to.Encode(from.Decode(bytes));
}
