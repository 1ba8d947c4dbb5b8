// The thread manager end to end against pyftpdlib: slots and the waiting list, retries,
// the queue commands, folder searches, moves, skips, the statistics events and a queue that
// survives the server's death.
#include "daycount.h"
#include "queuefiles.h"
#include "tfakeftpserver.h"
#include "tpyftpdserver.h"
#include "tqueuelistmodel.h"
#include "settingsrecords.h"
#include "tthreadmanager.h"

#include <QtTest/QAbstractItemModelTester>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

namespace {

// A manager with fast retries and short time-outs, its models under the model tester.
struct TFixture {
    // Declared first, so it is built before the models, testers and spy that refer to it, and
    // destroyed after them.
    TThreadManager Manager{nullptr, 10};
    // The views' models, which follow the manager's notices of every change.
    TQueueListModel QueueModel{TQueueListModel::QueueLayout, Manager, TItemListKind::Queue};
    TQueueListModel UploadedModel{TQueueListModel::DoneLayout, Manager, TItemListKind::Uploaded};
    TQueueListModel DownloadedModel{TQueueListModel::DoneLayout, Manager, TItemListKind::Downloaded};
    // The testers stay empty when the fixture is built with testModels false.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> Testers;
    // Counts the OnQueueIdle signals, which WaitIdle watches.
    QSignalSpy Idle{&Manager, &TThreadManager::OnQueueIdle};
    QStringList Starts;    // site names of started items, in order
    QStringList Messages, Errors;

    // The model tester walks the whole model on every change: too slow for a thousand rows.
    explicit TFixture(bool testModels = true)
    {
        if (testModels) {
            for (QAbstractItemModel *model : {&QueueModel, &UploadedModel, &DownloadedModel})
                Testers.push_back(std::make_unique<QAbstractItemModelTester>(
                    model, QAbstractItemModelTester::FailureReportingMode::QtTest));
        }
        // One try, a delay of 2 and a 5000 ms worker time-out keep failures short. Individual
        // tests raise DefaultTries where they need more attempts.
        Manager.DefaultTries = 1;
        Manager.DefaultDelay = 2;
        Manager.WorkerTimeOutMs = 5000;
        // The manager is the context object, so these connections end with it. The lambdas capture
        // this, which outlives the manager.
        QObject::connect(&Manager, &TThreadManager::OnWorkerStart, &Manager,
                         [this](const TTMInfo &i) { Starts << i.SiteTag.Name; });
        QObject::connect(&Manager, &TThreadManager::OnMessage, &Manager, [this](const QString &t) { Messages << t; });
        QObject::connect(&Manager, &TThreadManager::OnError, &Manager, [this](const QString &t) { Errors << t; });
    }
    // Waits for an idle signal that comes after the call. For example, with one signal already
    // recorded it returns true once a second one arrives, so an earlier idle never counts.
    bool WaitIdle(int ms = 20000)
    {
        const int before = Idle.size();
        return QTest::qWaitFor([&] { return Idle.size() > before; }, ms);
    }
};

// Turns UTF-8 literals into a QStringList for comparing with Starts and file lists.
QStringList Names(std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *n : names)
        list << QString::fromUtf8(n);
    return list;
}

// Builds a site tag carrying only a name. The fixture records that name in Starts when the item
// starts.
TSiteTag Tag(const QString &name)
{
    TSiteTag t;
    t.Name = name;
    return t;
}

}  // namespace

class TstThreadManager : public QObject {
    Q_OBJECT

private slots:
    // Every test shares m_server, so the run stops here, with the server's error text, if it did
    // not start.
    void initTestCase() { QVERIFY2(m_server.IsRunning(), qPrintable(m_server.ErrorText())); }

