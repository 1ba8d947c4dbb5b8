// The queue and completed-transfer models: columns, row texts, and the percentage and speed
// of the progress display, driven by a hand-set clock.
#include "helpers.h"
#include "tqueuelistmodel.h"
#include "tsitemanager.h"
#include "tthreadmanager.h"
#include "ttempprofile.h"

#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QTest>

namespace {
// The size goes to LocalSize for an upload or to RemoteSize for a download; the other one is 0.
TFtpInfo Item(bool upload, qint64 size, const QByteArray &remote = "/r/file")
{
    TFtpInfo f;
    f.Host = QStringLiteral("h.example");
    f.Port = QStringLiteral("21");
    f.UserName = QStringLiteral("u");
    f.RemoteFile = remote;
    f.LocalFile = QStringLiteral("/l/file");
    f.LocalSize = upload ? size : 0;
    f.RemoteSize = upload ? 0 : size;
    return f;
}
}  // namespace

class TstQueueModel : public QObject {
    Q_OBJECT

private slots:
    void columnsAndRow()
    {
        TThreadManager m;
        TQueueListModel queue(TQueueListModel::QueueLayout, m, TItemListKind::Queue);
        QAbstractItemModelTester tester(&queue, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModel *q = &queue;
        // The queue layout has 9 columns; the done layout below has 5, with the host in column 3.
        QCOMPARE(q->columnCount(), 9);
        QStringList captions;
        for (int c = 0; c < 9; ++c)
            captions << q->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(captions.join(QLatin1Char('|')), QStringLiteral("本地文件名|大小|方向|进度|KB/s|剩余时间|远程文件名|主机|状态"));
        QCOMPARE(TQueueListModel(TQueueListModel::DoneLayout, m, TItemListKind::Uploaded).columnCount(), 5);
        QCOMPARE(TQueueListModel(TQueueListModel::DoneLayout, m, TItemListKind::Downloaded).headerData(3, Qt::Horizontal).toString(),
                 QStringLiteral("主机"));

        // 5000000000 bytes, beyond 32 bits.
        TFtpInfo f = Item(false, 5000000000LL);
        f.MoveSource = true;
        // Rows follow the order of queueing: the download is row 0 and the upload row 1. The model
        // follows the manager's queue without being told.
        m.QueueDownloadLater(TSiteTag(), f);
        m.QueueUploadLater(TSiteTag(), Item(true, 12));
        auto cell = [&](int row, int col) { return q->index(row, col).data().toString(); };
        QCOMPARE(cell(0, TQueueListModel::colLocal), QStringLiteral("/l/file"));
        QCOMPARE(cell(0, TQueueListModel::colSize), FormatSize(0, 5000000000LL));
        QVERIFY(cell(0, TQueueListModel::colSize).startsWith(QStringLiteral("5")));
        QCOMPARE(cell(0, TQueueListModel::colDirection), QStringLiteral("<<----"));
        QCOMPARE(cell(1, TQueueListModel::colDirection), QStringLiteral("---->"));
        QCOMPARE(cell(1, TQueueListModel::colSize), QStringLiteral("12"));
        // The host cell reads user@host:port.
        QCOMPARE(cell(0, TQueueListModel::colHost), QStringLiteral("u@h.example:21"));
        // Status and speed stay empty until progress is reported.
        QCOMPARE(cell(0, TQueueListModel::colStatus), QString());
        QCOMPARE(cell(0, TQueueListModel::colSpeed), QString());
        QCOMPARE(q->index(0, TQueueListModel::colSize).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
                 int(Qt::AlignRight));
        // After row 0 is removed, the upload moves up to row 0; the model tester checks the
        // removal signals.
        m.RemoveItems(0);
        QCOMPARE(q->rowCount(), 1);
        QCOMPARE(cell(0, TQueueListModel::colDirection), QStringLiteral("---->"));
    }

    void progressDisplay_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("limit");
        QTest::addColumn<qint64>("resumedAt");
        QTest::addColumn<int>("firstPercent");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("timeLeft");  // the rest in whole percent at the speed shown
        // 20 KiB measured over the first second.
        QTest::newRow("no limit") << true << qint64(1024000) << -1 << qint64(0) << 0 << QStringLiteral("20.00") << QStringLiteral("0:00:49");
        // The speed is capped at 1.2 × 10240 = 12288 B/s, shown as 12.00. At that speed 1003520
        // bytes take 81.67 s, cut to 0:01:21.
        QTest::newRow("capped at 1.2 x limit") << true << qint64(1024000) << 10240 << qint64(0) << 0 << QStringLiteral("12.00") << QStringLiteral("0:01:21");
        // Progress is (512000 + 20480) × 100 / 1024000 = 52%. The remaining 48% is 491520 bytes,
        // which take 24 s.
        QTest::newRow("resumed at half") << true << qint64(1024000) << -1 << qint64(512000) << 50 << QStringLiteral("20.00") << QStringLiteral("0:00:24");
        // Progress is 0%, so the whole 102400000000 bytes remain. At 20480 B/s that is 5000000 s,
        // or 1388 h 53 min 20 s.
        QTest::newRow("hours") << false << qint64(102400000000) << -1 << qint64(0) << 0 << QStringLiteral("20.00") << QStringLiteral("1388:53:20");
        // With a size of -1 or 0, no time left is shown, but the speed still is.
        QTest::newRow("unknown size") << false << qint64(-1) << -1 << qint64(0) << 0 << QStringLiteral("20.00") << QString();
        QTest::newRow("size 0") << false << qint64(0) << -1 << qint64(0) << 0 << QStringLiteral("20.00") << QString();
    }
    void progressDisplay()
    {
        QFETCH(bool, upload);
        QFETCH(qint64, size);
        QFETCH(int, limit);
        QFETCH(qint64, resumedAt);
        QFETCH(int, firstPercent);
        QFETCH(QString, speed);
        QFETCH(QString, timeLeft);
        TThreadManager m;
        TQueueListModel queue(TQueueListModel::QueueLayout, m, TItemListKind::Queue);
        QAbstractItemModelTester tester(&queue, QAbstractItemModelTester::FailureReportingMode::QtTest);
        quint32 now = 5000;
        // The manager reads its clock through TickSource, so the test sets the time by hand.
        m.TickSource = [&] { return now; };
        upload ? m.SetUploadLimit(limit) : m.SetDownloadLimit(limit);
        upload ? m.QueueUploadLater(TSiteTag(), Item(true, size)) : m.QueueDownloadLater(TSiteTag(), Item(false, size));
        const qint32 no = m.Queue().at(0)->ItemNo;
        QAbstractItemModel *q = &queue;
        // The second argument is the position in the file, so a resumed transfer starts near its
        // offset: (512000 + 1024) × 100 / 1024000 gives 50.
        m.ShowProgress(no, resumedAt + 1024, 1024);
        QCOMPARE(q->index(0, TQueueListModel::colProgress).data(TQueueListModel::ProgressRole).toInt(), firstPercent);
        QCOMPARE(q->index(0, TQueueListModel::colSpeed).data().toString(), QString());
        // 999 ticks after the first report, the speed is still empty.
        now += 999;
        m.ShowProgress(no, resumedAt + 10240, 10240);
        QCOMPARE(q->index(0, TQueueListModel::colSpeed).data().toString(), QString());
        now += 1;
        // After a full 1000 ticks, the 20480 bytes give 20.00.
        m.ShowProgress(no, resumedAt + 20480, 20480);
        QCOMPARE(q->index(0, TQueueListModel::colSpeed).data().toString(), speed);
        QCOMPARE(q->index(0, TQueueListModel::colTimeLeft).data().toString(), timeLeft);
        QCOMPARE(q->index(0, TQueueListModel::colProgress).data().toString(),
                 size > 0 ? QString::number(m.Queue().at(0)->Progress) + u'%' : QString());
        if (size > 0)
            QCOMPARE(m.Queue().at(0)->Progress, int((resumedAt + 20480) * 100 / size));
        else
            QCOMPARE(q->index(0, TQueueListModel::colProgress).data(TQueueListModel::ProgressRole).toInt(), 0);
    }

