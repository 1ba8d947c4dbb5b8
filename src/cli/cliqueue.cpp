/*
 * Runs a batch of transfers through the workspace's thread manager inside a local event loop, and
 * turns the manager's signals into log lines, per-file events and a summary with an exit code.
 * RunQueue applies the run's settings through Configure, connects the signals, queues the items,
 * then spins the loop until the queue goes idle or an interrupt leaves nothing running. Items
 * still in the manager's queue afterwards are the failures, and their errors choose the exit code.
 * NewQueueItem builds each item from the run's connection and transfer options.
 */
#include "cliqueue.h"

#include "exitcodes.h"
#include "tinterruptwatch.h"
#include "tprogressprinter.h"
#include "tthreadmanager.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QHash>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>

#include <unistd.h>

namespace {

// Loads the run's options, then lets a site's own transfer settings replace only values the
// command line left unset; for example, with no --retries (-1) and SiteTries 3, DefaultTries
// becomes 3.
void Configure(TThreadManager &manager, TCliRun &run)
{
    const TCliTarget &t = run.Target;
    manager.UseOptions(run.Options());
    // A site's own transfer settings, unless the command line gave them.
    if (run.Cli.Retries < 0 && t.SiteTries >= 0)
        manager.DefaultTries = t.SiteTries;
    if (run.Cli.RetryDelay < 0 && t.SiteDelay >= 0)
        manager.DefaultDelay = t.SiteDelay;
    // A timeout of 0 also counts as unset here, as ResolveTarget only applies a command-line
    // timeout above 0.
    if (run.Cli.TimeOut <= 0 && t.SiteTimeOut >= 0)
        manager.DefaultTimeOut = t.SiteTimeOut;
    // Captures the target by reference, so each connection copies the target's proxy fields as
    // they are when it asks.
    manager.OnGetProxy = [&t](TConnection &c) {
        c.ProxyType = t.ProxyType;
        c.ProxyHost = t.ProxyHost;
        c.ProxyPort = t.ProxyPort;
        c.ProxyUser = t.ProxyUser;
        c.ProxyPassword = t.ProxyPassword;
    };
}

// Only these two states count as running for start and progress reports.
bool Running(const TItemInfo &item)
{
    return item.State == qsDownloading || item.State == qsUploading;
}

}  // namespace

TFtpInfo NewQueueItem(const TCliRun &run)
{
    TFtpInfo info;
    // Copies the connection part of the target into the item.
    static_cast<TConnection &>(info) = run.Target;
    info.NoProxy = run.Target.ProxyType == psNone;
    info.ReplaceMode = quint8(run.Options().ReplaceMode);
    info.MoveSource = run.Cli.Move;
    // Without --verify (-1) the item keeps its own Verify value.
    if (run.Cli.Verify >= 0)
        info.Verify = run.Cli.Verify == 1;
    return info;
}

