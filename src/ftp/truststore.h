#pragma once
#include <QtCore/QHash>
#include <QtCore/QString>

class QSslCertificate;

// The SHA-256 fingerprint of a certificate as `openssl x509 -fingerprint -sha256` prints it:
// upper-case hex pairs joined by ":".
QString CertificateFingerprint(const QSslCertificate &certificate);
// A fingerprint typed by a user, with or without "SHA256 Fingerprint=", colons or upper case,
// in the form above; empty when it is no SHA-256 fingerprint.
QString NormalizeFingerprint(const QString &text);

// Certificates the user accepted, one per server ("host:port", "[::1]:990"), kept in a text
// file of the profile folder, "server fingerprint" per line.
class TTrustStore {
public:
    enum TVerdict { tvUnknown, tvTrusted, tvChanged };

    explicit TTrustStore(const QString &fileName) : m_fileName(fileName) {}
    void Load();  // a missing or unreadable file trusts nothing
    // Changed: another certificate was accepted for this server; never trusted silently.
    TVerdict Check(const QString &host, quint16 port, const QString &fingerprint) const;
    // Replaces what was accepted for the server and writes the file; false when it could not.
    bool Accept(const QString &host, quint16 port, const QString &fingerprint);

    static QString ServerKey(const QString &host, quint16 port);

private:
    QString m_fileName;
    QHash<QString, QString> m_accepted;  // server key -> fingerprint
};
