/*
 * Tests for TSiteManager's operations on its list of sites: log-in limits, the case rules of its
 * finders, tree depths, site numbering, and connection and transfer statistics. Statistics are
 * counted by site name or site number, and one test checks how two managers' counts combine in a
 * single file through SaveSites and SaveStatistics.
 */
#include "tsitemanager.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

namespace {
// Every site built here has the same user and password, so FindByLogin matches on the host and on
// the exact user name.
std::unique_ptr<TFtpSiteInfo> Site(const QString &name, const QString &host, bool folder = false)
{
    auto site = std::make_unique<TFtpSiteInfo>();
    site->Tag.Name = name;
    site->Tag.IsFolder = folder;
    site->Detail.Host = host;
    site->Detail.UserName = QStringLiteral("bob");
    site->Detail.Password = QStringLiteral("pw");
    return site;
}
}  // namespace

class TestSiteManager : public QObject {
    Q_OBJECT

private slots:
    // A log-in's limits: the site's own only where it says so (a time-out below 1 is taken
    // as the 30 seconds the site manager shows), else the options'; no site, the options'.
    void connectLimits_data()
    {
        // The useOwn value is copied into UseOwnConn; -1 instead passes a null site.
        QTest::addColumn<int>("useOwn");  // -1: no site
        QTest::addColumn<int>("siteTimeout");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<int>("retries");
        QTest::addColumn<int>("delay");
        QTest::newRow("no site") << -1 << 5 << 45 << 4 << 7;
        QTest::newRow("site without its own") << 0 << 5 << 45 << 4 << 7;
        // Retries 0 from the site is taken as is, not replaced by the options' 4.
        QTest::newRow("site's own") << 1 << 5 << 5 << 0 << 2;
        // A site's own time-out of 0 is below 1 and becomes 30 seconds, while its retries and
        // delay still apply.
        QTest::newRow("site's own, no time-out") << 1 << 0 << 30 << 0 << 2;
    }
    void connectLimits()
    {
        QFETCH(int, useOwn);
        QFETCH(int, siteTimeout);
        TOptions options;
        options.ConnTimeout = 45;
        options.NumRetry = 4;
        options.RetryDelay = 7;
        // NewSiteInfo builds the site from the same options, so only the fields set below make the
        // rows differ.
        TFtpSiteInfo site = NewSiteInfo(options);
        site.UseOwnConn = useOwn;
        site.ConnTimeout = siteTimeout;
        site.ConnRetries = 0;  // until stopped
        site.ConnDelay = 2;
        // Without a site, the options' 45 seconds, 4 retries and 7 seconds apply.
        const TConnectLimits limits = ConnectLimits(useOwn < 0 ? nullptr : &site, options);
        QTEST(limits.TimeoutSeconds, "timeout");
        QTEST(limits.Retries, "retries");
        QTEST(limits.DelaySeconds, "delay");
    }

    void findersCompareAsDocumented()
    {
        // An empty file name keeps the store in memory only.
        TSiteManager store{QString()};
        store.AddSite(Site(QStringLiteral("Folder"), QString(), true));
        store.AddSite(Site(QStringLiteral("Work"), QStringLiteral("FTP.Example.com")));
        store.AddSite(Site(QStringLiteral("work"), QStringLiteral("ftp.example.com")));

        // When case is ignored, the first matching entry wins, which is index 1,
        // "FTP.Example.com".
        QCOMPARE(store.IndexOfHost(QStringLiteral("ftp.example.com"), false), 1);
        // An exact match skips index 1 and finds index 2.
        QCOMPARE(store.IndexOfHost(QStringLiteral("ftp.example.com"), true), 2);
        QCOMPARE(store.IndexOfHost(QString(), true), 0);  // folders take part with their empty host
        QCOMPARE(store.IndexOfHost(QStringLiteral("other"), false), -1);

        // Ignoring case, "WORK" finds the first match, the same site as an exact lookup of "Work".
        QCOMPARE(store.FindByName(QStringLiteral("WORK"), false), store.FindByName(QStringLiteral("Work"), true));
        QCOMPARE(store.FindByName(QStringLiteral("WORK"), true), nullptr);
        QCOMPARE(store.FindByName(QStringLiteral("work"), true)->Detail.Host, QStringLiteral("ftp.example.com"));

        // The host is compared without case while the user name is compared exactly, as the next
        // lookup with "Bob" shows.
        QCOMPARE(store.FindByLogin(QStringLiteral("ftp.EXAMPLE.com"), QStringLiteral("bob"), QStringLiteral("pw")),
                 store.FindByName(QStringLiteral("Work"), true));
        QCOMPARE(store.FindByLogin(QStringLiteral("ftp.example.com"), QStringLiteral("Bob"), QStringLiteral("pw")),
                 nullptr);

        TFtpSiteInfo changed = store.GetSite(2);
        changed.Detail.Port = 990;
        // The exact match by name updates only index 2, "work"; index 1 keeps its default port 21.
        store.UpdateByName(changed, true);
        QCOMPARE(store.GetSite(2).Detail.Port, 990);
        QCOMPARE(store.GetSite(1).Detail.Port, 21);
        changed.Tag.Name = QStringLiteral("nobody");
        store.UpdateByName(changed, false);  // no such entry: nothing happens
        QCOMPARE(store.SiteCount(), 3);

        // SetSite replaces the entry at the index, including its name.
        store.SetSite(0, changed);
        QCOMPARE(store.GetSite(0).Tag.Name, QStringLiteral("nobody"));
        store.ClearSites();
        QCOMPARE(store.SiteCount(), 0);
    }

