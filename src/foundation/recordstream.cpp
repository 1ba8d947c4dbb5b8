/*
 * Reads and writes fixed-width little-endian integers, doubles and length-prefixed byte strings on
 * any QIODevice, plus the header every store starts with. Writer and reader each route all traffic
 * through one private byte method that keeps the sticky failure flag. Every wider value is built
 * from narrower ones: signed values are cast to unsigned, and doubles pass through their 64-bit
 * pattern. The reader zero-fills whatever it cannot read, so a truncated file decodes to zeros
 * instead of garbage.
 */
#include "recordstream.h"

#include <QtCore/QtEndian>

#include <cstring>

void TRecordWriter::WriteBytes(const char *data, qint64 size)
{
    // Zero-length writes are skipped, and writing goes on after a failure; only the flag records
    // the failure.
    if (size > 0 && m_device.write(data, size) != size)
        m_failed = true;
}

void TRecordWriter::WriteByte(quint8 value)
{
    WriteBytes(reinterpret_cast<const char *>(&value), 1);
}

void TRecordWriter::WriteWord(quint16 value)
{
    const quint16 le = qToLittleEndian(value);
    WriteBytes(reinterpret_cast<const char *>(&le), sizeof le);
}

void TRecordWriter::WriteInt32(qint32 value)
{
    // The cast keeps the bit pattern, so -1 is written as FF FF FF FF.
    WriteUInt32(quint32(value));
}

void TRecordWriter::WriteUInt32(quint32 value)
{
    const quint32 le = qToLittleEndian(value);
    WriteBytes(reinterpret_cast<const char *>(&le), sizeof le);
}

void TRecordWriter::WriteInt64(qint64 value)
{
    const qint64 le = qToLittleEndian(value);
    WriteBytes(reinterpret_cast<const char *>(&le), sizeof le);
}

void TRecordWriter::WriteDouble(double value)
{
    quint64 bits;
    // The IEEE bit pattern is copied unchanged and stored like any 64-bit integer.
    std::memcpy(&bits, &value, sizeof bits);
    WriteInt64(qint64(bits));
}

void TRecordWriter::WriteRaw8(const char bytes[8])
{
    WriteBytes(bytes, 8);
}

void TRecordWriter::WriteString(const QByteArray &text)
{
    const quint16 length = quint16(text.size() & 0xFFFF);
    WriteWord(length);
    WriteBytes(text.constData(), length);
}

void TRecordReader::ReadBytes(char *data, qint64 size)
{
    // Once the reader has failed, nothing more is read and every later value comes back zero.
    const qint64 got = m_failed ? 0 : m_device.read(data, size);
    if (got != size) {
        m_failed = true;
        // read may return -1, so the count is clamped to 0 first; with size 4 and got 1, bytes 1
        // to 3 are zeroed.
        std::memset(data + std::max<qint64>(got, 0), 0, size_t(size - std::max<qint64>(got, 0)));
    }
}

QByteArray TRecordReader::ReadRaw(int size)
{
    QByteArray bytes(size, '\0');
    ReadBytes(bytes.data(), size);
    return bytes;
}

quint8 TRecordReader::ReadByte()
{
    char c;
    ReadBytes(&c, 1);
    return quint8(c);
}

quint16 TRecordReader::ReadWord()
{
    char b[2];
    ReadBytes(b, 2);
    return qFromLittleEndian<quint16>(b);
}

qint32 TRecordReader::ReadInt32()
{
    return qint32(ReadUInt32());
}

quint32 TRecordReader::ReadUInt32()
{
    char b[4];
    ReadBytes(b, 4);
    return qFromLittleEndian<quint32>(b);
}

qint64 TRecordReader::ReadInt64()
{
    char b[8];
    ReadBytes(b, 8);
    return qFromLittleEndian<qint64>(b);
}

double TRecordReader::ReadDouble()
{
    const quint64 bits = quint64(ReadInt64());
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QByteArray TRecordReader::ReadString()
{
    const quint16 length = ReadWord();
    // A failed length word reads as 0, so this returns early instead of treating it as an empty
    // string.
    if (m_failed)
        return {};
    // The word caps a string at 64 KiB, so a hostile length cannot make this allocate much.
    QByteArray text = m_device.read(length);
    if (text.size() != length)
        m_failed = true;
    return text;
}

void WriteStoreHeader(TRecordWriter &w, const QByteArray &magic, quint16 version)
{
    // The magic is written byte by byte with no length prefix, so the reader must know its size.
    for (char c : magic)
        w.WriteByte(quint8(c));
    w.WriteWord(version);
    w.WriteInt32(0);
}

std::optional<quint16> ReadStoreHeader(TRecordReader &r, const QByteArray &magic)
{
    // ReadRaw zero-fills a short read, so the Failed check also rejects a truncated file.
    if (r.ReadRaw(int(magic.size())) != magic || r.Failed())
        return std::nullopt;
    const quint16 version = r.ReadWord();
    // Read only to move the reader past the whole header.
    r.ReadInt32();  // reserved
    return version;
}
