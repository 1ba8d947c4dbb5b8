// What the window and tarnel-cli share: the options reaching the browsing session, and the
// sites' statistics counted from the session's log-ins and the queue's workers.
#include "sessionoptions.h"
#include "sitestatistics.h"
#include "tftpmainthread.h"
#include "tsitemanager.h"
#include "tthreadmanager.h"

#include <QtTest/QTest>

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
};

QTEST_GUILESS_MAIN(TstWorkspace)
#include "tst_workspace.moc"
