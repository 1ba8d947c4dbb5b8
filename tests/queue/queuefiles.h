#pragma once
// Files for the queue tests: random contents, written with their folders, read back; and a
// queue item for a file of the pyftpdlib test server.
#include "queueitems.h"
#include "tpyftpdserver.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>

inline QByteArray Bytes(int size, quint32 seed)
{
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (char &c : b)
        c = char(gen.generate());
    return b;
}

inline bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Passive, direct, overwriting, its remote size not known yet.
inline TFtpInfo ServerItem(const TPyFtpdServer &server, const QByteArray &remote, const QString &local)
{
    TFtpInfo f;
    f.Host = QStringLiteral("127.0.0.1");
    f.Port = server.PortText();
    f.UserName = QString::fromUtf8(TPyFtpdServer::User());
    f.Password = QString::fromUtf8(TPyFtpdServer::Password());
    f.RemoteFile = remote;
    f.LocalFile = local;
    f.Passive = true;
    f.NoProxy = true;
    f.ReplaceMode = 1;
    f.RemoteSize = -1;
    return f;
}
