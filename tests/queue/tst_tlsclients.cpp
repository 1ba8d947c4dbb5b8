// FTPS for the browsing session and the queue workers, against pyftpdlib that refuses plain
// text: the session asks about an unknown certificate once and remembers the answer, the
// workers never ask, and a worker's TLS connection serves its next item.
#include "queuefiles.h"
#include "tftpmainthread.h"
#include "tpyftpdserver.h"
#include "tthreadmanager.h"
#include "ttlsservers.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

class TestTlsClients : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    TTestCertificate m_cert;
    std::unique_ptr<TPyFtpdServer> m_server;
    std::shared_ptr<TTrustStore> m_store;

    // A session on the server; the window's answer comes later, from the event loop.
    struct TSession {
        TFtpMainThread Session{nullptr, 5};
        QList<TCertificateQuestion> Asked;
        QStringList Errors;
        TSession(const TPyFtpdServer &server, const std::shared_ptr<TTrustStore> &store, bool trust)
        {
            TSessionSettings &s = Session.Settings;
            s.Host = QStringLiteral("127.0.0.1");
            s.Port = server.PortText();
            s.UserName = QString::fromUtf8(TPyFtpdServer::User());
            s.Password = QString::fromUtf8(TPyFtpdServer::Password());
            s.Passive = true;
            s.Tls = TTlsMode::Required;
            s.NumRetry = 3;
            s.RetryDelay = 1;
            Session.TrustStore = store;
            Session.SetWaitTimeoutMs(10000);
            Session.OnCertificate = [this, trust](TFtpMainThread *, const TCertificateQuestion &q) {
                Asked << q;
                QTimer::singleShot(20, &Session, [this, trust] { Session.AnswerCertificate(trust); });
            };
            QObject::connect(&Session, &TFtpMainThread::OnError,
                             [this](TFtpMainThread *, const QString &text, int) { Errors << text; });
        }
    };

    // A queue of one worker, binary, one try, sharing the trust store.
    void SetUp(TThreadManager &manager)
    {
        manager.MaxThread = 1;
        manager.TransferType = 2;
        manager.DefaultTries = 1;
        manager.WorkerTimeOutMs = 10000;
        manager.TrustStore = m_store;
    }

    // One queue worker downloading `name` into the temporary folder.
    QString DownloadByQueue(const QString &name, int items = 1)
    {
        TThreadManager manager(nullptr, 10);
        QSignalSpy idle(&manager, &TThreadManager::OnQueueIdle);
        SetUp(manager);
        for (int i = 0; i < items; ++i) {
            TFtpInfo item = ServerItem(*m_server, '/' + name.toUtf8(), m_dir.filePath(QStringLiteral("%1.%2").arg(name).arg(i)));
            item.Tls = TTlsMode::Required;
            manager.QueueDownload(TSiteTag(), item);
        }
        if (!QTest::qWaitFor([&] { return !idle.isEmpty(); }, 30000))
            return QStringLiteral("the queue did not end");
        return manager.Queue().empty() ? QString() : manager.Queue().front()->LastError;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_cert.Make(m_dir.path(), QStringLiteral("server")), qPrintable(m_cert.ErrorText));
        m_server = std::make_unique<TPyFtpdServer>(m_cert.PyFtpd(true));
        QVERIFY2(m_server->IsRunning(), qPrintable(m_server->ErrorText()));
        QVERIFY(WriteFile(m_server->Home() + QStringLiteral("/f.bin"), Bytes(300000, 3)));
    }
    void init() { m_store = std::make_shared<TTrustStore>(m_dir.filePath(QStringLiteral("trusted"))); }

    // Refused in the window: one question, no retry, no USER, and the reason names the
    // fingerprint.
    void sessionRefuses()
    {
        const int users = int(m_server->Commands().count("USER tester"));
        TSession t(*m_server, m_store, false);
        t.Session.Connect();
        QTRY_COMPARE(t.Session.ConnState(), csIdle);
        QCOMPARE(t.Asked.size(), 1);
        QCOMPARE(t.Session.Attempts(), 0);
        QVERIFY(!t.Session.LoggedIn());
        QVERIFY2(t.Errors.join(QLatin1Char('\n')).contains(m_cert.Fingerprint), qPrintable(t.Errors.join(QLatin1Char('\n'))));
        QCOMPARE(int(m_server->Commands().count("USER tester")), users);
    }

    // A worker meets the certificate first and fails without asking; the session asks, the
    // user accepts, and from then on nobody asks: neither the next session nor the workers,
    // whose TLS connection serves all their items.
    void acceptedInTheSessionServesTheQueue()
    {
        const QString refused = DownloadByQueue(QStringLiteral("f.bin"));
        QVERIFY2(refused.contains(m_cert.Fingerprint), qPrintable(refused));

        TSession first(*m_server, m_store, true);
        first.Session.Connect();
        QTRY_VERIFY(first.Session.LoggedIn());
        QTRY_VERIFY(first.Session.Listing() != nullptr);
        QCOMPARE(first.Asked.size(), 1);
        QCOMPARE(first.Asked.first().Fingerprint, m_cert.Fingerprint);
        first.Session.Disconnect();

        TTrustStore reloaded(m_dir.filePath(QStringLiteral("trusted")));
        reloaded.Load();
        QCOMPARE(reloaded.Check(QStringLiteral("127.0.0.1"), m_server->Port(), m_cert.Fingerprint), TTrustStore::tvTrusted);

        TSession second(*m_server, m_store, false);
        second.Session.Connect();
        QTRY_VERIFY(second.Session.LoggedIn());
        QVERIFY(second.Asked.isEmpty());
        second.Session.Disconnect();

        const int logIns = m_server->LogIns();
        const QString failure = DownloadByQueue(QStringLiteral("f.bin"), 3);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(ReadFile(m_dir.filePath(QStringLiteral("f.bin.%1").arg(i))), Bytes(300000, 3));
        QCOMPARE(m_server->LogIns(), logIns + 1);
    }

    // A TLS connection outlives its worker's thread: the pool hands it, session and all, to
    // the worker of the next item, which logs in no more.
    void pooledAcrossWorkerThreads()
    {
        m_store->TrustForRun(m_cert.Fingerprint);
        TThreadManager manager(nullptr, 10);
        QSignalSpy idle(&manager, &TThreadManager::OnQueueIdle);
        SetUp(manager);
        const int logIns = m_server->LogIns();
        const auto protections = m_server->Commands().count("PROT P");
        for (int i = 0; i < 2; ++i) {
            TFtpInfo item = ServerItem(*m_server, "/f.bin", m_dir.filePath(QStringLiteral("pooled.%1").arg(i)));
            item.Tls = TTlsMode::Required;
            manager.QueueDownload(TSiteTag(), item);
            QVERIFY(QTest::qWaitFor([&] { return idle.size() == i + 1 && manager.RunningCount() == 0; }, 30000));
            QVERIFY2(manager.Queue().empty(), qPrintable(manager.Queue().empty() ? QString() : manager.Queue().front()->LastError));
            QCOMPARE(ReadFile(m_dir.filePath(QStringLiteral("pooled.%1").arg(i))), Bytes(300000, 3));
        }
        QCOMPARE(m_server->LogIns(), logIns + 1);
        QCOMPARE(m_server->Commands().count("PROT P"), protections + 1);
    }

    // Small uploads to vsftpd, four at a time, no second tries: each must end with our
    // close_notify, which vsftpd insists on, also where its TLS 1.3 session ticket comes
    // after our last byte.
    void smallUploadsToVsftpd()
    {
        TVsftpdServer server(m_cert, false);
        if (!server.IsRunning())
            QSKIP(qPrintable(server.SkipReason()));
        m_store->TrustForRun(m_cert.Fingerprint);
        TThreadManager manager(nullptr, 10);
        QSignalSpy idle(&manager, &TThreadManager::OnQueueIdle);
        SetUp(manager);
        manager.MaxThread = 4;
        QTemporaryDir local;
        const int count = 40;
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("u%1").arg(i);
            QVERIFY(WriteFile(local.filePath(name), Bytes(4096, i)));
            TFtpInfo item;
            item.Host = QStringLiteral("127.0.0.1");
            item.Port = server.PortText();
            item.UserName = QStringLiteral("anonymous");
            item.Password = QStringLiteral("guest@example.com");
            item.RemoteFile = (server.Home() + u'/' + name).toUtf8();  // this vsftpd does not chroot
            item.LocalFile = local.filePath(name);
            item.Passive = true;
            item.NoProxy = true;
            item.ReplaceMode = 1;
            item.Tls = TTlsMode::Required;
            manager.QueueUpload(TSiteTag(), item);
        }
        QVERIFY(QTest::qWaitFor([&] { return !idle.isEmpty(); }, 60000));
        QVERIFY2(manager.Queue().empty(), qPrintable(QStringLiteral("%1 failed, the first: %2")
                                                         .arg(manager.Queue().size())
                                                         .arg(manager.Queue().empty() ? QString() : manager.Queue().front()->LastError)));
        for (int i = 0; i < count; ++i)
            QCOMPARE(ReadFile(server.Home() + QStringLiteral("/u%1").arg(i)), Bytes(4096, i));
    }
};

QTEST_GUILESS_MAIN(TestTlsClients)
#include "tst_tlsclients.moc"