    void emptyNameFindsNothing()
    {
        // Sites made by the connect dialog have no name, and neither has its connection.
        TSiteManager store{QString()};
        // A site with no name must not be found by an empty name.
        store.AddSite(Site(QString(), QStringLiteral("h.example")));
        QCOMPARE(store.FindByName(QString(), false), nullptr);
        // A connection with no name counts against no site.
        store.StatConnecting(QString());
        QCOMPARE(store.GetSite(0).ConnectTries, 0);
    }

    void treeDepths_data()
    {
        QTest::addColumn<QString>("entries");  // F or S with its level, blank-separated
        QTest::addColumn<QString>("depths");
        // Each level may be at most one deeper than the folder before it.
        QTest::newRow("as stored") << QStringLiteral("F0 F1 S2 S0") << QStringLiteral("0 1 2 0");
        // S5 after F0 is clamped to depth 1, and S3 after that also gets 1.
        QTest::newRow("too deep") << QStringLiteral("F0 S5 S3") << QStringLiteral("0 1 1");
        // A site cannot hold children, so an entry after it stays at the site's depth.
        QTest::newRow("below a site") << QStringLiteral("S0 S1") << QStringLiteral("0 0");
        // Negative levels read as depth 0.
        QTest::newRow("negative") << QStringLiteral("S-3 F0 S-1") << QStringLiteral("0 0 0");
        // The first entry is always at depth 0, whatever its level.
        QTest::newRow("first entry deep") << QStringLiteral("S2") << QStringLiteral("0");
    }

    void treeDepths()
    {
        QFETCH(QString, entries);
        TSiteManager store{QString()};
        for (const QString &e : entries.split(u' ')) {
            auto site = Site(QStringLiteral("n"), QString(), e.startsWith(u'F'));
            // The text after the letter is the stored level, which may be negative.
            site->Tag.Level = e.mid(1).toInt();
            store.AddSite(std::move(site));
        }
        QStringList depths;
        for (int d : store.TreeDepths())
            depths << QString::number(d);
        QTEST(depths.join(u' '), "depths");
    }

    void siteNumbers()
    {
        TSiteManager store{QString()};
        store.AddSite(Site(QStringLiteral("folder"), QString(), true));
        auto numbered = Site(QStringLiteral("a"), QStringLiteral("h"));
        numbered->Tag.SiteId = 5;
        store.AddSite(std::move(numbered));
        store.AddSite(Site(QStringLiteral("b"), QStringLiteral("h")));
        // The highest existing number is 5, so site "b" gets 6; the folder stays at 0 and "a"
        // keeps 5.
        store.RenumberSites();  // continues after the highest number
        QCOMPARE(store.GetSite(0).Tag.SiteId, 0);
        QCOMPARE(store.GetSite(2).Tag.SiteId, 6);
        QCOMPARE(store.IndexOfId(6), 1);
        QCOMPARE(store.IndexOfId(0), 0);

        QCOMPARE(store.FindById(6)->Tag.Name, QStringLiteral("b"));
        QCOMPARE(store.FindById(5), nullptr);  // never handed out in this run
        QCOMPARE(store.FindById(0), nullptr);  // not even for an unnumbered site
        store.AddSite(Site(QStringLiteral("unnumbered"), QStringLiteral("h")));
        QCOMPARE(store.FindById(0), nullptr);

        // NewSiteId continues the sequence after 6.
        QCOMPARE(store.NewSiteId(), 7);
        QCOMPARE(store.IndexOfId(7), 2);
    }

