#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

// A private SFTP-only OpenSSH server for end-to-end tests: tests/support/sftpd.py run on
// 127.0.0.1 at a free port, serving Home() (not a chroot: paths on the wire are the file
// system's). IsRunning() is false, and ErrorText() says why, where the machine has no sshd;
// tests skip then. Password() is empty where password log-in cannot work (not root), and
// PasswordReason() says why. Stopped by the destructor.
//
//   TSftpServer srv;
//   if (!srv.IsRunning()) QSKIP(qPrintable(srv.ErrorText()));
//   connection.Host = "127.0.0.1"; connection.Port = srv.PortText(); connection.UserName = srv.User();
//   options.KeyFile = srv.KeyFile(); options.KnownHostsFile = srv.KnownHostsFile();
class TSftpServer {
public:
    // `arguments` go to sftpd.py after its folder ("--auth-methods", "publickey,password").
    explicit TSftpServer(const QStringList &arguments = {});
    ~TSftpServer();

    TSftpServer(const TSftpServer &) = delete;
    TSftpServer &operator=(const TSftpServer &) = delete;

    bool IsRunning() const { return Port() != 0; }
    QString ErrorText() const { return m_error; }
    quint16 Port() const { return quint16(Fact("port").toUShort()); }
    QString PortText() const { return Fact("port"); }
    QString User() const { return Fact("user"); }
    QString Password() const { return Fact("password"); }
    QString PasswordReason() const { return Fact("password_reason"); }
    QString Home() const { return Fact("home"); }  // no trailing "/"
    QString KeyFile() const { return Fact("key"); }
    QString PassphraseKeyFile() const { return Fact("key_passphrase_file"); }
    QString KeyPassphrase() const { return Fact("key_passphrase"); }
    QString HostFingerprint() const { return Fact("host_fingerprint"); }  // "SHA256:..."
    QString KnownHostsFile() const { return Fact("known_hosts"); }  // one plain "[127.0.0.1]:port" line
    QString LogFile() const { return Fact("log"); }

    // Writes a file below Home() that the log-in user owns (a relative path; its folders are made).
    bool PutFile(const QString &relative, const QByteArray &bytes) const;
    // Gives the log-in user what a test made below Home().
    bool GiveToUser(const QString &path) const;
    // A new host key while the server runs, same port; HostFingerprint() tells the new one.
    bool Rekey();
    // Sends a signal to the processes that serve open connections (SIGKILL drops them, SIGSTOP
    // makes them silent); the listener is spared. Returns how many got it.
    int SignalSessions(int signal) const;

private:
    QString Fact(const char *name) const { return m_facts.value(QByteArray(name)); }
    bool ReadFacts(QProcess &process, int timeoutMs);

    QTemporaryDir m_dir;
    QProcess m_process;
    QHash<QByteArray, QString> m_facts;
    QString m_error;
};
