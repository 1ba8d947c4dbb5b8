// What the window and tarnel-cli share: the options reaching the browsing session, the
// sites' statistics counted from the session's log-ins and the queue's workers, and the remote
// browser's listing cache over a session logged in to the scripted server.
#include "listing.h"
#include "programfolders.h"
#include "remotebrowser.h"
#include "sessionoptions.h"
#include "sessiontest.h"
#include "settingsio.h"
#include "sitestatistics.h"
#include "tftpmainthread.h"
#include "tsitemanager.h"
#include "tthreadmanager.h"
#include "truststore.h"
#include "tsettingsstore.h"
#include "ttempprofile.h"
#include "workspace.h"

#include <QtTest/QTest>

namespace {
TFakeReply Listing(const QByteArray &name)
{
    return TFakeReply::Send("150 listing\r\n", "-rw-r--r-- 1 u g 5 Jan 01 2020 " + name + "\r\n", "226 done\r\n");
}

// A browser over a session logged in to the scripted server; every listing the pane is
// given is noted as "folder:first name".
struct TBrowsing {
    TFakeFtpServer Server;
    TFtpMainThread Session{nullptr, 5};
    TRemoteBrowser Browser{Session};
    QList<QByteArray> Shown;
    qint64 Now = 1'700'000'000'000;

    // The log-in lists /home/u/ ("home"); the next listings are of the given folders and name
    // the given files, in order.
    explicit TBrowsing(const QList<QPair<QByteArray, QByteArray>> &listings)
    {
        ScriptLogIn(Server, {{"LIST", Listing("home")}});
        Server.Script("PWD", "257 \"/home/u\"\r\n");  // the log-in's second PWD, after its CWD
        for (const auto &[folder, name] : listings) {
            Server.Script("PWD", "257 \"" + folder + "\"\r\n");
            Server.Script("LIST", Listing(name));
        }
        Browser.SetClock([this] { return Now; });
        QObject::connect(&Browser, &TRemoteBrowser::ShowListing,
                         [this](const QByteArray &folder, const std::shared_ptr<const TListing> &listing) {
                             Shown << folder + ':' + (listing->Entries.empty() ? QByteArray() : listing->Entries[0].Name);
                         });
    }
    bool LogIn()
    {
        AimAt(Session, Server);
        Session.Connect();
        return QTest::qWaitFor([&] { return Session.LoggedIn() && Lists() == 1 && Idle(); }, 5000);
    }
    bool Idle() const { return !Session.Busy() && Session.QueuedCount() == 0; }
    int Lists() const { return int(Server.Commands().count("LIST")); }
    // Waits until the server was asked for `lists` listings in all and the session is idle.
    bool Listed(int lists)
    {
        return QTest::qWaitFor([&] { return Lists() == lists && Idle(); }, 5000);
    }
};
}  // namespace

class TstWorkspace : public QObject {
    Q_OBJECT

private slots:
    // A site's own limits or the options', as ConnectLimits chose them, and the options'
    // LIST extras and keep-alive command; the connection's own settings are left alone.
    void sessionOptions()
    {
        TOptions options;
        options.ListExtraCmd = QStringLiteral("-a");
        options.UseNOOPCommand = 1;
        options.PassiveMode = 0;
        TFtpMainThread session;
        session.Settings.Passive = true;
        session.Settings.KeepAliveInterval = 40;
        UseSessionOptions(session, options, TConnectLimits{25, 3, 7});
        QCOMPARE(session.Settings.ListExtraCmd, QByteArray("-a"));
        QVERIFY(session.Settings.UseNoop);
        QCOMPARE(session.Settings.NumRetry, 3);
        QCOMPARE(session.Settings.RetryDelay, 7);
        QCOMPARE(session.WaitTimeoutMs(), 25000);
        QVERIFY(session.Settings.Passive);
        QCOMPARE(session.Settings.KeepAliveInterval, 40);
    }

