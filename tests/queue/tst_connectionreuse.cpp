// Queue workers that keep their logged-in connections for the next items: exactly what goes
// over a kept connection (fake server), and whole queues against pyftpdlib, whose own count
// of log-ins shows the reuse, with idle drops and a per-user connection limit.
#include "daycount.h"
#include "queuefiles.h"
#include "settingsrecords.h"
#include "tfakeftpserver.h"
#include "tpyftpdserver.h"
#include "tthreadmanager.h"
#include "workerrun.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <ctime>

namespace {

// A fake server that offers SIZE and MDTM and serves "/f.bin" and "/g.bin" (4 bytes each).
void ScriptServer(TFakeFtpServer &server, const TFakeReply &firstRetr)
{
    server.Script("USER", "331 pw\r\n");
    server.Script("PASS", "230 in\r\n");
    server.Script("FEAT", "211-Features:\r\n SIZE\r\n MDTM\r\n REST STREAM\r\n211 End\r\n");
    server.Script("TYPE", "200 ok\r\n");
    server.Script("SIZE", "213 4\r\n");
    server.Script("MDTM", "213 20240102030405\r\n");
    server.Script("NOOP", "200 ok\r\n");
    server.Script("RETR", firstRetr);
    server.Script("RETR", TFakeReply::Send("150 go\r\n", "next", "226 ok\r\n"));
    server.Script("QUIT", TFakeReply("221 bye\r\n", true));
}

void Aim(TThreadItem &w, const TFakeFtpServer &server, const std::shared_ptr<TConnectionPool> &pool,
         const QString &local, const QByteArray &remote)
{
    w.Connection.Host = QStringLiteral("127.0.0.1");
    w.Connection.Port = server.PortText();
    w.Connection.UserName = QStringLiteral("u");
    w.Connection.Password = QStringLiteral("p");
    w.Connection.Passive = true;
    w.Pool = pool;
    w.Binary = true;
    w.ReplaceMode = 1;
    w.LocalFile = local;
    w.RemoteFile = remote;
}

// A queue item for a file of the scripted server, logging in as the script expects.
TFtpInfo FakeItem(const TFakeFtpServer &server, const QByteArray &remote, const QString &local)
{
    TFtpInfo f;
    f.Host = QStringLiteral("127.0.0.1");
    f.Port = server.PortText();
    f.UserName = QStringLiteral("u");
    f.Password = QStringLiteral("p");
    f.Passive = f.NoProxy = true;
    f.ReplaceMode = 1;
    f.RemoteFile = remote;
    f.LocalFile = local;
    return f;
}

TFtpInfo Item(const TPyFtpdServer &server, const QByteArray &remote, const QString &local, bool upload = false)
{
    TFtpInfo f = ServerItem(server, remote, local);
    f.LocalSize = upload ? QFileInfo(local).size() : 0;
    return f;
}

struct TQueueRun {
    TThreadManager Manager{nullptr, 10};
    QSignalSpy Idle{&Manager, &TThreadManager::OnQueueIdle};
    QSignalSpy Errors{&Manager, &TThreadManager::OnError};

    TQueueRun(int threads, bool reuse)
    {
        Manager.MaxThread = threads;
        Manager.ReuseConnections = reuse;
        Manager.TransferType = 2;
        Manager.DefaultTries = 1;
        Manager.WorkerTimeOutMs = 10000;
    }
    bool WaitIdle() { return QTest::qWaitFor([&] { return !Idle.isEmpty(); }, 30000); }
};

}  // namespace

Q_DECLARE_METATYPE(TFakeReply)

