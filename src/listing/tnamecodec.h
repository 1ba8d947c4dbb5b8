#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringView>

// Server names are bytes; this turns them into text to show and typed or shown text back
// into bytes. The only place where a remote name changes form, so that a character set chosen
// per site can plug in here. Today: UTF-8, where every byte that is no part of valid UTF-8
// shows as one of the code points U+DC80..U+DCFF (which valid UTF-8 never yields) and is
// given back as that byte, so Encode(Decode(name)) == name for every name, also one edited in
// part. A value without state, safe to use from any thread.
class TNameCodec {
public:
    QString Decode(QByteArrayView bytes) const;
    QByteArray Encode(QStringView text) const;
};