    void statisticsFromSessionAndQueue()
    {
        TSiteManager sites{QString()};
        auto site = std::make_unique<TFtpSiteInfo>();
        site->Tag.Name = QStringLiteral("Work");
        sites.AddSite(std::move(site));
        sites.RenumberSites();
        TThreadManager queue;
        TSiteStatistics statistics(sites);
        statistics.Watch(queue);

        statistics.Connecting(QStringLiteral("Work"));
        statistics.Connected(QStringLiteral("Work"));
        statistics.Disconnected(QStringLiteral("Work"), 30);
        statistics.Connecting(QString());  // an address that is no site

        TTMInfo info;
        info.SiteTag = sites.GetSite(0).Tag;
        info.InfoFlags = ItemFlag(ikUpload);
        emit queue.OnWorkerStart(info);
        emit queue.OnWorkerLoggedIn(info);
        info.InfoBytes = 4096;
        emit queue.OnTransferDone(info);
        emit queue.OnWorkerEnd(info);

        const TFtpSiteInfo counted = sites.GetSite(0);
        QCOMPARE(counted.ConnectTries, 2);
        QCOMPARE(counted.Connects, 2);
        QCOMPARE(counted.ConnectSeconds, 30.0);
        QVERIFY(counted.LastConnect > 0);
        QCOMPARE(counted.UpFiles, 1);
        QCOMPARE(counted.UpBytes, 4096);
        QCOMPARE(counted.DownFiles, 0);
        QCOMPARE(counted.UpActive, 0);
    }

    // The profile's stored options and accepted certificates reach the session and the queue;
    // the session's site bounds its log-in with its own limits, and the log-ins of the session
    // and of the queue's workers are counted for that site.
    void workspaceParts()
    {
        TTempProfile profile;
        StartProgramFolders();
        const QString fingerprint = QStringList(32, QStringLiteral("AB")).join(u':');
        QVERIFY(TTrustStore(TrustStoreFileName()).Accept(QStringLiteral("h"), 21, fingerprint));
        {
            TSettingsStore store;
            TOptions stored = DefaultOptions();
            stored.ConnTimeout = 33;
            stored.TransTimeout = 44;
            stored.ASCIIType = QStringLiteral(".txt.htm");
            SaveOptions(store, stored);
            store.Sync();
        }
        TSiteManager sites{QString()};
        auto site = std::make_unique<TFtpSiteInfo>();
        site->Tag.Name = QStringLiteral("Work");
        site->UseOwnConn = 1;
        site->ConnTimeout = 12;
        site->ConnRetries = 4;
        site->ConnDelay = 2;
        sites.AddSite(std::move(site));
        sites.RenumberSites();

        TWorkspace w(sites);
        QCOMPARE(w.Options().ConnTimeout, 33);
        QCOMPARE(w.Options().ASCIIType, QStringLiteral("txt;htm"));
        w.ApplyOptions();
        QCOMPARE(w.Session().WaitTimeoutMs(), 33000);
        QCOMPARE(w.Queue().DefaultTimeOut, 44);

        QCOMPARE(w.Trust()->Check(QStringLiteral("h"), 21, fingerprint), TTrustStore::tvTrusted);
        QCOMPARE(w.Session().TrustStore, w.Trust());
        QCOMPARE(w.Queue().TrustStore, w.Trust());
        QCOMPARE(w.Queue().Sites, &sites);

        w.SetSessionSite(sites.GetSite(0).Tag);
        QCOMPARE(w.Session().WaitTimeoutMs(), 12000);
        QCOMPARE(w.Session().Settings.NumRetry, 4);
        QCOMPARE(w.Session().Settings.RetryDelay, 2);
        emit w.Session().OnConnecting(&w.Session());
        emit w.Session().OnConnected(&w.Session());
        TTMInfo info;
        info.SiteTag = sites.GetSite(0).Tag;
        emit w.Queue().OnWorkerLoggedIn(info);
        QCOMPARE(sites.GetSite(0).ConnectTries, 1);
        QCOMPARE(sites.GetSite(0).Connects, 2);
    }