class TstConnectionReuse : public QObject {
    Q_OBJECT

private slots:
    // How the first item ends decides whether its connection serves the next: a completed
    // transfer and a file the server refuses leave it sound, a broken transfer does not.
    void keptConnection_data()
    {
        QTest::addColumn<TFakeReply>("firstRetr");
        QTest::addColumn<qint32>("outcome");
        QTest::addColumn<bool>("kept");
        QTest::newRow("transferred") << TFakeReply::Send("150 go\r\n", "data", "226 ok\r\n") << qint32(woDownloaded) << true;
        QTest::newRow("refused file") << TFakeReply("550 no such file\r\n") << qint32(woFailed) << true;
        QTest::newRow("broken transfer") << TFakeReply::Send("150 go\r\n", "da", "426 broken\r\n") << qint32(woFailed)
                                         << false;
        QTest::newRow("control closed") << TFakeReply("150 go\r\n", true) << qint32(woFailed) << false;
    }
    void keptConnection()
    {
        QFETCH(TFakeReply, firstRetr);
        QFETCH(qint32, outcome);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        TFakeFtpServer server;
        ScriptServer(server, firstRetr);
        auto pool = std::make_shared<TConnectionPool>();
        {
            TWorkerRun first;
            Aim(*first.Worker, server, pool, dir.filePath(QStringLiteral("f.bin")), "/f.bin");
            first.Worker->StartDownload();
            QVERIFY(first.Wait());
            QCOMPARE(first.Report.Outcome, outcome);
            QCOMPARE(pool->Live(first.Worker->Connection), kept ? 1 : 0);
        }
        // SIZE and MDTM in place of LIST, the type before the size.
        QCOMPARE(server.Commands().mid(0, 6),
                 (QList<QByteArray>{"USER u", "PASS p", "FEAT", "TYPE I", "SIZE /f.bin", "MDTM /f.bin"}));
        QCOMPARE(pool->IdleCount(), kept ? 1 : 0);

        const int before = int(server.Commands().size());
        TWorkerRun second;
        Aim(*second.Worker, server, pool, dir.filePath(QStringLiteral("g.bin")), "/g.bin");
        second.Worker->StartDownload();
        QVERIFY(second.Wait());
        QCOMPARE(second.Report.Outcome, qint32(woDownloaded));
        QCOMPARE(ReadFile(dir.filePath(QStringLiteral("g.bin"))), QByteArray("next"));
        const QList<QByteArray> sent = server.Commands().mid(before);
        if (kept) {
            // Neither logged in again nor asked by NOOP after so short a rest; still binary.
            QCOMPARE(sent.mid(0, 2), (QList<QByteArray>{"SIZE /g.bin", "MDTM /g.bin"}));
            QCOMPARE(server.ConnectionCount(), 1);
        } else {
            QCOMPARE(sent.first(), QByteArray("USER u"));
            QCOMPARE(server.ConnectionCount(), 2);
        }
        QCOMPARE(pool->IdleCount(), 1);
        QVERIFY(!sent.contains("QUIT"));
    }

    // A connection kept for long is asked by NOOP first; one the server has closed fails it
    // and the worker logs in anew.
    void closedWhileIdle()
    {
        QTemporaryDir dir;
        TFakeFtpServer server;
        server.Script("NOOP", TFakeReply("421 idle too long\r\n", true));  // answers go in order
        ScriptServer(server, TFakeReply::Send("150 go\r\n", "data", "226 ok\r\n"));
        auto pool = std::make_shared<TConnectionPool>();
        pool->NoopAfterMs = 0;
        for (const QByteArray &name : {QByteArray("f.bin"), QByteArray("g.bin")}) {
            TWorkerRun run;
            Aim(*run.Worker, server, pool, dir.filePath(QString::fromUtf8(name)), '/' + name);
            run.Worker->StartDownload();
            QVERIFY(run.Wait());
            QCOMPARE(run.Report.Outcome, qint32(woDownloaded));
        }
        QCOMPARE(server.Commands().count("USER u"), 2);
        QCOMPARE(server.Commands().count("NOOP"), 1);
        QCOMPARE(server.ConnectionCount(), 2);
    }