    // What both programs take from the options: limits in KiB/s become bytes/s, a limit
    // switched off none; the per-site transfer settings are looked up in the same options.
    void optionsReachTheQueue()
    {
        TOptions o = DefaultOptions();
        o.MaxThread = 7;
        o.ReuseConnections = 0;
        o.TransferType = 2;
        o.ASCIIType = QStringLiteral("txt;log");
        o.TransRetry = 9;
        o.TransDelay = 11;
        o.TransTimeout = 13;
        o.UploadLimitOn = true;
        o.UploadSpeedLimit = 64;
        o.DownloadLimitOn = false;
        o.DownloadSpeedLimit = 32;
        TThreadManager manager;
        manager.UseOptions(o);
        // The manager keeps the address of o, not a copy, so o must outlive manager. It does,
        // because it is declared first.
        QCOMPARE(manager.Options, &o);
        QCOMPARE(manager.MaxThread, 7);
        QVERIFY(!manager.ReuseConnections);
        QCOMPARE(manager.TransferType, 2);
        QCOMPARE(manager.AsciiExtensions, QStringLiteral("txt;log"));
        QCOMPARE(QList<int>({manager.DefaultTries, manager.DefaultDelay, manager.DefaultTimeOut}), QList<int>({9, 11, 13}));
        // An upload limit of 64 KiB/s becomes 65536 bytes/s. The download limit is switched off,
        // so it gives -1 even though 32 is set.
        QCOMPARE(manager.UploadLimit(), 64 * 1024);
        QCOMPARE(manager.DownloadLimit(), -1);
    }

    // Two run, three wait; each freed slot starts the next in the order added.
    void slotsAndWaitingList()
    {
        QTemporaryDir dir;
        TFixture fx;
        fx.Manager.MaxThread = 2;
        // With the limit, the 40000-byte files take long enough that the states can be checked
        // before any slot frees.
        fx.Manager.SetDownloadLimit(200000);  // keeps the first two busy for a moment
        for (int i = 0; i < 5; ++i) {
            const QByteArray name = "slot" + QByteArray::number(i);
            QVERIFY(WriteFile(m_server.Home() + QLatin1Char('/') + QString::fromUtf8(name), Bytes(40000, i)));
            fx.Manager.QueueDownload(Tag(QString::number(i)),
                                     ServerItem(m_server, "/" + name, dir.filePath(QString::fromUtf8(name))));
        }
        // The states are read right after queueing: the first two are already downloading and the
        // other three show the waiting text.
        const TItemList &q = fx.Manager.Queue();
        QCOMPARE(q[0]->State, qint32(qsDownloading));
        QCOMPARE(q[1]->State, qint32(qsDownloading));
        for (int i = 2; i < 5; ++i) {
            QCOMPARE(q[size_t(i)]->State, qint32(qsWaiting));
            QCOMPARE(fx.QueueModel.index(i, TQueueListModel::colStatus).data().toString(),
                     QStringLiteral("正在等待.."));
        }
        QCOMPARE(fx.Manager.RunningCount(), 2);
        QVERIFY(fx.WaitIdle());
        // Starts in order 0 to 4 shows that freed slots take the waiting items in the order they
        // were added.
        QCOMPARE(fx.Starts, Names({"0", "1", "2", "3", "4"}));
        QCOMPARE(fx.Manager.Downloaded().size(), size_t(5));
        QVERIFY(fx.Manager.Queue().empty());
        for (int i = 0; i < 5; ++i)
            QCOMPARE(ReadFile(dir.filePath(QStringLiteral("slot%1").arg(i))), Bytes(40000, i));
        QCOMPARE(fx.Idle.last().at(0).toInt(), 2);
    }

    void retriesCountDown_data()
    {
        QTest::addColumn<int>("maxTries");
        QTest::newRow("three") << 3;
        QTest::newRow("one") << 1;
    }
    // A download that always fails (into a local folder that is missing) is tried MaxTries
    // times with the countdown between.
    void retriesCountDown()
    {
        QFETCH(int, maxTries);
        QTemporaryDir dir;
        TFixture fx;
        fx.Manager.DefaultTries = maxTries;
        QStringList statuses;
        // Records every status text shown, so the countdown text can be counted across retries.
        QObject::connect(&fx.QueueModel, &QAbstractItemModel::dataChanged, &fx.Manager,
                         [&](const QModelIndex &a) {
                             if (a.column() == TQueueListModel::colStatus)
                                 statuses << a.data().toString();
                         });
        QSignalSpy itemErrors(&fx.Manager, &TThreadManager::OnItemError);
        // The local path lies in the missing folder "no", so every attempt fails locally before
        // any data is written.
        fx.Manager.QueueDownload(Tag(QStringLiteral("x")), ServerItem(m_server, "/missing", dir.filePath(QStringLiteral("no/m"))));
        QVERIFY(fx.WaitIdle());
        QCOMPARE(fx.Starts.size(), maxTries);
        QCOMPARE(itemErrors.size(), maxTries);
        const TItemInfo &item = *fx.Manager.Queue().at(0);
        QCOMPARE(item.State, qint32(qsError));
        QCOMPARE(item.Tries, maxTries);
        QVERIFY2(TQueueListModel::StatusText(item).startsWith(QStringLiteral("错误: 无法打开本地文件")), qPrintable(TQueueListModel::StatusText(item)));
        // The countdown appears once between each pair of tries: 2 times for three tries and none
        // for one try.
        QCOMPARE(statuses.count(QStringLiteral("错误 - 正在等待重试... (1)")), maxTries - 1);
        QCOMPARE(fx.Manager.RunningCount(), 0);
        // Each failed try adds one error line.
        QCOMPARE(fx.Errors.count(QStringLiteral("从 127.0.0.1 中下载 /missing 失败")), maxTries);
    }

