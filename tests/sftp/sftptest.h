#pragma once
// What the SFTP tests share: a private sshd, the connection and options that reach it with the
// user's key, a log, and file helpers.
#include "sftpclient.h"
#include "tsftpserver.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <memory>

namespace sftptest {
inline constexpr qint64 kBig = 8 * 1024 * 1024;

inline QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray RandomBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// A one-line key file of the host key kind that sftpd.py uses, for a "changed" known_hosts entry.
inline QByteArray OtherHostKeyLine(const QString &dir)
{
    QProcess keygen;
    keygen.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                                QStringLiteral("-N"), QString(), QStringLiteral("-f"), dir + QStringLiteral("/other")});
    keygen.waitForFinished(30000);
    return ReadAll(dir + QStringLiteral("/other.pub")).split(' ').mid(0, 2).join(' ');
}
}  // namespace sftptest

// The server, started by the test's initTestCase, and what reaches it.
class TSftpTestSite {
protected:
    std::unique_ptr<TSftpServer> m_server;
    QTemporaryDir m_local;
    QStringList m_log;

    TConnection Connection(const QString &password = {}) const
    {
        TConnection c;
        c.Host = QStringLiteral("127.0.0.1");
        c.Port = m_server->PortText();
        c.UserName = m_server->User();
        c.Password = password;
        return c;
    }
    TSftpOptions Options() const
    {
        TSftpOptions o;
        o.KeyFile = m_server->KeyFile();
        o.KnownHostsFile = m_server->KnownHostsFile();
        o.UseAgent = false;
        o.TimeoutMs = 10000;
        return o;
    }
    TSftpCallbacks Logging()
    {
        TSftpCallbacks callbacks;
        callbacks.Log = [this](const QString &line) { m_log << line; };
        return callbacks;
    }
    void ConnectByKey(TSftpClient &client)
    {
        client.SetCallbacks(Logging());
        QVERIFY2(client.Connect(Connection(), Options()), qPrintable(client.LastError().Text));
    }
    QByteArray Remote(const QString &relative) const { return QFile::encodeName(m_server->Home() + QLatin1Char('/') + relative); }
    QString Local(const QString &name) const { return m_local.path() + QLatin1Char('/') + name; }

};