    // Items of either transfer type in turn over one kept connection: each goes out under
    // its own type, which is asked for only when it changes.
    void typePerItem()
    {
        QTemporaryDir dir;
        TFakeFtpServer server;
        ScriptServer(server, TFakeReply::Send("150 go\r\n", "data", "226 ok\r\n"));
        auto pool = std::make_shared<TConnectionPool>();
        const QList<QPair<QByteArray, bool>> items{{"a.bin", true}, {"b.txt", false}, {"c.txt", false}, {"d.bin", true}};
        for (const auto &[name, binary] : items) {
            TWorkerRun run;
            Aim(*run.Worker, server, pool, dir.filePath(QString::fromUtf8(name)), '/' + name);
            run.Worker->Binary = binary;
            run.Worker->StartDownload();
            QVERIFY(run.Wait());
            QCOMPARE(run.Report.Outcome, qint32(woDownloaded));
        }
        QList<QByteArray> typeOfRetr;
        QByteArray type;
        for (const QByteArray &command : server.Commands()) {
            if (command.startsWith("TYPE "))
                type = command;
            else if (command.startsWith("RETR "))
                typeOfRetr << type;
        }
        QCOMPARE(typeOfRetr, (QList<QByteArray>{"TYPE I", "TYPE A", "TYPE A", "TYPE I"}));
        QCOMPARE(server.Commands().count("TYPE A"), 1);
        QCOMPARE(server.ConnectionCount(), 1);
    }

    // A server without SIZE in its features keeps the described LIST check.
    void noSizeFeatureLists()
    {
        QTemporaryDir dir;
        TFakeFtpServer server;
        server.Script("FEAT", "500 what\r\n");
        ScriptServer(server, TFakeReply::Send("150 go\r\n", "data", "226 ok\r\n"));
        server.Script("LIST", TFakeReply::Send("150 here\r\n", "-rw-r--r-- 1 u g 4 Jan 01  2020 f.bin\r\n", "226 ok\r\n"));
        TWorkerRun run;
        Aim(*run.Worker, server, std::make_shared<TConnectionPool>(), dir.filePath(QStringLiteral("f.bin")), "/f.bin");
        run.Worker->StartDownload();
        QVERIFY(run.Wait());
        QCOMPARE(run.Report.Outcome, qint32(woDownloaded));
        QVERIFY(server.Commands().contains("LIST /f.bin"));
        QVERIFY(!server.Commands().contains("SIZE /f.bin"));
        QCOMPARE(run.RemoteSize, qint64(4));
    }

    // The remote date comes from MDTM (UTC, shown in local time) when dates are kept; else
    // the size check asks SIZE alone.
    void remoteDate_data()
    {
        QTest::addColumn<bool>("keepDates");
        QTest::newRow("dates kept") << true;
        QTest::newRow("dates not kept") << false;
    }
    void remoteDate()
    {
        QFETCH(bool, keepDates);
        // A zone away from UTC, so that a date left in UTC shows.
        const QByteArray zone = qgetenv("TZ");
        qputenv("TZ", "America/New_York");
        tzset();
        const auto restore = qScopeGuard([&] {
            zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", zone);
            tzset();
        });
        QTemporaryDir dir;
        TFakeFtpServer server;
        ScriptServer(server, TFakeReply::Send("150 go\r\n", "data", "226 ok\r\n"));
        TWorkerRun run;
        Aim(*run.Worker, server, std::make_shared<TConnectionPool>(), dir.filePath(QStringLiteral("f.bin")), "/f.bin");
        run.Worker->KeepDates = keepDates;
        run.Worker->StartDownload();
        QVERIFY(run.Wait());
        QCOMPARE(run.Report.Outcome, qint32(woDownloaded));
        QVERIFY(server.Commands().contains("SIZE /f.bin"));
        QCOMPARE(server.Commands().contains("MDTM /f.bin"), keepDates);
        const QDateTime sent(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC);
        QCOMPARE(run.Report.RemoteDate, keepDates ? DateTimeToDays(sent) : -1.0);
    }