    void connectionStatistics()
    {
        TSiteManager store{QString()};
        store.AddSite(Site(QStringLiteral("Work"), QStringLiteral("h")));
        // Statistics are found by name without case: "work", "WORK" and "Work" all count against
        // the one site.
        store.StatConnecting(QStringLiteral("work"));
        // A disconnect before any connect adds no connected time.
        store.StatDisconnected(QStringLiteral("work"), 50);  // never connected: no time counted
        // The value given on connect becomes LastConnect and counts one connect.
        store.StatConnected(QStringLiteral("WORK"), 46001.25);
        store.StatDisconnected(QStringLiteral("Work"), 12.5);
        // A name not in the store changes nothing.
        store.StatConnecting(QStringLiteral("unknown"));
        const TFtpSiteInfo site = store.GetSite(0);
        QCOMPARE(site.ConnectTries, 1);
        QCOMPARE(site.Connects, 1);
        QCOMPARE(site.LastConnect, 46001.25);
        QCOMPARE(site.ConnectSeconds, 12.5);

        TFtpSiteInfo reset = site;
        ResetConnectStats(reset);
        QCOMPARE(reset.Connects, 0);
        QCOMPARE(reset.ConnectTries, 0);
        QCOMPARE(reset.ConnectSeconds, 0.0);
        // Reset sets LastConnect to -1 and the counters to zero.
        QCOMPARE(reset.LastConnect, -1.0);
    }

    void transferStatisticsCountWallTime()
    {
        TSiteManager store{QString()};
        store.AddSite(Site(QStringLiteral("Work"), QStringLiteral("h")));
        store.RenumberSites();
        // Worker statistics are counted by site number, so the site is numbered first.
        const qint32 id = store.GetSite(0).Tag.SiteId;

        // Two overlapping uploads from tick 0xFFFFF060 (the tick count wraps) to 0x00000FA0:
        // 8 s of wall time, however long each one ran.
        store.StatWorkerStarted(id);
        // Each worker start counts one connect try, which gives 2 tries below.
        store.StatWorkerStarted(id);
        // Each worker log-in counts one connection, and the first log-in starts the wall-clock
        // timer.
        store.StatWorkerLoggedIn(id, true, 0xFFFFF060);
        store.StatWorkerLoggedIn(id, true, 0xFFFFF800);
        store.StatTransferCompleted(QStringLiteral("work"), true, 100);
        // One of the two workers is still running, so no time is added yet and UpActive stays at
        // 1.
        store.StatWorkerEnded(id, true, 100, 0x00000100);
        QCOMPARE(store.GetSite(0).UpActive, 1);
        QCOMPARE(store.GetSite(0).UpSeconds, 0.0);
        // A completed transfer of zero bytes adds no file.
        store.StatTransferCompleted(QStringLiteral("work"), true, 0);  // nothing moved: not counted
        store.StatWorkerEnded(id, true, 50, 0x00000FA0);

        TFtpSiteInfo site = store.GetSite(0);
        // 0x00000FA0 - 0xFFFFF060 wraps to 4000 + 4000 = 8000 ticks, counted as 8 s.
        QCOMPARE(site.ConnectTries, 2);
        QCOMPARE(site.Connects, 2);
        QCOMPARE(site.UpFiles, 1);
        // Bytes come from the workers' end reports, 100 + 50 = 150.
        QCOMPARE(site.UpBytes, 150);
        QCOMPARE(site.UpActive, 0);
        // The start tick is cleared once the last worker ends.
        QCOMPARE(site.UpStartTick, 0u);
        QCOMPARE(site.UpSeconds, 8.0);
        QCOMPARE(site.DownBytes, 0);

        // A download that moved nothing adds no time.
        store.StatWorkerLoggedIn(id, false, 1000);
        // The download moved 0 bytes, so its 8000 ticks are not added.
        store.StatWorkerEnded(id, false, 0, 9000);
        site = store.GetSite(0);
        QCOMPARE(site.DownSeconds, 0.0);
        QCOMPARE(site.DownActive, 0);

        // Only transfer counters are cleared.
        ResetTransferStats(site);
        QCOMPARE(site.UpFiles, 0);
        QCOMPARE(site.UpBytes, 0);
        QCOMPARE(site.UpSeconds, 0.0);
        QCOMPARE(site.Connects, 3);  // connection statistics stay
    }

