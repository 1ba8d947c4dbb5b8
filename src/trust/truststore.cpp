/*
 * Keeps the fingerprints of accepted server certificates and SSH host keys, keyed by server, both
 * in memory and in a text file, plus a set of fingerprints trusted for this run on any server.
 * Fingerprints are compared only in the canonical form that NormalizeFingerprint makes, so a typed
 * or stored text matches the one CertificateFingerprint computes. Load replaces memory from the
 * file, while AcceptServer changes memory and then rewrites the whole file. Every method that
 * touches the two collections takes one mutex.
 */
#include "truststore.h"

#include <QtCore/QFile>
#include <QtCore/QMutexLocker>
#include <QtCore/QSaveFile>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslError>

QString CertificateFingerprint(const QSslCertificate &certificate)
{
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}

QString NormalizeFingerprint(const QString &text)
{
    QString hex = text.trimmed();
    // Drops a label such as "SHA256 Fingerprint=" by keeping only what follows the first '='.
    const qsizetype equals = hex.indexOf(QLatin1Char('='));
    if (equals >= 0)
        hex = hex.mid(equals + 1);
    hex.remove(QLatin1Char(':'));
    // A SHA-256 digest is 32 bytes, which is 64 hex digits once the colons are gone; any other
    // length is refused.
    if (hex.size() != 64)
        return {};
    for (const QChar c : hex)
        if (!isxdigit(c.toLatin1()))
            return {};
    // Rebuilds the colon-separated upper-case form, e.g. "ab01..." becomes "AB:01:...", the same
    // form CertificateFingerprint gives.
    return QString::fromLatin1(QByteArray::fromHex(hex.toLatin1()).toHex(':').toUpper());
}

TCertificateQuestion DescribeCertificate(const QSslCertificate &certificate, const QList<QSslError> &errors)
{
    TCertificateQuestion q;
    q.Fingerprint = CertificateFingerprint(certificate);
    q.Subject = certificate.subjectDisplayName();
    q.Issuer = certificate.issuerDisplayName();
    q.ValidFrom = certificate.effectiveDate();
    q.ValidTo = certificate.expiryDate();
    // Each message text is kept once, in the order it first appears; Server and Changed are left
    // for the caller to set.
    for (const QSslError &error : errors)
        if (!q.Errors.contains(error.errorString()))
            q.Errors << error.errorString();
    return q;
}

namespace {
const char kUntrusted[] = "服务器证书未被信任 (SHA-256 指纹 ";
}

QByteArray UntrustedCertificateReply(const QString &fingerprint)
{
    // The reply carries a 500 code; IsUntrustedCertificateReply recognises it by the marker text
    // alone, whatever fingerprint follows.
    return QByteArray("500 ") + kUntrusted + fingerprint.toLatin1() + ')';
}

bool IsUntrustedCertificateReply(const QString &text) { return text.contains(QString::fromUtf8(kUntrusted)); }

QString TTrustStore::ServerKey(const QString &host, quint16 port)
{
    // IPv6 literals are bracketed so the port stays separable, so ("::1", 990) gives "[::1]:990".
    // Names are lower-cased so differing case does not split one server into two entries.
    const QString shown = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shown.toLower() + QLatin1Char(':') + QString::number(port);
}

QString TTrustStore::SshServerKey(const QString &host, quint16 port)
{
    return QStringLiteral("ssh:") + ServerKey(host, port);
}

void TTrustStore::Load()
{
    QMutexLocker lock(&m_mutex);
    // Memory is cleared first, so entries removed from the file are forgotten. A later line for
    // the same key replaces an earlier one, and lines that are not exactly two fields, or whose
    // fingerprint does not normalise, are skipped.
    m_accepted.clear();
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        if (fields.size() != 2)
            continue;
        const QString fingerprint = NormalizeFingerprint(QString::fromLatin1(fields[1]));
        if (!fingerprint.isEmpty())
            m_accepted.insert(QString::fromUtf8(fields[0]), fingerprint);
    }
}

TTrustStore::TVerdict TTrustStore::Check(const QString &host, quint16 port, const QString &fingerprint) const
{
    {
        // The inner scope releases the lock before CheckServer takes it again; QMutex is not
        // recursive, so holding it here would deadlock.
        QMutexLocker lock(&m_mutex);
        if (m_forRun.contains(NormalizeFingerprint(fingerprint)))
            return tvTrusted;
    }
    return CheckServer(ServerKey(host, port), fingerprint);
}

TTrustStore::TVerdict TTrustStore::CheckServer(const QString &serverKey, const QString &fingerprint) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_accepted.constFind(serverKey);
    if (it == m_accepted.constEnd())
        return tvUnknown;
    // A key with an entry never yields tvUnknown: a different or unparseable fingerprint counts as
    // changed.
    return *it == NormalizeFingerprint(fingerprint) ? tvTrusted : tvChanged;
}

bool TTrustStore::Accept(const QString &host, quint16 port, const QString &fingerprint)
{
    return AcceptServer(ServerKey(host, port), fingerprint);
}

bool TTrustStore::AcceptServer(const QString &serverKey, const QString &fingerprint)
{
    const QString normal = NormalizeFingerprint(fingerprint);
    if (normal.isEmpty())
        return false;
    QMutexLocker lock(&m_mutex);
    // Memory is updated before the write, so when the file cannot be written the server stays
    // accepted in this run even though false is returned.
    m_accepted.insert(serverKey, normal);
    // QSaveFile replaces the store only at commit, so a failed write leaves the old file whole.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QStringList keys = m_accepted.keys();
    // Sorting makes the line order of the file independent of hash order.
    keys.sort();
    for (const QString &key : keys)
        file.write(key.toUtf8() + ' ' + m_accepted.value(key).toLatin1() + '\n');
    return file.commit();
}

void TTrustStore::TrustForRun(const QString &fingerprint)
{
    const QString normal = NormalizeFingerprint(fingerprint);
    QMutexLocker lock(&m_mutex);
    if (!normal.isEmpty())
        m_forRun.insert(normal);
}