    // A size the folder listing gave spares the SIZE before the transfer. When fewer bytes
    // arrive than listed, the server's SIZE decides: the file shrank, or the transfer broke.
    void listedSize_data()
    {
        QTest::addColumn<qint64>("listed");
        QTest::addColumn<QByteArray>("sizeReply");
        QTest::addColumn<qint32>("outcome");
        QTest::newRow("as listed") << qint64(4) << QByteArray() << qint32(woDownloaded);
        QTest::newRow("shrank since listed") << qint64(9) << QByteArray("213 4\r\n") << qint32(woDownloaded);
        QTest::newRow("transfer cut short") << qint64(9) << QByteArray("213 9\r\n") << qint32(woIncomplete);
    }
    void listedSize()
    {
        QFETCH(qint64, listed);
        QFETCH(QByteArray, sizeReply);
        QFETCH(qint32, outcome);
        QTemporaryDir dir;
        TFakeFtpServer server;
        if (!sizeReply.isEmpty())
            server.Script("SIZE", sizeReply);
        ScriptServer(server, TFakeReply::Send("150 go\r\n", "data", "226 ok\r\n"));
        TWorkerRun run;
        Aim(*run.Worker, server, std::make_shared<TConnectionPool>(), dir.filePath(QStringLiteral("f.bin")), "/f.bin");
        run.Worker->ListedSize = listed;
        run.Worker->StartDownload();
        QVERIFY(run.Wait());
        QCOMPARE(run.Report.Outcome, outcome);
        QCOMPARE(run.RemoteSize, listed);
        const QList<QByteArray> sent = server.Commands();
        QVERIFY(sent.contains("MDTM /f.bin"));
        if (sizeReply.isEmpty())
            QVERIFY(!sent.contains("SIZE /f.bin"));
        else
            QVERIFY(sent.indexOf("SIZE /f.bin") > sent.indexOf("RETR /f.bin"));
    }

    // Over a kept connection an overwrite asks nothing about the target, which it replaces
    // either way; a skip still asks and leaves an existing file alone.
    void uploadTargetCheck_data()
    {
        QTest::addColumn<quint8>("replaceMode");
        QTest::addColumn<qint32>("outcome");
        QTest::newRow("overwrite") << quint8(1) << qint32(woUploaded);
        QTest::newRow("skip") << quint8(0) << qint32(woSkipped);
    }
    void uploadTargetCheck()
    {
        QFETCH(quint8, replaceMode);
        QFETCH(qint32, outcome);
        QTemporaryDir dir;
        TFakeFtpServer server;
        ScriptServer(server, TFakeReply("550 unused\r\n"));
        server.Script("STOR", TFakeReply::Receive("150 go\r\n", "226 ok\r\n"));
        const QString local = dir.filePath(QStringLiteral("up.bin"));
        QVERIFY(WriteFile(local, "abcd"));
        TWorkerRun run;
        Aim(*run.Worker, server, std::make_shared<TConnectionPool>(), local, "/up.bin");
        run.Worker->ReplaceMode = replaceMode;
        run.Worker->StartUpload();
        QVERIFY(run.Wait());
        QCOMPARE(run.Report.Outcome, outcome);
        QCOMPARE(server.Commands().contains("SIZE /up.bin"), outcome == woSkipped);
        QVERIFY(!server.Commands().contains("LIST /up.bin"));
        QCOMPARE(server.Uploaded(), outcome == woUploaded ? QByteArray("abcd") : QByteArray());
    }

    // A folder download queues the files its search lists with their listed sizes: the
    // downloads ask no SIZE, and each file arrives.
    void folderFilesAskNoSize()
    {
        QTemporaryDir dir;
        TFakeFtpServer server;
        server.Script("PWD", "257 \"/\"\r\n");
        server.Script("CWD", "250 ok\r\n");
        server.Script("LIST", TFakeReply::Send("150 here\r\n",
                                               "-rw-r--r-- 1 u g 4 Jan 01  2020 a.bin\r\n"
                                               "-rw-r--r-- 1 u g 4 Jan 01  2020 b.bin\r\n",
                                               "226 ok\r\n"));
        ScriptServer(server, TFakeReply::Send("150 go\r\n", "data", "226 ok\r\n"));
        TQueueRun run(1, true);
        TFtpInfo folder = FakeItem(server, "/d/", dir.path() + QLatin1Char('/'));
        folder.RemoteBase = "/d/";
        folder.IsDir = true;
        run.Manager.QueueDownload(TSiteTag(), folder);
        QVERIFY(run.WaitIdle());
        QVERIFY(run.Manager.Queue().empty());
        QCOMPARE(ReadFile(dir.filePath(QStringLiteral("a.bin"))), QByteArray("data"));
        QCOMPARE(ReadFile(dir.filePath(QStringLiteral("b.bin"))), QByteArray("next"));
        QVERIFY(server.Commands().contains("RETR /d/b.bin"));
        QVERIFY(!server.Commands().contains("SIZE /d/a.bin"));
        QVERIFY(!server.Commands().contains("SIZE /d/b.bin"));
    }

