#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

struct TCharset;

// Server names are bytes; this turns them into text to show and typed or shown text back
// into bytes. The only place where a remote name changes form.
//
// Auto: UTF-8. A named character set: that encoding (through glibc's iconv). Either way every
// byte that does not decode shows as one of the code points U+DC80..U+DCFF (which no decoder
// yields) and is given back as that byte, so Encode(Decode(name)) == name for every name, also
// one edited in part. Typed text that the character set cannot hold goes out as UTF-8.
// A small value, safe to copy and to use from any thread.
class TNameCodec {
public:
    TNameCodec() = default;  // auto
    // A name FindCharset knows; anything else is auto.
    explicit TNameCodec(const QString &charset);

    // The named character sets offered, by their standard names.
    static const QStringList &CharsetNames();
    // True for a name of CharsetNames() or a usual other name of one, in any letter case,
    // and for "", "auto" and "UTF-8" (auto); `standard` gets the standard name, empty for auto.
    static bool FindCharset(const QString &name, QString *standard = nullptr);

    QString Charset() const;  // the standard name, empty for auto
    bool IsAuto() const { return m_set == nullptr; }

    QString Decode(QByteArrayView bytes) const;
    QByteArray Encode(QStringView text) const;

    // The local file name for a remote name and the remote name for a local one. Auto keeps
    // the bytes as they are; a named character set converts between it and the file system's
    // UTF-8, and keeps the bytes of a name that does not decode whole.
    QString LocalName(QByteArrayView remote) const;
    QByteArray RemoteName(const QString &local) const;

    bool operator==(const TNameCodec &other) const { return m_set == other.m_set; }

private:
    const TCharset *m_set = nullptr;
};

// `bytes` in the form of `to`: the text `from` reads in them, bytes it cannot read kept as they
// are. Between two auto codecs, or a codec and itself, the bytes stay the same.
QByteArray Recode(QByteArrayView bytes, const TNameCodec &from, const TNameCodec &to);
