#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

// A ProFTPD server for end-to-end tests, run in the foreground as the current user on
// 127.0.0.1 with a configuration written into a temporary folder: one user, User() with
// Password(), whose home (Home(), not a chroot: paths on the wire are the file system's)
// it may read and write. IsRunning() is false, and ErrorText() says why, where the machine
// has no proftpd or it cannot run here; tests skip then. Stopped by the destructor.
// With `digests`, mod_digest answers HASH and the X-commands (XSHA256, XCRC, ...).
class TProFtpdServer {
public:
    explicit TProFtpdServer(bool digests = false);
    ~TProFtpdServer();

    TProFtpdServer(const TProFtpdServer &) = delete;
    TProFtpdServer &operator=(const TProFtpdServer &) = delete;

    bool IsRunning() const { return m_port != 0; }
    QString ErrorText() const { return m_error; }
    QString PortText() const { return QString::number(m_port); }
    QString Home() const;  // no trailing "/"
    static QByteArray User() { return "tester"; }
    static QByteArray Password() { return "secret"; }

private:
    bool Launch(quint16 port);
    bool Greets(quint16 port, int timeoutMs) const;

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