    // One thread, two items, and a server that refuses the first file and closes: the
    // second item does not take that connection but logs in anew and completes.
    void connectionClosedBetweenItems()
    {
        QTemporaryDir dir;
        TFakeFtpServer server;
        ScriptServer(server, TFakeReply("550 no such file\r\n", true));
        TQueueRun run(1, true);
        for (const QByteArray &name : {QByteArray("f.bin"), QByteArray("g.bin")}) {
            run.Manager.QueueDownload(TSiteTag(), FakeItem(server, '/' + name, dir.filePath(QString::fromUtf8(name))));
        }
        QVERIFY(run.WaitIdle());
        QCOMPARE(run.Manager.Queue().size(), size_t(1));
        QCOMPARE(run.Manager.Queue().front()->FtpInfo.RemoteFile, QByteArray("/f.bin"));
        QCOMPARE(ReadFile(dir.filePath(QStringLiteral("g.bin"))), QByteArray("next"));
        QCOMPARE(server.ConnectionCount(), 2);
        QCOMPARE(server.Commands().count("USER u"), 2);
    }

    // One thread, items for two servers in turn: the connection to the first makes room
    // for the second, so no more connections stay open than the thread count.
    void nextItemForAnotherServer()
    {
        QTemporaryDir dir;
        TFakeFtpServer first, second;
        ScriptServer(first, TFakeReply::Send("150 go\r\n", "data", "226 ok\r\n"));
        ScriptServer(second, TFakeReply::Send("150 go\r\n", "more", "226 ok\r\n"));
        TQueueRun run(1, true);
        run.Manager.QueueDownload(TSiteTag(), FakeItem(first, "/f.bin", dir.filePath(QStringLiteral("f.bin"))));
        run.Manager.QueueDownload(TSiteTag(), FakeItem(second, "/g.bin", dir.filePath(QStringLiteral("g.bin"))));
        QVERIFY(run.WaitIdle());
        QVERIFY(run.Manager.Queue().empty());
        QCOMPARE(ReadFile(dir.filePath(QStringLiteral("g.bin"))), QByteArray("more"));
        QCOMPARE(run.Manager.IdleConnections(), 1);
        QTRY_VERIFY(first.Commands().contains("QUIT"));
    }

    // A kept connection that no item wants closes after the idle time, with a QUIT.
    void idleConnectionCloses()
    {
        QTemporaryDir dir;
        TFakeFtpServer server;
        ScriptServer(server, TFakeReply::Send("150 go\r\n", "data", "226 ok\r\n"));
        TQueueRun run(2, true);
        run.Manager.IdleConnectionMs = 300;
        run.Manager.QueueDownload(TSiteTag(), FakeItem(server, "/f.bin", dir.filePath(QStringLiteral("f.bin"))));
        QVERIFY(run.WaitIdle());
        QCOMPARE(run.Manager.IdleConnections(), 1);
        QTRY_COMPARE(run.Manager.IdleConnections(), 0);
        QTRY_VERIFY(server.Commands().contains("QUIT"));
    }

