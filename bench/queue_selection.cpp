// Selecting 10,000 rows of the remote pane and pressing a transfer command: the time from the
// command until every row is an item of the queue, with the window connected to pyftpdlib on
// 127.0.0.1, and the longest main-thread stall meanwhile. Once queued only ("添加到队列"),
// once started ("下载", four workers begin at once).
#include "ftpurl.h"
#include "programfolders.h"
#include "tfilelistview.h"
#include "tfrmmain.h"
#include "tpyftpdserver.h"
#include "tsitemanager.h"
#include "tsoundplayer.h"
#include "ttempprofile.h"
#include "tthreadmanager.h"
#include "tvirtualfilelistview.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <cstdio>

namespace {
constexpr int kFiles = 10000;

struct TRun {
    double Seconds = 0;
    double MaxStallMs = 0;
};

TRun Press(TfrmMain &w, const char *action)
{
    TRun run;
    QElapsedTimer tick;
    QTimer stall;
    stall.setTimerType(Qt::PreciseTimer);
    stall.setInterval(1);
    QObject::connect(&stall, &QTimer::timeout, [&] {
        run.MaxStallMs = std::max(run.MaxStallMs, double(tick.nsecsElapsed()) / 1e6 - 1.0);
        tick.restart();
    });
    stall.start();
    tick.start();
    QElapsedTimer clock;
    clock.start();
    w.findChild<QAction *>(QLatin1String(action))->trigger();
    // A figure for a selection that never reached the queue whole would be no figure.
    if (!QTest::qWaitFor(
            [&] { return w.Manager()->Queue().size() + w.Manager()->Downloaded().size() >= size_t(kFiles); }, 60000))
        qFatal("the selection did not reach the queue within a minute");
    run.Seconds = double(clock.nsecsElapsed()) / 1e9;
    stall.stop();
    return run;
}
}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TTempProfile profile;
    StartProgramFolders();
    TSiteManager sites;
    TRecordingSoundPlayer sounds;
    TPyFtpdServer srv;
    if (!srv.IsRunning()) {
        std::fprintf(stderr, "pyftpdlib: %s\n", qPrintable(srv.ErrorText()));
        return 1;
    }
    const QString folder = srv.Home() + QStringLiteral("/many");
    QDir().mkpath(folder);
    for (int i = 0; i < kFiles; ++i) {
        QFile f(folder + QStringLiteral("/file_%1.dat").arg(i, 5, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
    }
    QTemporaryDir local;

    TfrmMain w(sites, sounds);
    w.show();
    TSessionSettings c;
    ParseFtpUrl(QStringLiteral("ftp://tester:secret@127.0.0.1:%1/many").arg(srv.Port()), QString(), c);
    c.Passive = true;
    w.PostConnect(c);
    auto *remote = w.findChild<TVirtualFileListView *>(QStringLiteral("lvRemote"));
    if (!QTest::qWaitFor([&] { return remote->RowCount() > kFiles; }, 60000)) {
        std::fprintf(stderr, "the listing did not arrive\n");
        return 1;
    }
    w.findChild<TFileListView *>(QStringLiteral("lvLocal"))->SetPath(local.path() + u'/');
    remote->selectAll();

    const TRun queued = Press(w, "acRemoteAddQueue");
    std::printf("add to queue  %d rows queued in %.3f s, longest stall %.1f ms\n", kFiles, queued.Seconds,
                queued.MaxStallMs);
    w.Manager()->RemoveItems(-1);
    const TRun started = Press(w, "acRemoteDownload");
    std::printf("download      %d rows queued in %.3f s, longest stall %.1f ms\n", kFiles, started.Seconds,
                started.MaxStallMs);
    w.Manager()->RemoveItems(-1);
    return 0;
}