    // Two programs count into one site file: each save adds what its program counted since it
    // read the file; the statistics-only save keeps what the other one changed meanwhile, and
    // a reset made in the window holds.
    void statisticsOfTwoPrograms()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sites"));
        {
            // The first manager writes a file with one try, one connect and LastConnect at 100.
            TSiteManager first(file);
            first.AddSite(Site(QStringLiteral("Work"), QStringLiteral("h")));
            first.RenumberSites();
            first.StatConnecting(QStringLiteral("Work"));
            first.StatConnected(QStringLiteral("Work"), 100);
            QVERIFY(first.SaveSites());
        }
        // Two managers read the same file, one editing it and one only counting.
        TSiteManager window(file), cli(file);
        QCOMPARE(window.LoadSites(TOptions()), TSiteFileResult::Loaded);
        QCOMPARE(cli.LoadSites(TOptions()), TSiteFileResult::Loaded);

        TFtpSiteInfo edited = window.GetSite(0);
        edited.Detail.Host = QStringLiteral("new.host");
        window.SetSite(0, edited);
        // The window adds one try and one connect, and saves its edit with them.
        window.StatConnecting(QStringLiteral("Work"));
        window.StatConnected(QStringLiteral("Work"), 200);
        QVERIFY(window.SaveSites());

        const qint32 id = cli.GetSite(0).Tag.SiteId;
        // The command-line manager counts one try and one connect, plus one more connect from its
        // worker's log-in.
        cli.StatConnecting(QStringLiteral("Work"));
        cli.StatConnected(QStringLiteral("Work"), 150);
        cli.StatWorkerLoggedIn(id, false, 1000);
        cli.StatTransferCompleted(QStringLiteral("Work"), false, 500);
        cli.StatWorkerEnded(id, false, 500, 3000);
        // SaveStatistics writes only the counts gathered since loading, so the window's host
        // change is kept.
        QVERIFY(cli.SaveStatistics());

        TSiteManager read(file);
        QCOMPARE(read.LoadSites(TOptions()), TSiteFileResult::Loaded);
        TFtpSiteInfo site = read.GetSite(0);
        QCOMPARE(site.Detail.Host, QStringLiteral("new.host"));
        // Tries are 1 + 1 + 1 = 3, from the first save, the window and the command-line manager.
        QCOMPARE(site.ConnectTries, 3);
        QCOMPARE(site.Connects, 4);  // the worker's log-in counts as a connection
        // The later connect time of 200 wins over 150.
        QCOMPARE(site.LastConnect, 200.0);
        QCOMPARE(site.DownFiles, 1);
        QCOMPARE(site.DownBytes, 500);
        // The download ran from tick 1000 to tick 3000, so 2000 ticks give 2 s.
        QCOMPARE(site.DownSeconds, 2.0);

        // The window's next save keeps the other program's figures, and a reset holds.
        window.StatConnecting(QStringLiteral("Work"));
        // The window's save keeps the other program's figures and adds its new try.
        QVERIFY(window.SaveSites());
        QCOMPARE(read.LoadSites(TOptions()), TSiteFileResult::Loaded);
        QCOMPARE(read.GetSite(0).ConnectTries, 4);
        QCOMPARE(read.GetSite(0).DownBytes, 500);
        site = window.GetSite(0);
        // After saving, the window's copy also holds the 500 bytes counted by the other manager.
        QCOMPARE(site.DownBytes, 500);
        ResetTransferStats(site);
        window.SetSite(0, site);
        // The reset was made through SetSite, and the save must keep zero instead of adding the
        // old totals back.
        QVERIFY(window.SaveSites());
        QCOMPARE(read.LoadSites(TOptions()), TSiteFileResult::Loaded);
        QCOMPARE(read.GetSite(0).DownBytes, 0);
        QCOMPARE(read.GetSite(0).ConnectTries, 4);
    }

    void daysSince1899()
    {
        // Days are counted from midnight of 30 December 1899, which is day 0.
        QCOMPARE(DateTimeToDays(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
        // 36526 whole days plus 18 hours gives 0.75.
        QCOMPARE(DateTimeToDays(QDateTime(QDate(2000, 1, 1), QTime(18, 0))), 36526.75);
    }
};

// Qt Test's entry point without a GUI application.
QTEST_GUILESS_MAIN(TestSiteManager)
#include "tst_sitemanager.moc"
