#pragma once
// What the tests that run the built tarnel-cli against a real server (pyftpdlib) share.
#include "cliprocess.h"
#include "tpyftpdserver.h"
#include "ttempprofile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <memory>

namespace clitest {

inline QString S(const char *text) { return QString::fromUtf8(text); }

inline QByteArray RandomBytes(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(42);
    for (char &c : data)
        c = char(gen.generate());
    return data;
}

inline bool WriteFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace clitest
using namespace clitest;


// The server, its home, a local folder and the profile; Setup in initTestCase, Reset in init.
class TCliServerFixture {
protected:
    TTempProfile m_profile;
    std::unique_ptr<TPyFtpdServer> m_server;
    QTemporaryDir m_local;

    // The URL of `path` on the server, the password left to TARNEL_PASSWORD.
    QString Url(const char *path) const
    {
        return QStringLiteral("ftp://tester@127.0.0.1:%1%2").arg(m_server->PortText(), S(path));
    }
    QString Home(const char *path) const { return m_server->Home() + S(path); }
    QString Local(const char *path) const { return m_local.path() + S(path); }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TARNEL_PASSWORD"), QString::fromUtf8(TPyFtpdServer::Password()));
        return env;
    }

    void Start(QProcess &p, const QStringList &args, const QProcessEnvironment &env) const
    {
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_local.path());
        // Passive: pyftpdlib now and then stops serving a control connection that opens
        // while it connects back to another one in active mode.
        p.start(S(TARNEL_CLI_PATH), args + QStringList{S("--retries"), S("1"), S("--passive")});
    }

    TRun Cli(const QStringList &args, const QProcessEnvironment &env) const
    {
        QProcess p;
        Start(p, args, env);
        return Collect(p, 30000);
    }
    TRun Cli(const QStringList &args) const { return Cli(args, Environment()); }

    bool Setup()
    {
        if (!m_profile.IsValid())
            return false;
        m_server = std::make_unique<TPyFtpdServer>();
        return m_server->IsRunning();
    }

    void Reset()
    {
        QDir(m_server->Home()).removeRecursively();
        QDir().mkpath(m_server->Home());
        QDir(m_local.path()).removeRecursively();
        QDir().mkpath(m_local.path());
    }
};
