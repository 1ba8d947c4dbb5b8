// FTPS end to end: explicit and implicit TLS against pyftpdlib and vsftpd, the fall-back
// rules of the TLS modes, and the verdict on certificates the system does not trust.
#include "ftptest.h"
#include "testfiles.h"
#include "tpyftpdserver.h"
#include "ttlsservers.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <memory>

Q_DECLARE_METATYPE(TTlsMode)

namespace {
bool Sent(const TPyFtpdServer &server, const QByteArray &verb)
{
    for (const QByteArray &command : server.Commands())
        if (command.toUpper().startsWith(verb))
            return true;
    return false;
}
}  // namespace

class TestFtpTls : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    TTestCertificate m_cert;   // what the servers show
    TTestCertificate m_other;  // someone else's

    // An engine for `port` with a trust store of its own that trusts nothing yet; questions
    // about certificates are answered by `trust` and kept in `asked`.
    struct TClient {
        TFtpCli Engine;
        QList<TCertificateQuestion> Asked;
        bool Trust = true;
        TClient(const QString &port, TTlsMode mode, const QString &storeFile)
        {
            Engine.Host = QStringLiteral("127.0.0.1");
            Engine.Port = port;
            Engine.Tls = mode;
            Engine.SetWaitTimeoutMs(15000);
            Engine.TrustStore = std::make_shared<TTrustStore>(storeFile);
            Engine.TrustStore->Load();
            Engine.OnCertificateQuestion = [this](TCustomFtpCli *e, const TCertificateQuestion &q) {
                Asked << q;
                e->AnswerCertificate(Trust);
            };
        }
        QString Failure() const { return QString::fromUtf8(Engine.FailureText()); }
    };

    // Download and upload of the same bytes, passive or active; empty when both came back whole.
    static QString RoundTrip(TFtpCli &e, const QString &serverHome, const QString &localDir, bool passive)
    {
        const QByteArray bytes = Bytes(3 * 1024 * 1024 + 17, 20);
        if (!WriteFile(serverHome + QStringLiteral("/down.bin"), bytes))
            return QStringLiteral("cannot write the server's file");
        e.Passive = passive;
        e.TypeBinary();
        e.RemoteFile = "down.bin";
        e.LocalFile = localDir + QStringLiteral("/down.bin");
        if (!e.Get())
            return QStringLiteral("download: ") + QString::fromUtf8(e.FailureText());
        if (ReadFile(e.LocalFile) != bytes)
            return QStringLiteral("downloaded bytes differ");
        e.RemoteFile = "up.bin";
        if (!e.Put())
            return QStringLiteral("upload: ") + QString::fromUtf8(e.FailureText());
        if (ReadFile(serverHome + QStringLiteral("/up.bin")) != bytes)
            return QStringLiteral("uploaded bytes differ");
        return {};
    }

    QString StoreFile() const { return m_dir.filePath(QStringLiteral("trusted")); }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_cert.Make(m_dir.path(), QStringLiteral("server")), qPrintable(m_cert.ErrorText));
        QVERIFY2(m_other.Make(m_dir.path(), QStringLiteral("other")), qPrintable(m_other.ErrorText));
    }
    void init() { QFile::remove(StoreFile()); }

    // pyftpdlib refuses plain log-ins and plain data connections: a transfer that works went
    // over PBSZ 0 / PROT P and TLS data connections.
    void pyftpdlibExplicit_data()
    {
        QTest::addColumn<bool>("passive");
        QTest::newRow("passive") << true;
        QTest::newRow("active") << false;
    }
    void pyftpdlibExplicit()
    {
        QFETCH(bool, passive);
        TPyFtpdServer server(m_cert.PyFtpd(true));
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        TClient c(server.PortText(), TTlsMode::Required, StoreFile());
        c.Engine.LoginUser = TPyFtpdServer::User();
        c.Engine.LoginPassword = TPyFtpdServer::Password();
        QVERIFY2(c.Engine.Connect(), qPrintable(c.Failure()));
        QVERIFY(c.Engine.TlsActive());
        QTemporaryDir local;
        const QString failure = RoundTrip(c.Engine, server.Home(), local.path(), passive);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QList<QByteArray> commands = server.Commands();
        QCOMPARE(commands.first(), QByteArray("AUTH TLS"));
        QVERIFY(commands.indexOf("PROT P") > commands.indexOf("PBSZ 0"));
        QVERIFY(commands.indexOf("PBSZ 0") > commands.indexOf("PASS"));
        QCOMPARE(commands.count("PROT P"), 1);  // once per connection, not per transfer
    }

    // vsftpd insists on TLS session reuse on every data connection.
    void vsftpd_data()
    {
        QTest::addColumn<bool>("implicit");
        QTest::addColumn<bool>("passive");
        QTest::newRow("explicit passive") << false << true;
        QTest::newRow("explicit active") << false << false;
        QTest::newRow("implicit passive") << true << true;
    }
    void vsftpd()
    {
        QFETCH(bool, implicit);
        QFETCH(bool, passive);
        TVsftpdServer server(m_cert, implicit);
        if (!server.IsRunning())
            QSKIP(qPrintable(server.SkipReason()));
        TClient c(server.PortText(), implicit ? TTlsMode::Implicit : TTlsMode::Required, StoreFile());
        c.Engine.LoginUser = "anonymous";
        c.Engine.LoginPassword = "guest@example.com";
        QVERIFY2(c.Engine.Connect(), qPrintable(c.Failure() + QString::fromUtf8(server.ProtocolLog())));
        QTemporaryDir local;
        const QString failure = RoundTrip(c.Engine, server.Home(), local.path(), passive);
        if (!failure.isEmpty())
            qWarning().noquote() << server.ProtocolLog();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(server.ProtocolLog().contains(", reused,"));
        QCOMPARE(server.ProtocolLog().contains("\"AUTH TLS\""), !implicit);
    }

    // IfAvailable goes on in plain text when the server has no TLS; Required never does and
    // sends no USER.
    void plainServer_data()
    {
        QTest::addColumn<TTlsMode>("mode");
        QTest::addColumn<bool>("logsIn");
        QTest::newRow("if available") << TTlsMode::IfAvailable << true;
        QTest::newRow("required") << TTlsMode::Required << false;
    }
    void plainServer()
    {
        QFETCH(TTlsMode, mode);
        QFETCH(bool, logsIn);
        TPyFtpdServer server;
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        TClient c(server.PortText(), mode, StoreFile());
        c.Engine.LoginUser = TPyFtpdServer::User();
        c.Engine.LoginPassword = TPyFtpdServer::Password();
        QCOMPARE(c.Engine.Connect(), logsIn);
        QVERIFY(!c.Engine.TlsActive());
        QVERIFY(Sent(server, "AUTH TLS"));
        QCOMPARE(Sent(server, "USER"), logsIn);
        if (logsIn) {
            QTemporaryDir local;
            const QString failure = RoundTrip(c.Engine, server.Home(), local.path(), true);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QVERIFY(!Sent(server, "PBSZ"));
        } else {
            QVERIFY2(c.Failure().contains(QStringLiteral("AUTH TLS")), qPrintable(c.Failure()));
            QVERIFY(!c.Engine.Connected());
        }
    }

    // The certificate is not one the system trusts. Unknown: the user is asked once, and an
    // acceptance is remembered. Refused, or another certificate where one was accepted (a
    // man in the middle): the connection ends before USER.
    void certificateVerdicts_data()
    {
        QTest::addColumn<QString>("storedFingerprint");  // accepted before for this server
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("logsIn");
        QTest::newRow("unknown, accepted") << QString() << true << 1 << false << true;
        QTest::newRow("unknown, refused") << QString() << false << 1 << false << false;
        QTest::newRow("accepted before") << QStringLiteral("server") << false << 0 << false << true;
        QTest::newRow("changed, refused") << QStringLiteral("other") << false << 1 << true << false;
    }
    void certificateVerdicts()
    {
        QFETCH(QString, storedFingerprint);
        QFETCH(bool, answer);
        QFETCH(int, questions);
        QFETCH(bool, changed);
        QFETCH(bool, logsIn);
        TPyFtpdServer server(m_cert.PyFtpd(false));
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        if (!storedFingerprint.isEmpty()) {
            TTrustStore before(StoreFile());
            const TTestCertificate &cert = storedFingerprint == QStringLiteral("server") ? m_cert : m_other;
            QVERIFY(before.Accept(QStringLiteral("127.0.0.1"), server.Port(), cert.Fingerprint));
        }
        TClient c(server.PortText(), TTlsMode::Required, StoreFile());
        c.Trust = answer;
        c.Engine.LoginUser = TPyFtpdServer::User();
        c.Engine.LoginPassword = TPyFtpdServer::Password();
        QCOMPARE(c.Engine.Connect(), logsIn);
        QCOMPARE(c.Asked.size(), questions);
        QCOMPARE(Sent(server, "USER"), logsIn);
        QCOMPARE(c.Engine.CertificateRejected(), !logsIn);
        if (questions > 0) {
            const TCertificateQuestion &q = c.Asked.first();
            QCOMPARE(q.Fingerprint, m_cert.Fingerprint);
            QCOMPARE(q.Changed, changed);
            QCOMPARE(q.Server, QStringLiteral("127.0.0.1:") + server.PortText());
            QVERIFY(q.Subject.contains(QStringLiteral("localhost")));
            QVERIFY(!q.Errors.isEmpty());
            QVERIFY(q.ValidTo > q.ValidFrom);
        }
        if (!logsIn) {
            QVERIFY2(c.Failure().contains(m_cert.Fingerprint), qPrintable(c.Failure()));
            return;
        }
        // Remembered: the next connection asks no one, even with no one to ask.
        c.Engine.Quit();
        TClient again(server.PortText(), TTlsMode::Required, StoreFile());
        again.Engine.OnCertificateQuestion = nullptr;
        again.Engine.LoginUser = TPyFtpdServer::User();
        again.Engine.LoginPassword = TPyFtpdServer::Password();
        QVERIFY2(again.Engine.Connect(), qPrintable(again.Failure()));
    }
};

QTEST_GUILESS_MAIN(TestFtpTls)
#include "tst_ftptls.moc"