    // Without a limit, a failing item is retried until it is paused; it can run again later.
    void unlimitedRetriesUntilPaused()
    {
        QTemporaryDir dir;
        TFixture fx;
        fx.Manager.DefaultTries = 0;
        fx.Manager.QueueDownload(Tag(QStringLiteral("x")), ServerItem(m_server, "/nothing", dir.filePath(QStringLiteral("no/n"))));
        // Four or more starts show that retries go on with no limit.
        QTRY_VERIFY_WITH_TIMEOUT(fx.Starts.size() >= 4, 20000);
        // Waits until the item is in its retry pause, so the pause below lands between tries.
        QTRY_COMPARE(fx.Manager.Queue().at(0)->State, qint32(qsRetryWait));
        fx.Manager.PauseItems(0);
        const TItemInfo &item = *fx.Manager.Queue().at(0);
        QCOMPARE(item.State, qint32(qsStopped));
        QCOMPARE(TQueueListModel::StatusText(item), QStringLiteral("已暂停."));
        // Pausing takes the item out of the retry countdown.
        QCOMPARE(fx.Manager.RetryCount(), 0);
        QTRY_COMPARE(fx.Manager.RunningCount(), 0);  // at once, or when its worker ends
        const int starts = fx.Starts.size();
        // 100 ms with no new start shows the paused item stays stopped.
        QTest::qWait(100);
        QCOMPARE(fx.Starts.size(), starts);
        // Both the remote file and the local folder now exist, so ProcessQueue can run the stopped
        // item to completion.
        QVERIFY(WriteFile(m_server.Home() + QStringLiteral("/nothing"), "now here"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("no"))));
        fx.Manager.ProcessQueue();
        QVERIFY(fx.WaitIdle());
        QVERIFY(fx.Manager.Queue().empty());
        QCOMPARE(ReadFile(dir.filePath(QStringLiteral("no/n"))), QByteArray("now here"));
    }

    // A transfer whose final reply is not 226, while the item is neither paused nor being
    // removed, is a failed attempt: retried while attempts remain, then restartable.
    void incompleteLeavesItemRestartable()
    {
        QTemporaryDir dir;
        TFakeFtpServer server;
        server.Script("USER", "230 in\r\n");
        server.Script("LIST", "550 no\r\n");
        server.Script("SIZE", "550 no\r\n");
        server.Script("RETR", TFakeReply::Send("150 go\r\n", "part", "250 odd\r\n"));
        server.Script("QUIT", TFakeReply("221 bye\r\n", true));
        TFixture fx;
        fx.Manager.DefaultTries = 2;
        TFtpInfo f = ServerItem(m_server, "/f", dir.filePath(QStringLiteral("f")));
        // The item keeps m_server's host but is pointed at the fake server's port.
        f.Port = server.PortText();
        fx.Manager.QueueDownload(Tag(QString()), f);
        QVERIFY(fx.WaitIdle());
        // Two tries, both ending on the 250 reply, then the item stops in error.
        QCOMPARE(fx.Starts.size(), 2);
        const TItemInfo &item = *fx.Manager.Queue().at(0);
        QCOMPARE(item.State, qint32(qsError));
        // The status shows the server's final reply as the error.
        QCOMPARE(TQueueListModel::StatusText(item), QStringLiteral("错误: 250 odd"));
        QVERIFY(fx.Manager.Downloaded().empty());
        // ProcessQueue restarts the failed item at once, so the third start is counted before
        // returning.
        fx.Manager.ProcessQueue();
        QCOMPARE(fx.Starts.size(), 3);
        QVERIFY(fx.WaitIdle());
    }

    // An upload that was to keep its time on a server that sets none: the manager remembers
    // both times for a later comparison.
    void uploadRemembersDates()
    {
        QTemporaryDir dir;
        TFakeFtpServer server;
        server.Script("USER", "230 in\r\n");
        server.Script("STOR", TFakeReply::Receive("150 go\r\n", "226 stored\r\n"));
        // SITE is refused, so the remote time cannot be set and both times are remembered.
        server.Script("SITE", "500 no\r\n");
        // The listing gives the remote time as 09:30, which becomes RemoteDate.
        server.Script("LIST", TFakeReply::Send("150 here\r\n", "-rw-r--r-- 1 u g 5 Mar  9 09:30 up.txt\r\n", "226 ok\r\n"));
        server.Script("QUIT", TFakeReply("221 bye\r\n", true));
        const QString local = dir.filePath(QStringLiteral("up.txt"));
        QVERIFY(WriteFile(local, "12345"));
        TFixture fx;
        TFtpInfo f = ServerItem(m_server, "/d/up.txt", local);
        f.Port = server.PortText();
        f.SetRemoteDate = true;
        fx.Manager.QueueUpload(Tag(QString()), f);
        QVERIFY(fx.WaitIdle());
        QVERIFY(fx.Manager.Queue().empty());
        QCOMPARE(fx.Manager.UploadedDates().size(), size_t(1));
        const TUploadedDates &d = fx.Manager.UploadedDates().front();
        QCOMPARE(d.RemoteFile, QByteArray("/d/up.txt"));
        QCOMPARE(d.Size, qint64(5));
        // LocalDate, as a day count, must convert back to the local file's modification time.
        QCOMPARE(DaysToDateTime(d.LocalDate), QFileInfo(local).lastModified());
        QCOMPARE(DaysToDateTime(d.RemoteDate).time(), QTime(9, 30));
    }

    // Destroying the manager while workers transfer, log in or hand over ends them all
    // without waiting on a worker that waits on this thread.
    void shutdownWhileRunning()
    {
        QTemporaryDir dir;
        // A 2 MiB file, downloaded six times under a 500000 limit, keeps workers busy during the
        // teardown.
        QVERIFY(WriteFile(m_server.Home() + QStringLiteral("/sd.bin"), Bytes(2 << 20, 5)));
        // Delays of 0, 30 and 150 ms catch the workers while starting, logging in, or
        // transferring.
        for (int delayMs : {0, 30, 150}) {
            auto fx = std::make_unique<TFixture>();
            fx->Manager.SetDownloadLimit(500000);
            for (int i = 0; i < 6; ++i)
                fx->Manager.QueueDownload(Tag(QString()), ServerItem(m_server, "/sd.bin", dir.filePath(QStringLiteral("sd%1").arg(i))));
            QTest::qWait(delayMs);
            QElapsedTimer clock;
            clock.start();
            // Destroying the fixture destroys the manager last, with workers still running, and
            // all of it must finish within 3 seconds.
            fx.reset();
            QVERIFY(clock.elapsed() < 3000);
        }
    }

    void duplicates()
    {
        TFixture fx;
        // The Later calls only queue the items, so they stay in qsNew.
        TFtpInfo up = ServerItem(m_server, "/Dup.txt", QStringLiteral("/tmp/dup.txt"));
        fx.Manager.QueueUploadLater(Tag(QString()), up);
        up.RemoteFile = "/dup.TXT";
        // A remote path differing only in letter case counts as the same upload, so the queue
        // keeps one item.
        fx.Manager.QueueUploadLater(Tag(QString()), up);
        QCOMPARE(fx.Manager.Queue().size(), size_t(1));
        // The same item in the other direction is not a duplicate.
        fx.Manager.QueueDownloadLater(Tag(QString()), up);  // the other direction
        up.Host = QStringLiteral("localhost");
        // Another host makes a third distinct item.
        fx.Manager.QueueUploadLater(Tag(QString()), up);
        QCOMPARE(fx.Manager.Queue().size(), size_t(3));
        QCOMPARE(fx.QueueModel.index(0, TQueueListModel::colDirection).data().toString(),
                 QStringLiteral("---->"));
        QCOMPARE(fx.QueueModel.index(1, TQueueListModel::colDirection).data().toString(),
                 QStringLiteral("<----"));
        QCOMPARE(fx.Manager.Queue().at(0)->State, qint32(qsNew));
    }

    // A paused download stays paused, without an error line, once its worker has let go; resume
    // restarts it with ReplaceMode 3 although it was queued to overwrite: only the tail moves.
    void resumePausedItem_data()
    {
        // Row 0 pauses that item alone; -1 pauses every item.
        QTest::addColumn<int>("row");
        QTest::newRow("its row") << 0;
        QTest::newRow("all, as on quitting") << -1;
    }
    void resumePausedItem()
    {
        QFETCH(int, row);
        QTemporaryDir dir;
        TFixture fx;
        const QByteArray whole = Bytes(600000, 7);
        QVERIFY(WriteFile(m_server.Home() + QStringLiteral("/resume.bin"), whole));
        const QString local = dir.filePath(QStringLiteral("part"));
        // The limit keeps the 600000-byte download running long enough to pause it part-way.
        fx.Manager.SetDownloadLimit(300000);
        fx.Manager.QueueDownload(Tag(QString()), ServerItem(m_server, "/resume.bin", local));
        // Waits until some bytes are on disk, so the pause leaves a real partial file.
        QTRY_VERIFY(QFileInfo(local).size() > 0);
        fx.Manager.PauseItems(row);
        QVERIFY(fx.WaitIdle());
        // Still paused once its worker has gone, and nothing failed.
        QCOMPARE(fx.Manager.Queue().at(0)->State, qint32(qsStopped));
        QCOMPARE(TQueueListModel::StatusText(*fx.Manager.Queue().at(0)), QStringLiteral("已暂停."));
        QVERIFY2(fx.Errors.isEmpty(), qPrintable(fx.Errors.join(u'\n')));
        const qint64 part = QFileInfo(local).size();
        QVERIFY(part > 0 && part < whole.size());
        // The partial file must be an exact prefix of the remote content.
        QCOMPARE(ReadFile(local), whole.left(part));
        // The limit is lifted so the resume finishes quickly.
        fx.Manager.SetDownloadLimit(-1);
        QSignalSpy done(&fx.Manager, &TThreadManager::OnTransferDone);
        fx.Manager.ResumeItems(0);
        QVERIFY(fx.WaitIdle());
        QCOMPARE(ReadFile(local), whole);
        QCOMPARE(done.size(), 1);
        // Only the tail is reported as moved. For example, if 250000 bytes had arrived, the resume
        // reports 350000.
        QCOMPARE(done.at(0).at(0).value<TTMInfo>().InfoBytes, whole.size() - part);
        QCOMPARE(fx.Manager.Downloaded().at(0)->FtpInfo.ReplaceMode, quint8(3));
    }

    void pauseWaitingItem()
    {
        QTemporaryDir dir;
        TFixture fx;
        // With one slot, the second item is still waiting when it is paused.
        fx.Manager.MaxThread = 1;
        for (int i = 0; i < 2; ++i) {
            QVERIFY(WriteFile(m_server.Home() + QStringLiteral("/pw%1").arg(i), Bytes(1000, i)));
            fx.Manager.QueueDownload(Tag(QString::number(i)),
                                     ServerItem(m_server, "/pw" + QByteArray::number(i), dir.filePath(QStringLiteral("pw%1").arg(i))));
        }
        QCOMPARE(fx.Manager.Queue().at(1)->State, qint32(qsWaiting));
        fx.Manager.PauseItems(1);
        QCOMPARE(fx.Manager.Queue().at(1)->State, qint32(qsStopped));
        QCOMPARE(TQueueListModel::StatusText(*fx.Manager.Queue().at(1)), QStringLiteral("已暂停."));
        QVERIFY(fx.WaitIdle());
        // The paused item never started while the first one ran.
        QCOMPARE(fx.Starts, Names({"0"}));
        QCOMPARE(fx.Manager.Queue().size(), size_t(1));
        // ProcessQueue starts the paused item again.
        fx.Manager.ProcessQueue();
        QVERIFY(fx.WaitIdle());
        QCOMPARE(fx.Starts, Names({"0", "1"}));
        QVERIFY(fx.Manager.Queue().empty());
    }

    // Aborting a running download removes it at once and raises the abort line; the limit
    // set meanwhile reaches the running worker.
    void abortDownloading()
    {
        QTemporaryDir dir;
        TFixture fx;
        // A 4 MiB file under a 100000 limit cannot finish before the abort.
        QVERIFY(WriteFile(m_server.Home() + QStringLiteral("/big.bin"), Bytes(4 << 20, 3)));
        fx.Manager.QueueDownload(Tag(QString()), ServerItem(m_server, "/big.bin", dir.filePath(QStringLiteral("big"))));
        fx.Manager.SetDownloadLimit(100000);
        // Any of progress, speed or bytes on disk shows that the transfer has begun.
        QTRY_VERIFY(fx.Manager.Queue().at(0)->Progress > 0 || fx.Manager.Queue().at(0)->Speed >= 0 ||
                    QFileInfo(dir.filePath(QStringLiteral("big"))).size() > 0);
        fx.Manager.AbortItems(0);
        // The item is gone at once, before its worker has ended.
        QVERIFY(fx.Manager.Queue().empty());
        QCOMPARE(fx.Errors.last(), QStringLiteral("从 127.0.0.1 中下载 /big.bin 失败。(操作超时或被中断)"));
        // Only now does the worker end and the queue report idle.
        QVERIFY(fx.WaitIdle(5000));
        QVERIFY(fx.Manager.Downloaded().empty());
        // The local file is left shorter than the full 4 MiB.
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("big"))).size() < (4 << 20));
    }

    // A search of a/ below the base queues every file at its place below the local folder
    // and creates the folders, empty ones too; with the move mark the remote files go.
    void folderSearch_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("copy") << false;
        QTest::newRow("move") << true;
    }
    void folderSearch()
    {
        QFETCH(bool, move);
        QTemporaryDir dir;
        const QString root = m_server.Home() + QStringLiteral("/tree");
        // The server's folder is shared across runs and rows, so the tree is rebuilt from scratch.
        QDir(root).removeRecursively();
        // Files sit at several depths, and one name contains a space. File i has 3000 + i bytes.
        const QStringList files = Names({"a/one", "a/b/two", "a/b/c/three", "a/d/four five"});
        for (int i = 0; i < files.size(); ++i)
            QVERIFY(WriteFile(root + QLatin1Char('/') + files[i], Bytes(3000 + i, i)));
        if (!move)  // a folder that never empties keeps the move tree from ever emptying
            QDir().mkpath(root + QStringLiteral("/a/empty"));
        TFixture fx;
        QSignalSpy moveEmpty(&fx.Manager, &TThreadManager::OnMoveListEmpty);
        // With RemoteBase /tree/, each path below the base is recreated under L/. For example,
        // /tree/a/b/two goes to L/a/b/two.
        TFtpInfo f = ServerItem(m_server, "/tree/a/", dir.path() + QStringLiteral("/L/"));
        f.RemoteBase = "/tree/";
        f.IsDir = true;
        f.MoveSource = move;
        fx.Manager.QueueDownload(Tag(QString()), f);
        // A folder item searches first, before any transfer starts.
        QCOMPARE(fx.Manager.Queue().at(0)->State, qint32(qsSearching));
        QTRY_VERIFY_WITH_TIMEOUT(fx.Manager.Downloaded().size() == size_t(files.size()), 20000);
        QVERIFY(fx.Messages.contains(QStringLiteral("搜索 /tree/a/ 在 127.0.0.1 中已完成")));
        for (int i = 0; i < files.size(); ++i)
            QCOMPARE(ReadFile(dir.path() + QStringLiteral("/L/") + files[i]), Bytes(3000 + i, i));
        // An empty folder is created locally only in the copy row, where it exists on the server.
        QCOMPARE(QFileInfo(dir.path() + QStringLiteral("/L/a/empty")).isDir(), !move);
        QVERIFY(QFileInfo(dir.path() + QStringLiteral("/L/a/b/c")).isDir());
        // Moving removes every remote file; copying leaves them all.
        for (const QString &file : files)
            QCOMPARE(QFileInfo::exists(root + QLatin1Char('/') + file), !move);
        if (move)
            QTRY_VERIFY(!moveEmpty.isEmpty());
    }

    void uploadMoveAndSkip()
    {
        QTemporaryDir dir;
        TFixture fx;
        QSignalSpy moveEmpty(&fx.Manager, &TThreadManager::OnMoveListEmpty);
        const QString local = dir.filePath(QStringLiteral("up.bin"));
        QVERIFY(WriteFile(local, Bytes(5000, 9)));
        TFtpInfo f = ServerItem(m_server, "/up.bin", local);
        f.LocalSize = 5000;
        f.MoveSource = true;
        QSignalSpy done(&fx.Manager, &TThreadManager::OnTransferDone);
        QSignalSpy uploaded(&fx.Manager, &TThreadManager::OnUploadDone);
        fx.Manager.QueueUpload(Tag(QStringLiteral("s")), f);
        QVERIFY(fx.WaitIdle());
        QCOMPARE(ReadFile(m_server.Home() + QStringLiteral("/up.bin")), Bytes(5000, 9));
        // The move removes the local source after the upload.
        QVERIFY(!QFileInfo::exists(local));
        QCOMPARE(moveEmpty.size(), 1);
        QCOMPARE(moveEmpty.at(0).at(0).toInt(), 2);
        QCOMPARE(uploaded.at(0).at(1).toString(), local);
        const TTMInfo info = done.at(0).at(0).value<TTMInfo>();
        QCOMPARE(info.InfoBytes, qint64(5000));
        QCOMPARE(info.InfoFile, local);
        // The done event carries both the upload and the move flags.
        QCOMPARE(info.InfoFlags, quint8(ItemFlag(ikUpload) | ItemFlag(ikMove)));
        QCOMPARE(fx.UploadedModel.index(0, TQueueListModel::dcStatus).data().toString(),
                 QStringLiteral("完成."));

        // The target exists now: with ReplaceMode 0 both directions skip.
        QVERIFY(WriteFile(local, "other"));
        f.MoveSource = false;
        f.ReplaceMode = 0;
        fx.Manager.QueueUpload(Tag(QString()), f);
        QVERIFY(fx.WaitIdle());
        // The download skips too, because its local target exists.
        fx.Manager.QueueDownload(Tag(QString()), f);
        QVERIFY(fx.WaitIdle());
        QVERIFY(fx.Messages.contains(QStringLiteral("已跳过向 127.0.0.1 中上传 /up.bin")));
        QVERIFY(fx.Messages.contains(QStringLiteral("已跳过下载 ") + local));
        // Neither side was touched by the skipped items.
        QCOMPARE(ReadFile(local), QByteArray("other"));
        QCOMPARE(ReadFile(m_server.Home() + QStringLiteral("/up.bin")), Bytes(5000, 9));
        QVERIFY(fx.Manager.Queue().empty());
    }

    // The statistics events of one download carry the bytes moved, in order.
    void statisticsEvents()
    {
        QTemporaryDir dir;
        TFixture fx;
        QVERIFY(WriteFile(m_server.Home() + QStringLiteral("/stat.bin"), Bytes(12345, 1)));
        QStringList order;
        qint64 endBytes = -1, afterBytes = -1;
        // note returns a slot that appends the given name. The inner lambda copies name and refers
        // to order, which outlives the connections.
        auto note = [&](const char *name) { return [&order, name](const TTMInfo &) { order << QString::fromUtf8(name); }; };
        QObject::connect(&fx.Manager, &TThreadManager::OnWorkerStart, &fx.Manager, note("start"));
        QObject::connect(&fx.Manager, &TThreadManager::OnWorkerLoggedIn, &fx.Manager, note("loggedin"));
        QObject::connect(&fx.Manager, &TThreadManager::OnTransferDone, &fx.Manager, note("done"));
        QObject::connect(&fx.Manager, &TThreadManager::OnWorkerEnd, &fx.Manager,
                         [&](const TTMInfo &i) { order << QStringLiteral("end"); endBytes = i.InfoBytes; });
        QObject::connect(&fx.Manager, &TThreadManager::OnAfterEnd, &fx.Manager,
                         [&](const TTMInfo &i) { order << QStringLiteral("after"); afterBytes = i.InfoBytes; });
        fx.Manager.QueueDownload(Tag(QStringLiteral("site")), ServerItem(m_server, "/stat.bin", dir.filePath(QStringLiteral("s"))));
        QVERIFY(fx.WaitIdle());
        // The five events come in this order for one download, and end and after both carry the
        // full 12345 bytes.
        QCOMPARE(order, Names({"start", "loggedin", "done", "end", "after"}));
        QCOMPARE(endBytes, qint64(12345));
        QCOMPARE(afterBytes, qint64(12345));
        // The remote size is recorded on the done item.
        QCOMPARE(fx.Manager.Downloaded().at(0)->FtpInfo.RemoteSize, qint64(12345));
    }

    // Queue file round trip through the manager: a loaded item is stopped and restartable.
    void saveAndLoad()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Tarnel.QFL"));
        {
            TFixture fx;
            fx.Manager.QueueDownloadLater(Tag(QStringLiteral("a")), ServerItem(m_server, "/q1", dir.filePath(QStringLiteral("q1"))));
            fx.Manager.QueueUploadLater(Tag(QStringLiteral("b")), ServerItem(m_server, "/q2", dir.filePath(QStringLiteral("q2"))));
            QVERIFY(fx.Manager.SaveQueue(file));
        }
        TFixture fx;
        QSignalSpy count(&fx.Manager, &TThreadManager::OnCountChange);
        QCOMPARE(fx.Manager.LoadQueue(file), TQueueFileResult::Loaded);
        QCOMPARE(fx.Manager.Queue().size(), size_t(2));
        // Loading the two items gives two count-change notices.
        QCOMPARE(count.size(), 2);
        QCOMPARE(fx.Manager.Queue().at(1)->FtpInfo.RemoteFile, QByteArray("/q2"));
        QVERIFY(fx.Manager.Queue().at(1)->FtpInfo.IsUpload);
        // Loaded items get distinct item numbers.
        QVERIFY(fx.Manager.Queue().at(0)->ItemNo != fx.Manager.Queue().at(1)->ItemNo);
        // -1 removes every item, including the loaded, stopped ones.
        fx.Manager.RemoveItems(-1);
        QVERIFY(fx.Manager.Queue().empty());
    }

    // A thousand small files with four workers, every one byte-identical at the end.
    void thousandFiles()
    {
        QTemporaryDir dir;
        // Model testers are off, so the thousand rows stay fast.
        TFixture fx(false);
        fx.Manager.MaxThread = 4;
        const QString remote = m_server.Home() + QStringLiteral("/many");
        for (int i = 0; i < 1000; ++i) {
            // Sizes cycle from 100 to 399 bytes through i % 300, and each file's content differs.
            QVERIFY(WriteFile(remote + QStringLiteral("/f%1").arg(i), Bytes(100 + i % 300, quint32(i))));
            fx.Manager.QueueDownload(Tag(QString()), ServerItem(m_server, "/many/f" + QByteArray::number(i),
                                                         dir.filePath(QStringLiteral("f%1").arg(i))));
        }
        QVERIFY(fx.WaitIdle(60000));
        QCOMPARE(fx.Manager.Downloaded().size(), size_t(1000));
        for (int i = 0; i < 1000; ++i)
            QCOMPARE(ReadFile(dir.filePath(QStringLiteral("f%1").arg(i))), Bytes(100 + i % 300, quint32(i)));
    }

    // The server dies in the middle of a queue and comes back: retries finish every file,
    // and no file counts as done unless it is whole.
    void serverKilledAndBack()
    {
        // A server of its own, so killing it leaves m_server running for the other tests.
        TPyFtpdServer server;
        QVERIFY(server.IsRunning());
        QTemporaryDir dir;
        TFixture fx;
        // Unlimited tries, a delay of 3, three slots and a 2000 ms time-out let attempts against
        // the dead server fail and retry quickly.
        fx.Manager.DefaultTries = 0;
        fx.Manager.DefaultDelay = 3;
        fx.Manager.MaxThread = 3;
        fx.Manager.WorkerTimeOutMs = 2000;
        const int n = 12;
        for (int i = 0; i < n; ++i) {
            QVERIFY(WriteFile(server.Home() + QStringLiteral("/k%1").arg(i), Bytes(300000, quint32(i))));
            fx.Manager.QueueDownload(Tag(QString()), ServerItem(server, "/k" + QByteArray::number(i), dir.filePath(QStringLiteral("k%1").arg(i))));
        }
        // The limit keeps 12 × 300000 bytes in flight long enough for the kill to land mid-queue.
        fx.Manager.SetDownloadLimit(3000000);
        // Waits for at least two finished files, then kills the server with the rest still
        // pending.
        QTRY_VERIFY_WITH_TIMEOUT(fx.Manager.Downloaded().size() >= 2, 20000);
        server.Kill();
        QTRY_VERIFY_WITH_TIMEOUT(fx.Manager.RetryCount() > 0, 10000);
        // Every file already counted as done must be whole, at 300000 bytes.
        for (const auto &item : fx.Manager.Downloaded())
            QCOMPARE(ReadFile(item->FtpInfo.LocalFile).size(), 300000);
        QVERIFY(server.Restart());
        // After the restart, the retries must finish the whole queue within 40 seconds.
        QVERIFY(fx.WaitIdle(40000));
        QCOMPARE(fx.Manager.Downloaded().size(), size_t(n));
        for (int i = 0; i < n; ++i)
            QCOMPARE(ReadFile(dir.filePath(QStringLiteral("k%1").arg(i))), Bytes(300000, quint32(i)));
    }

private:
    // Started with the test object and shared by every test. Tests place their remote files under
    // its Home().
    TPyFtpdServer m_server;
};

QTEST_GUILESS_MAIN(TstThreadManager)
#include "tst_threadmanager.moc"