    // A fresh kept listing is shown without asking the server; a stale one, a reload and a
    // listing asked for by an operation are fetched; a listing the session brings by itself
    // of a fresh kept folder leaves the kept one shown.
    void browserCache()
    {
        using O = TRemoteBrowser::TOpened;
        TBrowsing b({{"/a", "a1"}, {"/a", "a2"}, {"/a", "a3"}, {"/b", "b1"}, {"/a", "ax"}, {"/a", "a5"}});
        QCOMPARE(b.Browser.Open("/a"), O::Nothing);  // not logged in
        b.Browser.SetCache(true, 60);
        QVERIFY(b.LogIn());
        QCOMPARE(b.Shown, QList<QByteArray>{"/home/u/:home"});

        QCOMPARE(b.Browser.Open("/a"), O::Asked);
        QVERIFY(b.Listed(2));
        QCOMPARE(b.Shown.last(), QByteArray("/a/:a1"));
        b.Now += 59'000;
        QCOMPARE(b.Browser.Open("/home/u"), O::FromCache);
        QCOMPARE(b.Shown.last(), QByteArray("/home/u/:home"));
        QCOMPARE(b.Session.CurrentDir(), QByteArray("/home/u/"));
        QCOMPARE(b.Browser.Open("/home/u/"), O::Nothing);  // shown already
        QCOMPARE(b.Browser.Open("/a/"), O::FromCache);

        b.Now += 2'000;  // both kept for 61 seconds now
        QVERIFY(!b.Browser.IsCached("/home/u/"));
        QVERIFY(!b.Browser.IsCached("/a/"));
        b.Browser.Reload();
        QVERIFY(b.Listed(3));
        QCOMPARE(b.Shown.last(), QByteArray("/a/:a2"));
        b.Session.ChangeDir("/a/", true);  // as a click in the folder tree does
        QVERIFY(b.Listed(4));
        QCOMPARE(b.Shown.size(), 5);  // the kept /a/ is shown already
        QCOMPARE(b.Browser.Open("/b"), O::Asked);
        QVERIFY(b.Listed(5));
        b.Session.ChangeDir("/a/", true);
        QVERIFY(b.Listed(6));
        QCOMPARE(b.Shown.last(), QByteArray("/a/:a2"));  // the kept listing wins over "ax"
        b.Browser.ReloadNext();  // as after a rename
        b.Session.ChangeDir("/a/", true);
        QVERIFY(b.Listed(7));
        QCOMPARE(b.Shown.last(), QByteArray("/a/:a5"));
        QCOMPARE(b.Shown.size(), 8);

        b.Browser.Clear();
        QCOMPARE(b.Browser.Folder(), QByteArray());
        QVERIFY(!b.Browser.IsCached("/a/"));
    }

    void browserCacheOff_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("lifetime");
        QTest::newRow("switched off") << false << 60;
        QTest::newRow("lifetime 0") << true << 0;
    }
    void browserCacheOff()
    {
        QFETCH(bool, enabled);
        QFETCH(int, lifetime);
        TBrowsing b({{"/a", "a1"}, {"/home/u", "home2"}});
        b.Browser.SetCache(enabled, lifetime);
        QVERIFY(!b.Browser.CacheEnabled());
        QVERIFY(b.LogIn());
        QCOMPARE(b.Browser.Open("/a"), TRemoteBrowser::TOpened::Asked);
        QVERIFY(b.Listed(2));
        QCOMPARE(b.Browser.Open("/home/u"), TRemoteBrowser::TOpened::Asked);
        QVERIFY(b.Listed(3));
        QCOMPARE(b.Shown, (QList<QByteArray>{"/home/u/:home", "/a/:a1", "/home/u/:home2"}));
    }
};

QTEST_GUILESS_MAIN(TstWorkspace)
#include "tst_workspace.moc"