    void chooseBinary_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("binary");
        // In auto mode, a name with a listed extension goes in text mode even when the extension
        // is in upper case. Other extensions go binary.
        QTest::newRow("auto, listed extension") << 0 << QStringLiteral("/a/readme.TXT") << false;
        QTest::newRow("auto, other extension") << 0 << QStringLiteral("/a/b.zip") << true;
        // Only the last path part counts, so a dot in a folder name does not make the file text.
        QTest::newRow("auto, dot in folder only") << 0 << QStringLiteral("/a.txt/b") << true;
        QTest::newRow("ascii") << 1 << QStringLiteral("b.zip") << false;
        QTest::newRow("binary") << 2 << QStringLiteral("b.txt") << true;
        // With type 7, a name ending in '/' gives false and any other name gives true.
        QTest::newRow("other, folder") << 7 << QStringLiteral("/a/") << false;
        QTest::newRow("other, file") << 7 << QStringLiteral("/a") << true;
    }
    void chooseBinary()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(bool, binary);
        TThreadManager m;
        m.TransferType = type;
        QCOMPARE(m.ChooseBinary(name), binary);
    }

    // A site with its own transfer settings, a site without, and no site.
    void transferSettings()
    {
        TTempProfile profile;
        TSiteManager sites(profile.Path() + QStringLiteral("/sites"));
        auto own = std::make_unique<TFtpSiteInfo>();
        own->Tag.Name = QStringLiteral("Own");
        own->UseOwnTrans = 1;
        own->TransRetries = 7;
        own->TransDelay = 8;
        own->TransTimeout = 9;
        sites.AddSite(std::move(own));
        auto plain = std::make_unique<TFtpSiteInfo>();
        plain->Tag.Name = QStringLiteral("Plain");
        sites.AddSite(std::move(plain));
        TOptions options;
        options.TransRetry = 4;
        options.TransDelay = 5;
        options.TransTimeout = 6;
        TThreadManager m;
        m.Sites = &sites;
        m.Options = &options;
        // The lowercase "own" finds the site named "Own", and its own settings 7, 8, 9 apply.
        auto s = m.TransferSettings(QStringLiteral("own"));
        QCOMPARE((QList<int>{s.MaxTries, s.RetryWait, s.TimeOut}), (QList<int>{7, 8, 9}));
        // A site without its own settings takes the options' values 4, 5, 6.
        s = m.TransferSettings(QStringLiteral("Plain"));
        QCOMPARE((QList<int>{s.MaxTries, s.RetryWait, s.TimeOut}), (QList<int>{4, 5, 6}));
        s = m.TransferSettings(QStringLiteral("none"));
        // An unknown site gets the fixed values 1, 5, 30, not the options' values.
        QCOMPARE((QList<int>{s.MaxTries, s.RetryWait, s.TimeOut}), (QList<int>{1, 5, 30}));
    }

    // Sizes beyond 32 bits give the right percentage.
    void largeSizes()
    {
        TThreadManager m;
        m.QueueDownloadLater(TSiteTag(), Item(false, 6LL << 30));
        // Half of a 6 GiB file: 3LL << 30 × 100 is 322122547200, which does not fit in 32 bits,
        // and the result is 50.
        m.ShowProgress(m.Queue().at(0)->ItemNo, 3LL << 30, 3LL << 30);
        QCOMPARE(m.Queue().at(0)->Progress, 50);
    }
};

// The models need no widgets, so a core application is enough.
QTEST_GUILESS_MAIN(TstQueueModel)
#include "tst_queuemodel.moc"