TQueueResult RunQueue(TCliRun &run, TCliEvents &events, const std::vector<TFtpInfo> &items, bool upload)
{
    // The manager belongs to the workspace and outlives this run.
    TThreadManager &manager = run.Work->Queue();
    Configure(manager, run);
    TQueueResult result;
    TCliEvents::TSummary &sum = result.Summary;

    // The connections end with the run; the workspace's queue stays.
    QEventLoop loop;
    bool loggedIn = false;
    bool interrupted = false;
    // Every connection uses the loop as context, so all are dropped when the loop is destroyed on
    // return.
    QObject::connect(&manager, &TThreadManager::OnMessage, &loop,
                     [&](const QString &text) { run.Log.Info(text, TCliLog::TFrom::Queue); });
    QObject::connect(&manager, &TThreadManager::OnError, &loop,
                     [&](const QString &text) { run.Log.Error(text, TCliLog::TFrom::Queue); });
    manager.TraceWorkers = run.Log.Wanted();
    QObject::connect(&manager, &TThreadManager::OnWorkerTrace, &loop,
                     [&](int worker, bool command, const QString &text) { run.Log.Worker(worker, command, text); });
    QObject::connect(&manager, &TThreadManager::OnItemSkipped, &loop, [&](const TTMInfo &info) {
        ++sum.Skipped;
        events.Skipped(info.InfoFile);
    });
    QObject::connect(&manager, &TThreadManager::OnWorkerLoggedIn, &loop, [&] { loggedIn = true; });
    QObject::connect(&manager, &TThreadManager::OnQueueIdle, &loop, &QEventLoop::quit);
    // An append to any list other than the queue is counted as a finished file, and the appended
    // row is the last of that list.
    QObject::connect(&manager, &TThreadManager::RowAppended, &loop, [&](TItemListKind list) {
        if (list == TItemListKind::Queue)
            return;
        const TItemInfo &item = *manager.List(list).back();
        ++sum.Completed;
        sum.Bytes += item.BytesDone;
        events.Completed(item);
    });
    // Queued: by then the worker's item shows its running state, and it cannot have ended yet.
    QHash<qint32, qint32> startsReported;
    QObject::connect(&manager, &TThreadManager::OnWorkerStart, &loop, [&] {
        for (const auto &item : manager.Queue()) {
            // An item is reported again whenever its StartCount differs from the last one
            // reported, so a retried item shows a new start.
            if (Running(*item) && startsReported.value(item->ItemNo) != item->StartCount) {
                startsReported.insert(item->ItemNo, item->StartCount);
                events.Started(*item);
            }
        }
    }, Qt::QueuedConnection);
    QTimer progressTimer;
    QHash<qint32, qint32> percentReported;
    // Progress is polled only for JSON output; the -1 default makes the first tick report an item
    // even at 0 percent.
    if (events.Json()) {
        progressTimer.setInterval(500);
        QObject::connect(&progressTimer, &QTimer::timeout, &loop, [&] {
            for (const auto &item : manager.Queue()) {
                if (Running(*item) && percentReported.value(item->ItemNo, -1) != item->Progress) {
                    percentReported.insert(item->ItemNo, item->Progress);
                    events.Progress(*item);
                }
            }
        });
        progressTimer.start();
    }

    TInterruptWatch watch;
    QObject::connect(&watch, &TInterruptWatch::Interrupted, &loop, [&] {
        interrupted = true;
        // Aborts all items; if none is running, OnQueueIdle may not come, so the loop is left
        // here.
        manager.AbortItems(-1);
        if (manager.RunningCount() == 0)
            loop.quit();
    });

    // Logs the workers out while this run's log still hears them.
    const auto logOut = qScopeGuard([&manager] { manager.CloseIdleConnections(); });
    QElapsedTimer clock;
    clock.start();
    // Items are queued only after every signal is connected, so no early event is lost.
    for (const TFtpInfo &info : items) {
        if (upload)
            manager.QueueUpload(run.Target.SiteTag, info);
        else
            manager.QueueDownload(run.Target.SiteTag, info);
    }
    std::unique_ptr<TProgressPrinter> progress;
    if (isatty(STDERR_FILENO) && !events.Json())
        progress = std::make_unique<TProgressPrinter>(manager);
    // Without running or waiting items the loop would wait for an idle signal that may never come.
    if (manager.RunningCount() > 0 || manager.WaitingCount() > 0)
        loop.exec();
    // Clears the live progress line before failures are written to standard error.
    if (progress)
        progress->Clear();
    sum.Seconds = double(clock.elapsed()) / 1000.0;

    const TItemList &failed = manager.Queue();
    sum.Failed = qsizetype(failed.size());
    if (failed.empty() && !interrupted) {
        // With no file failed, an error recorded in the log still gives ExitFailure.
        result.ExitCode = run.Log.Failed() ? ExitFailure : ExitSuccess;
        return result;
    }
    // Starts true only when something failed, and turns false on any failure that is not local.
    bool allLocal = !failed.empty();
    bool untrusted = false;
    for (const auto &item : failed) {
        untrusted = untrusted || IsUntrustedCertificateReply(item->LastError);
        const TFtpInfo &f = item->FtpInfo;
        const QString reason = (item->LastError.isEmpty() ? QStringLiteral("not completed") : item->LastError).simplified();
        if (item->Failure != TItemFailure::Local)
            allLocal = false;
        events.Failed(*item, reason);
        Complain(run, (item->Mismatch ? QStringLiteral("failed: %1: checksum mismatch: %2") : QStringLiteral("failed: %1: %2"))
                          .arg(upload ? f.LocalFile : f.RemoteText(), reason));
    }
    if (interrupted) {
        Complain(run, QStringLiteral("interrupted; unfinished files are kept, --resume continues them"));
        result.ExitCode = ExitTransfer;
    } else {
        // Never logged in gives ExitCertificate when any error was an untrusted certificate, else
        // ExitConnection; once logged in, failures that are all local give ExitFailure and any
        // other mix gives ExitTransfer.
        result.ExitCode = !loggedIn ? (untrusted ? ExitCertificate : ExitConnection) : allLocal ? ExitFailure : ExitTransfer;
        if (!loggedIn && untrusted)
            Complain(run, QStringLiteral("--tls-trust FINGERPRINT trusts the certificate after you checked it"));
    }
    return result;
}
