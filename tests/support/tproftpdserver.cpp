#include "tproftpdserver.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
// "secret" as crypt(3) SHA-512 with a fixed salt.
const char kSecretHash[] =
    "$6$tarneltest$gsR5PS1P3UWwg/tyVVr37yX9vd87fCHGF58W5yWQAxlMAVZkpd0q5R91NIx9Cw0fQGh/RoyynuFJLXxECEdXA.";

// A short write counts as failure.
bool WriteText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// The probe is closed on return, so the port is only likely to stay free; 0 means no port, which
// the constructor's loop skips.
quint16 FreePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}
}  // namespace

TProFtpdServer::TProFtpdServer(bool digests)
{
    const QString binary = QStandardPaths::findExecutable(QStringLiteral("proftpd"),
                                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    if (binary.isEmpty()) {
        m_error = QStringLiteral("proftpd is not installed");
        return;
    }
    m_process.setProgram(binary);
    QDir().mkpath(Home());
    // The configuration's User and Group directives need names, not numbers.
    const passwd *user = getpwuid(getuid());
    const group *grp = getgrgid(getgid());
    if (!user || !grp) {
        m_error = QStringLiteral("no name for the current user");
        return;
    }
    const QByteArray dir = QFile::encodeName(m_dir.path());
    // One passwd(5) line: name, hash, uid, gid, empty comment field, home, shell.
    const QByteArray account = User() + ':' + kSecretHash + ':' + QByteArray::number(getuid()) + ':' +
                               QByteArray::number(getgid()) + "::" + QFile::encodeName(Home()) + ":/bin/sh\n";
    // The server refuses a user file that others may read.
    if (!WriteText(m_dir.filePath(QStringLiteral("passwd")), account) ||
        !QFile::setPermissions(m_dir.filePath(QStringLiteral("passwd")), QFile::ReadOwner | QFile::WriteOwner)) {
        m_error = QStringLiteral("cannot write the user file");
        return;
    }
    // Up to three ports: another program may take the free port between the probe and the bind.
    for (int attempt = 0; attempt < 3 && !IsRunning(); ++attempt) {
        // Each attempt rewrites the configuration with a new port.
        const quint16 port = FreePort();
        const QByteArray config =
            "ServerType standalone\nServerName \"tarnel test\"\nDefaultAddress 127.0.0.1\n"
            "SocketBindTight on\nUseIPv6 off\nPort " + QByteArray::number(port) +
            "\nUser " + QByteArray(user->pw_name) + "\nGroup " + QByteArray(grp->gr_name) +
            "\nPidFile " + dir + "/proftpd.pid\nScoreboardFile " + dir + "/scoreboard\n"
            "DelayTable none\nWtmpLog off\nTransferLog none\nSystemLog " + dir + "/system.log\n"
            "UseReverseDNS off\nAuthOrder mod_auth_file.c\nAuthUserFile " + dir + "/passwd\n"
            "RequireValidShell off\nRootLogin on\nAllowOverwrite on\nUmask 022\nMaxInstances 20\n" +
            QByteArray(digests ? "LoadModule mod_digest.c\nDigestEngine on\n" : "");
        if (!WriteText(m_dir.filePath(QStringLiteral("proftpd.conf")), config)) {
            m_error = QStringLiteral("cannot write the configuration");
            return;
        }
        if (port != 0 && Launch(port))
            m_port = port;
    }
}

bool TProFtpdServer::Launch(quint16 port)
{
    // -n keeps the server in the foreground so QProcess can watch it, -q quiets it, -c names the
    // configuration.
    m_process.setArguments({QStringLiteral("-n"), QStringLiteral("-q"), QStringLiteral("-c"),
                            m_dir.filePath(QStringLiteral("proftpd.conf"))});
    // Merged output lets the failure message below carry whatever the server printed.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // The server ends with the test, however the test ends.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start();
    // Each round probes for up to 500 ms per step, then waits up to 100 ms for an exit; an exited
    // process or 10 s without a greeting ends the wait.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        if (Greets(port, 500))
            return true;
        m_process.waitForFinished(100);
    }
    m_error = QStringLiteral("proftpd did not start: ") + QString::fromUtf8(m_process.readAll());
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    return false;
}

// Connecting and the first read each get timeoutMs, so a probe can take up to twice that; only the
// start of the first chunk is checked.
bool TProFtpdServer::Greets(quint16 port, int timeoutMs) const
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(timeoutMs) && probe.waitForReadyRead(timeoutMs) &&
           probe.readAll().startsWith("220");
}

TProFtpdServer::~TProFtpdServer()
{
    // A server that never started, or has already ended, needs no stopping.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString TProFtpdServer::Home() const { return m_dir.path() + QStringLiteral("/home"); }
