#pragma once
#include "tpyftpdserver.h"

#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

// A self-signed certificate for "localhost", 127.0.0.1 and ::1, made by openssl when asked;
// no system trusts it.
struct TTestCertificate {
    QString CertFile;
    QString KeyFile;
    QString Fingerprint;  // SHA-256 as openssl prints it, "AB:CD:..."
    QString ErrorText;

    bool Make(const QString &dir, const QString &name);
    // pyftpdlib offering explicit TLS with this certificate; `required` refuses plain text.
    TPyFtpdOptions PyFtpd(bool required) const
    {
        TPyFtpdOptions options;
        options.CertFile = CertFile;
        options.KeyFile = KeyFile;
        options.TlsRequired = required;
        return options;
    }
};

// How the vsftpd of a test speaks: in plain text, or TLS required (explicit after AUTH TLS, or
// implicit, the handshake first) for the log-in and every data connection, with TLS session reuse.
enum class TVsftpdTls { None, Explicit, Implicit };

// vsftpd serving a temporary home to "anonymous" (any password, may upload, rename, delete and make
// folders) on 127.0.0.1, in passive and active mode. It runs as the user who starts it, without
// chroot, so remote paths are real paths below Home(). SkipReason() says why it does not run (no
// vsftpd, refused to start).
class TVsftpdServer {
public:
    explicit TVsftpdServer(TVsftpdTls tls = TVsftpdTls::None, const TTestCertificate *certificate = nullptr);
    // TLS required, with `certificate`.
    TVsftpdServer(const TTestCertificate &certificate, bool implicit)
        : TVsftpdServer(implicit ? TVsftpdTls::Implicit : TVsftpdTls::Explicit, &certificate)
    {
    }
    ~TVsftpdServer();

    TVsftpdServer(const TVsftpdServer &) = delete;
    TVsftpdServer &operator=(const TVsftpdServer &) = delete;

    bool IsRunning() const { return m_port != 0; }
    QString SkipReason() const { return m_error; }
    quint16 Port() const { return m_port; }
    QString PortText() const { return QString::number(m_port); }
    QString Home() const;          // no trailing "/"
    QByteArray ProtocolLog() const;  // commands, replies and TLS notes as vsftpd logs them

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
