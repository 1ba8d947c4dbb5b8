#pragma once
#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QMutex>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QSslCertificate;
class QSslError;

// The SHA-256 fingerprint of a certificate as `openssl x509 -fingerprint -sha256` prints it:
// upper-case hex pairs joined by ":".
QString CertificateFingerprint(const QSslCertificate &certificate);
// A fingerprint typed by a user, with or without "SHA256 Fingerprint=", colons or upper case,
// in the form above; empty when it is no SHA-256 fingerprint.
QString NormalizeFingerprint(const QString &text);

// A server certificate that failed verification and is not trusted yet: what the user
// needs to see before deciding.
struct TCertificateQuestion {
    QString Server;       // "host:port"
    QString Fingerprint;  // as CertificateFingerprint gives it
    QString Subject;
    QString Issuer;
    QDateTime ValidFrom;
    QDateTime ValidTo;
    QStringList Errors;   // why verification failed
    bool Changed = false; // another certificate was accepted for this server before
};
TCertificateQuestion DescribeCertificate(const QSslCertificate &certificate, const QList<QSslError> &errors);

// Certificates the user accepted, one per server ("host:port", "[::1]:990"), kept in a text
// file of the profile folder, "server fingerprint" per line.
// How a connection refused for its certificate is reported, and how to recognise it.
QByteArray UntrustedCertificateReply(const QString &fingerprint);
bool IsUntrustedCertificateReply(const QString &text);

class TTrustStore {
public:
    enum TVerdict { tvUnknown, tvTrusted, tvChanged };

    explicit TTrustStore(const QString &fileName) : m_fileName(fileName) {}
    void Load();  // a missing or unreadable file trusts nothing
    // Changed: another certificate was accepted for this server; never trusted silently.
    TVerdict Check(const QString &host, quint16 port, const QString &fingerprint) const;
    // Replaces what was accepted for the server and writes the file; false when it could not.
    bool Accept(const QString &host, quint16 port, const QString &fingerprint);
    // The same by a server key of the caller's own, as SSH host keys use (SshServerKey); a run's
    // trusted certificates (TrustForRun) are not consulted.
    TVerdict CheckServer(const QString &serverKey, const QString &fingerprint) const;
    bool AcceptServer(const QString &serverKey, const QString &fingerprint);
    // Trusts a certificate for this run only, for any server, without writing the file
    // (the command line's --tls-trust).
    void TrustForRun(const QString &fingerprint);

    static QString ServerKey(const QString &host, quint16 port);
    // "ssh:host:port": an SSH host key never meets the certificate of an FTPS server on the same
    // port, and older versions read the line and leave it alone.
    static QString SshServerKey(const QString &host, quint16 port);

private:
    QString m_fileName;
    mutable QMutex m_mutex;
    QHash<QString, QString> m_accepted;  // server key -> fingerprint
    QSet<QString> m_forRun;
};