    // Many files down and up through the queue: with reuse the server sees no more log-ins
    // than workers, without it one per file; the files arrive byte for byte either way.
    void queueLogIns_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<bool>("reuse");
        QTest::newRow("download, reuse") << false << true;
        QTest::newRow("upload, reuse") << true << true;
        QTest::newRow("download, one connection per item") << false << false;
    }
    void queueLogIns()
    {
        QFETCH(bool, upload);
        QFETCH(bool, reuse);
        TPyFtpdServer server;
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        QTemporaryDir local;
        const int files = 12;
        TQueueRun run(3, reuse);
        for (int i = 0; i < files; ++i) {
            const QString name = QStringLiteral("f%1.bin").arg(i);
            const QByteArray bytes = Bytes(1000 + i * 977, quint32(i));
            QVERIFY(WriteFile((upload ? local.path() : server.Home()) + QLatin1Char('/') + name, bytes));
            const TFtpInfo item = Item(server, '/' + name.toUtf8(), local.filePath(name), upload);
            upload ? run.Manager.QueueUpload(TSiteTag(), item) : run.Manager.QueueDownload(TSiteTag(), item);
        }
        QVERIFY(run.WaitIdle());
        QVERIFY2(run.Manager.Queue().empty(), qPrintable(run.Errors.isEmpty() ? QString() : run.Errors.first().first().toString()));
        for (int i = 0; i < files; ++i) {
            const QString name = QStringLiteral("f%1.bin").arg(i);
            QCOMPARE(ReadFile(server.Home() + QLatin1Char('/') + name), ReadFile(local.filePath(name)));
        }
        if (reuse) {
            QVERIFY(server.LogIns() <= 3);
            QCOMPARE(run.Manager.IdleConnections(), server.LogIns());
        } else {
            QCOMPARE(server.LogIns(), files);
            QCOMPARE(run.Manager.IdleConnections(), 0);
        }
        run.Manager.PauseItems(-1);  // pausing everything closes the kept connections
        QCOMPARE(run.Manager.IdleConnections(), 0);
    }

    // A folder download lists its folders on the connection that then fetches the files: one
    // log-in, none more for the search; the files come in binary after the listings' ASCII.
    void folderDownloadLogsInOnce()
    {
        TPyFtpdServer server;
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        QTemporaryDir local;
        const QStringList files{QStringLiteral("tree/a.bin"), QStringLiteral("tree/sub/b.bin")};
        for (int i = 0; i < files.size(); ++i) {
            const QString path = server.Home() + QLatin1Char('/') + files[i];
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QVERIFY(WriteFile(path, Bytes(2000 + i * 977, quint32(i)) + "\r\n"));
        }
        TQueueRun run(1, true);
        TFtpInfo folder = Item(server, "/tree/", local.path() + QLatin1Char('/'));
        folder.RemoteBase = "/";
        folder.IsDir = true;
        run.Manager.QueueDownload(TSiteTag(), folder);
        QTRY_COMPARE_WITH_TIMEOUT(run.Manager.Downloaded().size(), size_t(files.size()), 20000);
        for (const QString &file : files)
            QCOMPARE(ReadFile(local.path() + QLatin1Char('/') + file), ReadFile(server.Home() + QLatin1Char('/') + file));
        QCOMPARE(server.LogIns(), 1);
    }

    // A failing item and a good one after it, one worker: the good one runs on the same
    // connection and its file is whole.
    void failingItemThenGoodOne()
    {
        TPyFtpdServer server;
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        QTemporaryDir local;
        const QByteArray bytes = Bytes(70000, 7);
        QVERIFY(WriteFile(server.Home() + QStringLiteral("/good.bin"), bytes));
        TQueueRun run(1, true);
        run.Manager.QueueDownload(TSiteTag(), Item(server, "/missing.bin", local.filePath(QStringLiteral("missing.bin"))));
        run.Manager.QueueDownload(TSiteTag(), Item(server, "/good.bin", local.filePath(QStringLiteral("good.bin"))));
        QVERIFY(run.WaitIdle());
        QCOMPARE(run.Manager.Downloaded().size(), size_t(1));
        QCOMPARE(run.Manager.Queue().size(), size_t(1));
        QCOMPARE(run.Manager.Queue().at(0)->State, qint32(qsError));
        QCOMPARE(ReadFile(local.filePath(QStringLiteral("good.bin"))), bytes);
        QCOMPARE(server.LogIns(), 1);
    }

    // A download takes the server's modification time when dates are kept, to the second
    // over a kept connection; not kept, the file keeps the time it was written.
    void downloadedDate_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("dates kept") << true;
        QTest::newRow("dates not kept") << false;
    }
    void downloadedDate()
    {
        QFETCH(bool, keep);
        TPyFtpdServer server;
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        QTemporaryDir local;
        const QDateTime when = QDateTime::fromSecsSinceEpoch(1600000007, Qt::UTC);
        QFile remote(server.Home() + QStringLiteral("/dated.bin"));
        QVERIFY(remote.open(QIODevice::WriteOnly) && remote.write("dated") == 5 && remote.flush());
        QVERIFY(remote.setFileTime(when, QFileDevice::FileModificationTime));
        remote.close();
        TOptions options;
        options.SetDownloadedDate = keep ? 1 : 0;
        TQueueRun run(1, true);
        run.Manager.Options = &options;
        run.Manager.QueueDownload(TSiteTag(), Item(server, "/dated.bin", local.filePath(QStringLiteral("dated.bin"))));
        QVERIFY(run.WaitIdle());
        QCOMPARE(run.Manager.Downloaded().size(), size_t(1));
        const QDateTime got = QFileInfo(local.filePath(QStringLiteral("dated.bin"))).lastModified();
        QVERIFY2((got == when) == keep, qPrintable(got.toUTC().toString(Qt::ISODateWithMs)));
    }

    // The server drops connections idle for a second; the next item finds its kept
    // connection dead, logs in again and completes.
    void serverDropsIdleConnections()
    {
        TPyFtpdOptions options;
        options.IdleTimeoutSeconds = 1;
        TPyFtpdServer server(options);
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        QTemporaryDir local;
        QVERIFY(WriteFile(server.Home() + QStringLiteral("/a"), "first"));
        QVERIFY(WriteFile(server.Home() + QStringLiteral("/b"), "second"));
        TQueueRun run(1, true);
        run.Manager.QueueDownload(TSiteTag(), Item(server, "/a", local.filePath(QStringLiteral("a"))));
        QVERIFY(run.WaitIdle());
        QCOMPARE(run.Manager.IdleConnections(), 1);
        QTest::qWait(2500);  // the server's idle limit passes
        run.Idle.clear();
        run.Manager.QueueDownload(TSiteTag(), Item(server, "/b", local.filePath(QStringLiteral("b"))));
        QVERIFY(run.WaitIdle());
        QVERIFY(run.Manager.Queue().empty());
        QCOMPARE(ReadFile(local.filePath(QStringLiteral("b"))), QByteArray("second"));
        QCOMPARE(server.LogIns(), 2);
    }

    // Two connections per user and four threads: the refused workers wait for a connection
    // of their own log-in instead of failing, and every item completes on the first try.
    void perUserConnectionLimit()
    {
        TPyFtpdOptions options;
        options.MaxConnectionsPerAddress = 2;
        TPyFtpdServer server(options);
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        QTemporaryDir local;
        const int files = 16;
        TQueueRun run(4, true);
        QSignalSpy starts(&run.Manager, &TThreadManager::OnWorkerStart);
        for (int i = 0; i < files; ++i) {
            const QString name = QStringLiteral("f%1").arg(i);
            QVERIFY(WriteFile(server.Home() + QLatin1Char('/') + name, Bytes(5000 + i, quint32(i))));
            run.Manager.QueueDownload(TSiteTag(), Item(server, '/' + name.toUtf8(), local.filePath(name)));
        }
        QVERIFY(run.WaitIdle());
        QVERIFY2(run.Manager.Queue().empty(), qPrintable(run.Errors.isEmpty() ? QString() : run.Errors.first().first().toString()));
        QCOMPARE(run.Manager.Downloaded().size(), size_t(files));
        QCOMPARE(starts.size(), files);
        for (int i = 0; i < files; ++i) {
            const QString name = QStringLiteral("f%1").arg(i);
            QCOMPARE(ReadFile(local.filePath(name)), ReadFile(server.Home() + QLatin1Char('/') + name));
        }
        QVERIFY(server.LogIns() <= 2);
    }
};

QTEST_GUILESS_MAIN(TstConnectionReuse)
#include "tst_connectionreuse.moc"
