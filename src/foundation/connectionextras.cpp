#include "connectionextras.h"

#include <QtCore/QBuffer>

namespace {

TConnectionExtras ReadEntry(const QByteArray &bytes, quint16 version, TCharsetFinder findCharset)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TRecordReader r(buffer);
    TConnectionExtras e;
    const quint8 tls = r.ReadByte();
    e.Tls = tls < kTlsModeCount ? TTlsMode(tls) : TTlsMode::Off;
    if (version >= 2) {
        const QByteArray charset = r.ReadString();
        if (!r.Failed() && !findCharset(QString::fromLatin1(charset), &e.Charset))
            e.Charset.clear();
    }
    if (version >= 3) {
        const quint8 verify = r.ReadByte();
        if (!r.Failed())
            e.Verify = verify != 0;
    }
    return e;
}

}  // namespace

void WriteConnectionExtras(TRecordWriter &w, const QByteArray &tag, quint32 endMarker,
                           const std::vector<TConnectionExtras> &entries)
{
    for (char c : tag)
        w.WriteByte(quint8(c));
    w.WriteWord(CONNECTION_EXTRAS_VERSION);
    w.WriteInt32(qint32(entries.size()));
    for (const TConnectionExtras &e : entries) {
        const QByteArray charset = e.Charset.toLatin1();
        w.WriteWord(quint16(1 + 2 + charset.size() + 1));
        w.WriteByte(quint8(e.Tls));
        w.WriteString(charset);
        w.WriteByte(e.Verify ? 1 : 0);
    }
    w.WriteUInt32(endMarker);
}

std::optional<std::vector<TConnectionExtras>> ReadConnectionExtras(TRecordReader &r, const QByteArray &tag,
                                                                   quint32 endMarker, size_t count,
                                                                   TCharsetFinder findCharset)
{
    if (r.ReadRaw(int(tag.size())) != tag || r.Failed())
        return std::nullopt;
    const quint16 version = r.ReadWord();
    if (r.ReadInt32() != qint32(count) || r.Failed())
        return std::nullopt;
    std::vector<TConnectionExtras> entries;
    entries.reserve(count);
    for (size_t i = 0; i < count && !r.Failed(); ++i)
        entries.push_back(ReadEntry(r.ReadRaw(r.ReadWord()), version, findCharset));
    if (r.ReadUInt32() != endMarker || r.Failed())
        return std::nullopt;
    return entries;
}
