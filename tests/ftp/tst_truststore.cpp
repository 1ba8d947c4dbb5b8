/*
 * Tests how certificate fingerprints are normalized and how a file-backed trust store judges
 * certificates. A data-driven test checks that NormalizeFingerprint turns 64 hex digits into
 * upper-case colon-separated pairs, whether they come bare, with colons or after openssl's
 * "Fingerprint=" prefix, and returns an empty string for any other length or non-hex text. A
 * second test makes two self-signed certificates with the openssl command, which must be on the
 * path. It checks that CertificateFingerprint agrees with openssl and accepts one certificate. It
 * then checks that a fresh store loaded from the same file answers trusted, changed or unknown by
 * host, port and fingerprint.
 */
#include "truststore.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QSslCertificate>
#include <QtTest/QTest>

class TestTrustStore : public QObject {
    Q_OBJECT

    // A self-signed certificate made now, and what openssl says its fingerprint is.
    static bool MakeCertificate(const QString &dir, const QString &name, QSslCertificate &cert, QString &printed)
    {
        // Both calls write their key to the same key.pem, so the second call overwrites the first
        // key; only the .pem certificates are kept apart by name.
        const QString pem = dir + QLatin1Char('/') + name + QStringLiteral(".pem");
        QProcess openssl;
        // -nodes leaves the key unencrypted, so openssl never stops to ask for a pass phrase.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), dir + QStringLiteral("/key.pem"),
                       QStringLiteral("-out"), pem, QStringLiteral("-days"), QStringLiteral("1"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=") + name});
        // waitForFinished is also false if openssl could not be started, so a missing binary fails
        // here rather than hanging.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return false;
        openssl.start(QStringLiteral("openssl"), {QStringLiteral("x509"), QStringLiteral("-in"), pem,
                                                  QStringLiteral("-noout"), QStringLiteral("-fingerprint"),
                                                  QStringLiteral("-sha256")});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return false;
        // Keeps openssl's whole line, prefix included; the trust test compares its tail and passes
        // it to Accept as it is.
        printed = QString::fromLatin1(openssl.readAllStandardOutput()).trimmed();
        const QList<QSslCertificate> certs = QSslCertificate::fromPath(pem);
        if (certs.isEmpty())
            return false;
        cert = certs.first();
        return true;
    }

private slots:
    void normalize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normal");
        // 32 bytes as 64 hex digits, with the second half in upper case, so normalizing must also
        // fold letter case.
        const QString hex = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF");
        const QString normal = QStringLiteral("00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:"
                                              "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF");
        QTest::newRow("bare hex") << hex << normal;
        QTest::newRow("openssl line") << QStringLiteral("sha256 Fingerprint=") + normal.toLower() << normal;
        QTest::newRow("already normal") << normal << normal;
        // 62 digits is one byte short of SHA-256.
        QTest::newRow("too short") << hex.left(62) << QString();
        // 40 digits is a SHA-1 fingerprint, which is rejected rather than accepted.
        QTest::newRow("sha1 length") << hex.left(40) << QString();
        // The right length of 64 characters, but the last one is not hex.
        QTest::newRow("not hex") << hex.left(63) + QLatin1Char('g') << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void normalize()
    {
        QFETCH(QString, text);
        QFETCH(QString, normal);
        QCOMPARE(NormalizeFingerprint(text), normal);
    }

    // The fingerprint is openssl's; an accepted certificate is trusted after a reload, and a
    // different one for the same server is reported as changed, not trusted.
    void acceptedCertificatesAndAChangedOne()
    {
        QTemporaryDir dir;
        QSslCertificate first, second;
        QString printedFirst, printedSecond;
        QVERIFY(MakeCertificate(dir.path(), QStringLiteral("one"), first, printedFirst));
        QVERIFY(MakeCertificate(dir.path(), QStringLiteral("two"), second, printedSecond));
        // CertificateFingerprint must produce exactly the text openssl prints after '='.
        QVERIFY2(printedFirst.endsWith(QLatin1Char('=') + CertificateFingerprint(first)), qPrintable(printedFirst));
        QCOMPARE(NormalizeFingerprint(printedSecond), CertificateFingerprint(second));

        const QString file = dir.path() + QStringLiteral("/trusted");
        TTrustStore store(file);
        store.Load();
        QCOMPARE(store.Check(QStringLiteral("::1"), 990, CertificateFingerprint(first)), TTrustStore::tvUnknown);
        // Accept gets openssl's raw line, so it normalizes before storing.
        QVERIFY(store.Accept(QStringLiteral("::1"), 990, printedFirst));
        // Text that does not normalize is refused.
        QVERIFY(!store.Accept(QStringLiteral("h"), 21, QStringLiteral("no fingerprint")));

        // A second store on the same file sees the accept only if Accept wrote it to disk.
        TTrustStore reloaded(file);
        reloaded.Load();
        QCOMPARE(reloaded.Check(QStringLiteral("::1"), 990, CertificateFingerprint(first)), TTrustStore::tvTrusted);
        QCOMPARE(reloaded.Check(QStringLiteral("::1"), 990, CertificateFingerprint(second)), TTrustStore::tvChanged);
        // The same certificate on another port or host is unknown, so the store is keyed by host
        // and port together.
        QCOMPARE(reloaded.Check(QStringLiteral("::1"), 21, CertificateFingerprint(first)), TTrustStore::tvUnknown);
        QCOMPARE(reloaded.Check(QStringLiteral("127.0.0.1"), 990, CertificateFingerprint(first)), TTrustStore::tvUnknown);
    }
};

QTEST_GUILESS_MAIN(TestTrustStore)
#include "tst_truststore.moc"
