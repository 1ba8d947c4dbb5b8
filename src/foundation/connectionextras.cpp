/*
 * Writes and reads the extras record laid out in connectionextras.h. The writer picks the lowest
 * version that holds every entry's fields, then writes the tag, version, count, each entry behind
 * its byte count, and the end marker. The reader checks the tag, count and end marker, and passes
 * each entry's bytes to ReadEntry on a reader of their own. That way, fields a newer version
 * appended are skipped, and a short entry cannot shift the next one.
 */
#include "connectionextras.h"

#include <QtCore/QBuffer>

#include <algorithm>

namespace {

TConnectionExtras ReadEntry(const QByteArray &bytes, quint16 version, TCharsetFinder findCharset)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TRecordReader r(buffer);
    TConnectionExtras e;
    const quint8 tls = r.ReadByte();
    // A TLS mode past the known ones reads as Off; likewise, an unknown protocol reads as FTP
    // further down.
    e.Tls = tls < kTlsModeCount ? TTlsMode(tls) : TTlsMode::Off;
    if (version >= 2) {
        const QByteArray charset = r.ReadString();
        // A charset name that findCharset does not know becomes empty, which means auto.
        if (!r.Failed() && !findCharset(QString::fromLatin1(charset), &e.Charset))
            e.Charset.clear();
    }
    if (version >= 3) {
        const QByteArray key = r.ReadString();
        const quint8 fields = r.ReadByte();
        if (!r.Failed()) {
            e.KeyringKey = key;
            // Only the two known keyring bits are kept: a stored 7 reads as 3.
            e.KeyringFields = fields & (kfPassword | kfProxyPassword);
        }
    }
    if (version >= 4) {
        const quint8 verify = r.ReadByte();
        // When the entry ends before this byte, Verify keeps its default of true.
        if (!r.Failed())
            e.Verify = verify != 0;
    }
    if (version >= 5) {
        const quint8 protocol = r.ReadByte();
        const QByteArray keyFile = r.ReadString();
        if (!r.Failed()) {
            e.Protocol = protocol < kProtocolCount ? TProtocol(protocol) : TProtocol::Ftp;
            e.KeyFile = QString::fromUtf8(keyFile);
        }
    }
    return e;
}

}  // namespace

void WriteConnectionExtras(TRecordWriter &w, const QByteArray &tag, quint32 endMarker,
                           const std::vector<TConnectionExtras> &entries)
{
    for (char c : tag)
        w.WriteByte(quint8(c));
    // Each version is written only when an entry needs it: without SFTP, keyring marks or a
    // site that never checks digests the record stays as version 2 wrote it.
    const auto any = [&entries](auto needs) { return std::any_of(entries.cbegin(), entries.cend(), needs); };
    const bool ssh = any([](const TConnectionExtras &e) { return e.Protocol != TProtocol::Ftp || !e.KeyFile.isEmpty(); });
    const bool noVerify = any([](const TConnectionExtras &e) { return !e.Verify; });
    const bool marks = any([](const TConnectionExtras &e) { return !e.KeyringKey.isEmpty() || e.KeyringFields != 0; });
    // The highest need decides: FTP entries that all verify, with one keyring key among them, give
    // version 3.
    const quint16 version = ssh ? 5 : noVerify ? 4 : marks ? 3 : 2;
    w.WriteWord(version);
    w.WriteInt32(qint32(entries.size()));
    for (const TConnectionExtras &e : entries) {
        const QByteArray charset = e.Charset.toLatin1();
        const QByteArray keyFile = e.KeyFile.toUtf8();
        // The byte count covers exactly what follows it: the TLS byte and the charset with its
        // 2-byte length, then per version the key string and fields byte, the verify byte, and the
        // protocol byte with the key-file string. Version 2 with charset "UTF-8" gives 1 + 2 + 5 =
        // 8.
        w.WriteWord(quint16(1 + 2 + charset.size() + (version >= 3 ? 2 + e.KeyringKey.size() + 1 : 0)
                            + (version >= 4 ? 1 : 0) + (version >= 5 ? 1 + 2 + keyFile.size() : 0)));
        w.WriteByte(quint8(e.Tls));
        w.WriteString(charset);
        if (version >= 3) {
            w.WriteString(e.KeyringKey);
            w.WriteByte(e.KeyringFields);
        }
        if (version >= 4)
            w.WriteByte(e.Verify ? 1 : 0);
        if (version >= 5) {
            w.WriteByte(quint8(e.Protocol));
            w.WriteString(keyFile);
        }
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
