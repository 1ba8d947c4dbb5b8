/*
 * Provides the out-of-process servers that TLS tests run against. TTestCertificate::Make runs
 * openssl twice: first to write a self-signed key and certificate pair, then to read back its
 * SHA-256 fingerprint. TVsftpdServer writes a vsftpd configuration into its temporary directory,
 * starts vsftpd on a port found free beforehand, and polls until the port accepts connections. A
 * certificate must be made before it is passed to the server, because the configuration only names
 * its files. After construction the server holds either m_port, which is nonzero only once a
 * connection succeeded, or m_error.
 */
#include "ttlsservers.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <csignal>
#include <sys/prctl.h>

namespace {
// Runs openssl with args and waits up to 60 seconds. A timeout or a nonzero exit both count as
// failure, and openssl's stderr is then stored in *error, so error must not be null. Stdout is
// collected only when output is given.
bool RunOpenssl(const QStringList &args, QByteArray *output, QString *error)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), args);
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        *error = QStringLiteral("openssl failed: ") + QString::fromUtf8(openssl.readAllStandardError());
        return false;
    }
    if (output)
        *output = openssl.readAllStandardOutput();
    return true;
}
}  // namespace

// Both paths are set before openssl runs, so they hold even when Make fails. The certificate lasts
// two days and has no passphrase (-nodes). It names localhost and both loopback addresses, so a
// client of either address family can match it.
bool TTestCertificate::Make(const QString &dir, const QString &name)
{
    CertFile = dir + QLatin1Char('/') + name + QStringLiteral(".crt");
    KeyFile = dir + QLatin1Char('/') + name + QStringLiteral(".key");
    QByteArray printed;
    if (!RunOpenssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                     QStringLiteral("-nodes"), QStringLiteral("-keyout"), KeyFile, QStringLiteral("-out"), CertFile,
                     QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                     QStringLiteral("/CN=localhost/O=") + name, QStringLiteral("-addext"),
                     QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1")},
                    nullptr, &ErrorText) ||
        !RunOpenssl({QStringLiteral("x509"), QStringLiteral("-in"), CertFile, QStringLiteral("-noout"),
                     QStringLiteral("-fingerprint"), QStringLiteral("-sha256")},
                    &printed, &ErrorText))
        return false;
    // openssl prints a label, '=' and the digest; everything after the first '=' is kept, trimmed
    // of the trailing newline.
    Fingerprint = QString::fromLatin1(printed.mid(printed.indexOf('=') + 1).trimmed());
    return true;
}

TVsftpdServer::TVsftpdServer(TVsftpdTls tls, const TTestCertificate *certificate)
{
    // Installed, or unpacked by scripts/ensure-vsftpd.sh where Debian will not install it.
    QString program;
    // The first candidate that is non-empty and executable wins, in order: the TARNEL_VSFTPD
    // variable, the system path, then the unpacked copy. Later candidates are still visited but
    // ignored once program is set.
    for (const QString &candidate : {qEnvironmentVariable("TARNEL_VSFTPD"), QStringLiteral("/usr/sbin/vsftpd"),
                                     QStringLiteral(TARNEL_TOOLS_DIR "/vsftpd/usr/sbin/vsftpd")})
        if (program.isEmpty() && !candidate.isEmpty() && QFileInfo(candidate).isExecutable())
            program = candidate;
    // m_port stays 0 here, so IsRunning is false and SkipReason returns this text.
    if (program.isEmpty()) {
        m_error = QStringLiteral("vsftpd is not installed (scripts/ensure-vsftpd.sh unpacks it)");
        return;
    }
    // Home becomes anon_root, and empty is the secure_chroot_dir named in the configuration, so
    // both must exist before vsftpd starts.
    QDir().mkpath(Home());
    QDir().mkpath(m_dir.path() + QStringLiteral("/empty"));
    QTcpServer probe;  // a free port; vsftpd cannot be told to pick one
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        m_error = probe.errorString();
        return;
    }
    // Only the number is kept; the probe is closed so vsftpd can bind the port itself.
    const quint16 port = probe.serverPort();
    probe.close();

    const QString config = m_dir.path() + QStringLiteral("/vsftpd.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write ") + config;
        return;
    }
    // background=NO keeps vsftpd as the QProcess child, so the destructor can kill it. %3 is the
    // temporary directory, which holds both the empty folder and the log that ProtocolLog reads.
    QString text = QStringLiteral(
        "listen=YES\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\nrun_as_launching_user=YES\n"
        "anonymous_enable=YES\nlocal_enable=NO\nanon_root=%2\nwrite_enable=YES\nanon_upload_enable=YES\n"
        "anon_mkdir_write_enable=YES\nanon_other_write_enable=YES\nanon_world_readable_only=NO\n"
        "anon_umask=022\nport_enable=YES\nconnect_from_port_20=NO\n"
        "secure_chroot_dir=%3/empty\nseccomp_sandbox=NO\nidle_session_timeout=30\ndata_connection_timeout=30\n"
        "vsftpd_log_file=%3/log\nxferlog_enable=YES\nlog_ftp_protocol=YES\n")
                       .arg(port)
                       .arg(Home(), m_dir.path());
    // TLS lines are added only when a certificate is given as well, so a TLS mode without a
    // certificate runs in plain text. implicit_ssl decides whether the handshake comes first or
    // after AUTH TLS.
    if (tls != TVsftpdTls::None && certificate)
        text += QStringLiteral(
                    "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\n"
                    "require_ssl_reuse=YES\nssl_ciphers=HIGH\nimplicit_ssl=%1\nrsa_cert_file=%2\n"
                    "rsa_private_key_file=%3\ndebug_ssl=YES\n")
                    .arg(tls == TVsftpdTls::Implicit ? QStringLiteral("YES") : QStringLiteral("NO"),
                         certificate->CertFile, certificate->KeyFile);
    file.write(text.toUtf8());
    file.close();

    // The server goes with the test, however the test ends.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // vsftpd gets the configuration file as its only argument.
    m_process.start(program, {config});
    // Polls for up to 10 seconds. Each round tries a 200 ms connect and then sleeps 50 ms. The
    // loop ends early once vsftpd has exited.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
        QTcpSocket probeClient;
        probeClient.connectToHost(QHostAddress::LocalHost, port);
        if (probeClient.waitForConnected(200)) {
            // Setting m_port only after a successful connect is what makes IsRunning true.
            m_port = port;
            return;
        }
        QThread::msleep(50);
    }
    // Gives the process a moment to finish, then keeps whatever it printed as the skip reason.
    m_process.waitForFinished(100);
    m_error = QStringLiteral("vsftpd did not start: ") + QString::fromUtf8(m_process.readAll());
}

// The kill happens in the destructor body, before the members are destroyed, so vsftpd is gone
// before m_dir removes the temporary directory it writes into.
TVsftpdServer::~TVsftpdServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

QString TVsftpdServer::Home() const { return m_dir.path() + QStringLiteral("/home"); }

// Returns an empty array when the log does not exist, as when vsftpd never started.
QByteArray TVsftpdServer::ProtocolLog() const
{
    QFile file(m_dir.path() + QStringLiteral("/log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
