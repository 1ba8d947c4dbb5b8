#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

struct TPyFtpdOptions {
    // Connections from one address at a time (0: any number); on loopback every client comes
    // from the same address, so this is a per-user limit. More are greeted with 421 and closed.
    int MaxConnectionsPerAddress = 0;
    int IdleTimeoutSeconds = 0;  // the server drops a connection idle this long; 0: its default
    QString Address = QStringLiteral("127.0.0.1");  // "::1" for a server reachable over IPv6 only
    // With a certificate the server offers explicit TLS (AUTH TLS); TlsRequired refuses a
    // log-in or a data connection without it.
    QString CertFile;
    QString KeyFile;
    bool TlsRequired = false;
};

// A real FTP server for end-to-end tests: pyftpdlib run by /usr/bin/python3 on 127.0.0.1 (or
// the options' address) at
// a free port, serving a temporary home folder. User() / Password() have every right there;
// "anonymous" (any password) may list and download only. Stopped by the destructor.
//
//   TPyFtpdServer srv;
//   QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
//   engine.Host = "127.0.0.1"; engine.Port = srv.PortText();
//   engine.LoginUser = srv.User(); engine.LoginPassword = srv.Password();
//   srv.Home() + "/file"   // where the server's files are
class TPyFtpdServer {
public:
    explicit TPyFtpdServer(const TPyFtpdOptions &options = {});
    ~TPyFtpdServer();

    TPyFtpdServer(const TPyFtpdServer &) = delete;
    TPyFtpdServer &operator=(const TPyFtpdServer &) = delete;

    bool IsRunning() const { return m_port != 0; }
    QString ErrorText() const { return m_error; }
    quint16 Port() const { return m_port; }
    QString PortText() const { return QString::number(m_port); }
    QString Home() const;  // no trailing "/"
    static QByteArray User() { return "tester"; }
    static QByteArray Password() { return "secret"; }
    int LogIns() const;  // successful log-ins so far, counted by the server
    // Every command the server received so far, "PASS" without its argument.
    QList<QByteArray> Commands() const;

    // The server dies at once, connections and all; Restart() serves the same home at the
    // same port again.
    void Kill();
    bool Restart();

private:
    void Launch(quint16 port);
    QString LogInLog() const;
    QString CommandLog() const;

    TPyFtpdOptions m_options;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
