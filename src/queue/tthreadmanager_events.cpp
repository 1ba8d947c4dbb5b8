// The thread manager's worker events, outcomes, retries and move bookkeeping.
#include "tthreadmanager.h"

#include "daycount.h"
#include "helpers.h"
#include "remotepath.h"
#include "settingsrecords.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

// An event of a worker that no longer carries the item (a newer attempt runs) is stale.
static bool Stale(const TItemInfo *item, QObject *sender)
{
    return item->Worker && sender && item->Worker != sender;
}

void TThreadManager::WorkerLoggedIn(qint32 itemNo)
{
    if (m_shuttingDown)
        return;
    TItemInfo *item = FindItem(itemNo);
    if (!item || Stale(item, sender()))
        return;
    emit OnWorkerLoggedIn(MakeInfo(item, 0));
}

void TThreadManager::WorkerResult(const TWorkerReport &report)
{
    if (m_shuttingDown)
        return;
    TItemInfo *item = FindItem(report.ItemNo);
    if (item && !Stale(item, sender())) {
        item->LastError = report.LastError;
        item->Failure = report.Failure;
        item->Permanent = report.Permanent;
        item->Verified = report.Verified;
        item->Mismatch = report.Mismatch;
        item->BytesDone = report.BytesDone;
        item->Seconds += report.ElapsedSeconds;
        if (report.RemoteDate > 0)
            item->FtpInfo.RemoteDate = report.RemoteDate;
        if (report.Outcome == woUploaded && item->FtpInfo.SetRemoteDate && !report.DateKept && report.RemoteDate > 0)
            RememberUploadedDates(*item, report.RemoteDate);
        const TTMInfo info = MakeInfo(item, item->BytesDone);
        HandleOutcome(item, report.Outcome);
        emit OnWorkerEnd(info);
    }
    WorkerFinished(report.ItemNo);
}

void TThreadManager::WorkerFinished(qint32 itemNo)
{
    if (m_shuttingDown)
        return;
    TItemInfo *item = FindItem(itemNo);
    if (item && Stale(item, sender()))
        item = nullptr;
    if (item && item->State == qsRetryWait) {
        SetStatus(item, TItemStatus::RetryWaiting);
        m_retry.push_back(item);  // keeps its slot while it waits
        return;
    }
    if (!m_pendingCompletions.empty()) {
        const TTMInfo info = m_pendingCompletions.front();
        m_pendingCompletions.pop_front();
        emit OnAfterEnd(info);
    }
    --m_runningCount;
    StatusChanged();
    // A worker given no next item ends, and its end posts the dispatch message: by then its
    // kept connection is in the pool.
    ContinueWorker(qobject_cast<TThreadItem *>(sender()));
}

void TThreadManager::WorkerClosed(qint32 itemNo, TThreadItem *)
{
    if (m_shuttingDown)
        return;
    TItemInfo *item = FindItem(itemNo);
    if (!item || item->State != qsRemoving)
        return;
    emit OnWorkerEnd(MakeInfo(item, item->BytesDone));
}

void TThreadManager::WorkerRemoteSize(qint32 itemNo, qint64 size)
{
    TItemInfo *item = m_shuttingDown ? nullptr : FindItem(itemNo);
    if (!item || Stale(item, sender()))
        return;
    item->FtpInfo.RemoteSize = size;
    const int row = RowOf(item);
    emit ItemChanged(TItemListKind::Queue, row, TItemField::Size);
}

void TThreadManager::ShowProgress(qint32 itemNo, qint64 position, qint64 bytesDone)
{
    TItemInfo *item = m_shuttingDown ? nullptr : FindItem(itemNo);
    if (!item || Stale(item, qobject_cast<TThreadItem *>(sender())))
        return;
    const quint32 now = TickSource();
    if (item->SpeedStartTick == 0) {
        item->SpeedStartTick = now ? now : 1;
        item->SpeedSecond = 0;
    }
    const int row = RowOf(item);
    const TFtpInfo &f = item->FtpInfo;
    const qint64 size = f.IsUpload ? f.LocalSize : f.RemoteSize;
    const qint32 percent = size > 0 ? qint32(position * 100 / size) : 0;
    if (percent != item->Progress) {
        item->Progress = percent;
        emit ItemChanged(TItemListKind::Queue, row, TItemField::Progress);
    }
    const qint64 elapsed = qint64(quint32(now - item->SpeedStartTick) / 1000);
    if (elapsed != item->SpeedSecond) {
        double speed = elapsed == 0 ? 0.0 : double(bytesDone) / double(elapsed);
        const int limit = f.IsUpload ? m_uploadLimit : m_downloadLimit;
        if (limit != -1 && speed > 1.2 * limit)
            speed = 1.2 * limit;
        item->Speed = speed;
        item->SpeedSecond = elapsed;
        emit ItemChanged(TItemListKind::Queue, row, TItemField::Speed);
    }
}

// The local place of a found remote path: below the search's local folder at the path's
// place relative to the remote base. A path that would lead elsewhere gives ok = false.
QString TThreadManager::LocalPathFor(const TItemInfo &search, const QByteArray &remotePath, bool *ok) const
{
    const QByteArray &base = search.FtpInfo.RemoteBase;
    *ok = remotePath.startsWith(base);
    const QList<QByteArray> parts = remotePath.mid(base.size()).split('/');
    QString path = IncludeTrailingChar(search.FtpInfo.LocalFile, QLatin1Char('/'));
    bool first = true;
    for (const QByteArray &part : parts) {
        if (part.isEmpty())
            continue;
        if (!SafeName(part))
            *ok = false;
        if (!first)
            path += QLatin1Char('/');
        path += search.FtpInfo.Names().LocalName(part);
        first = false;
    }
    if (remotePath.endsWith('/') && !first)
        path += QLatin1Char('/');
    return path;
}

void TThreadManager::WorkerFolderFound(qint32 itemNo, const QByteArray &path)
{
    TItemInfo *item = m_shuttingDown ? nullptr : FindItem(itemNo);
    if (!item || Stale(item, sender()))
        return;
    if (HasItemFlag(item->ItemFlags, ikMove))
        AddMove(m_remoteMoves, path, true, false);
    bool ok = false;
    const QString local = LocalPathFor(*item, path, &ok);
    if (ok)
        QDir().mkpath(local);
}

// A file a search found is queued at once, so what a search found is kept if it fails later.
void TThreadManager::WorkerFileFound(qint32 itemNo, const QByteArray &path, qint64 size)
{
    TItemInfo *item = m_shuttingDown ? nullptr : FindItem(itemNo);
    if (!item || Stale(item, sender()))
        return;
    bool ok = false;
    const QString local = LocalPathFor(*item, path, &ok);
    if (!ok)
        return;
    TFtpInfo found = item->FtpInfo;
    found.IsDir = false;
    found.RemoteFile = path;
    found.RemoteSize = size;
    found.SizeListed = true;
    found.LocalFile = local;
    found.LocalSize = 0;
    QueueDownload(item->SiteTag, found);
}

void TThreadManager::WorkerNameSkipped(qint32 itemNo, const QByteArray &path, const QString &reason)
{
    TItemInfo *item = m_shuttingDown ? nullptr : FindItem(itemNo);
    if (!item || Stale(item, sender()))
        return;
    TTMInfo info = MakeInfo(item);
    info.InfoFile = QStringLiteral("%1: %2").arg(item->FtpInfo.Names().Decode(path), reason);
    info.InfoResult = woSkipped;
    emit OnMessage(QStringLiteral("已跳过 %1").arg(info.InfoFile));
    emit OnItemSkipped(info);
}

// A folder a search could not list becomes a failed search item of its own (same local
// base), which the queue commands can restart.
void TThreadManager::WorkerFolderFailed(qint32 itemNo, const QByteArray &path, const QString &reason)
{
    TItemInfo *item = m_shuttingDown ? nullptr : FindItem(itemNo);
    if (!item || Stale(item, sender()))
        return;
    auto failed = std::make_unique<TItemInfo>();
    failed->SiteTag = item->SiteTag;
    failed->FtpInfo = item->FtpInfo;
    failed->FtpInfo.RemoteFile = path;
    failed->ItemFlags = item->ItemFlags;
    failed->ItemNo = m_itemCounter++;
    failed->State = qsError;
    failed->Tries = failed->StartCount = 1;
    failed->MaxTries = item->MaxTries;
    failed->RetryWait = item->RetryWait;
    failed->TimeOut = item->TimeOut;
    failed->LastError = reason;
    failed->Failure = TItemFailure::Remote;
    failed->Permanent = true;
    TItemInfo *raw = Append(std::move(failed));
    SetStatus(raw, TItemStatus::Failed);
    emit OnItemError(MakeInfo(raw));
    emit OnError(QStringLiteral("无法搜索 %1 在 %2 中").arg(raw->FtpInfo.Names().Decode(path), raw->FtpInfo.Host));
}

// The remote date becomes the file's modification time, the access time is now (a birth
// time cannot be set here). One call: a worker waits for this in its end hand-over.
void TThreadManager::SetLocalDates(const TItemInfo *item)
{
    if (!KeepsDates() || item->FtpInfo.RemoteDate <= 0)
        return;
    const qint64 ms = DaysToDateTime(item->FtpInfo.RemoteDate).toMSecsSinceEpoch();
    const qint64 seconds = FloorDiv(ms, 1000);
    const timespec times[2] = {{0, UTIME_NOW}, {time_t(seconds), long((ms - seconds * 1000) * 1000000)}};
    ::utimensat(AT_FDCWD, QFile::encodeName(item->FtpInfo.LocalFile).constData(), times, 0);
}

void TThreadManager::RememberUploadedDates(const TItemInfo &item, double remoteDate)
{
    const TFtpInfo &f = item.FtpInfo;
    const QFileInfo local(f.LocalFile);
    TUploadedDates dates{f.Host, f.Port, f.UserName, f.RemoteFile, local.size(), DateTimeToDays(local.lastModified()), remoteDate};
    const auto same = std::find_if(m_uploadedDates.begin(), m_uploadedDates.end(), [&](const TUploadedDates &d) {
        return d.RemoteFile == dates.RemoteFile && d.Host == dates.Host && d.Port == dates.Port && d.UserName == dates.UserName;
    });
    if (same != m_uploadedDates.end())
        *same = dates;
    else
        m_uploadedDates.push_back(dates);
}

void TThreadManager::HandleOutcome(TItemInfo *item, qint32 outcome)
{
    item->Worker = nullptr;
    const TFtpInfo &f = item->FtpInfo;
    switch (outcome) {
    case woDownloaded:
    case woUploaded: {
        const bool up = outcome == woUploaded;
        std::unique_ptr<TItemInfo> done = TakeFromQueue(item);
        if (!done)
            return;
        TItemList &list = up ? m_uploaded : m_downloaded;
        const TItemListKind kind = up ? TItemListKind::Uploaded : TItemListKind::Downloaded;
        item->State = up ? qsUploaded : qsDownloaded;
        item->Status = TItemStatus::Done;
        item->Progress = 100;
        emit RowAppending(kind, int(list.size()));
        list.push_back(std::move(done));
        emit RowAppended(kind);
        const QString checked = item->Verified.isEmpty() ? QString() : QStringLiteral(" (已校验 %1)").arg(item->Verified);
        if (up)
            emit OnMessage(QStringLiteral("已完成向 %1 中上传 %2").arg(f.Host, f.RemoteText()) + checked);
        else
            emit OnMessage(QStringLiteral("已完成从 %1 中下载 %2").arg(f.Host, f.RemoteText()) + checked);
        TTMInfo info = MakeInfo(item, item->BytesDone);
        info.InfoFile = up ? f.LocalFile : f.RemoteText();
        info.InfoResult = outcome;
        if (f.MoveSource)
            info.InfoFlags |= ItemFlag(ikMove);
        m_pendingCompletions.push_back(info);
        if (f.MoveSource) {
            if (up)
                MoveDone(true, QFile::encodeName(f.LocalFile));
            else
                MoveDone(false, f.RemoteFile);
        }
        if (up) {
            emit OnUploadDone(2, f.LocalFile);
        } else {
            SetLocalDates(item);
            emit OnDownloadDone(1, f.LocalFile);
        }
        emit OnTransferDone(info);
        return;
    }
    case woSearched: {
        const QString text = QStringLiteral("搜索 %1 在 %2 中已完成").arg(f.RemoteText(), f.Host);
        std::unique_ptr<TItemInfo> gone = TakeFromQueue(item);
        if (gone)
            gone->State = qsSearched;
        emit OnMessage(text);
        if (HasItemFlag(item->ItemFlags, ikMove))
            MoveSearchDone();
        return;
    }
    case woSkipped: {
        const QString text = f.IsUpload
                                 ? QStringLiteral("已跳过向 %1 中上传 %2").arg(f.Host, f.RemoteText())
                                 : QStringLiteral("已跳过下载 %1").arg(f.LocalFile);
        TTMInfo info = MakeInfo(item);
        info.InfoFile = f.IsUpload ? f.LocalFile : f.RemoteText();
        info.InfoResult = outcome;
        TakeFromQueue(item);
        emit OnMessage(text);
        emit OnItemSkipped(info);
        return;
    }
    case woIncomplete:
        if (item->State == qsRemoving) {
            emit OnError(f.IsUpload ? QStringLiteral("向 %1 中上传 %2 失败。(操作超时或被中断)").arg(f.Host, f.RemoteText())
                                    : QStringLiteral("从 %1 中下载 %2 失败。(操作超时或被中断)").arg(f.Host, f.RemoteText()));
            if (!f.IsUpload)
                SetLocalDates(item);
            return;
        }
        // Neither paused nor removed: a transfer that did not end with 226 failed, and the
        // item must stay restartable, so it takes the failure path.
        break;
    default:
        break;
    }
    // A paused item's worker ends with whatever the abort made of its transfer (incomplete, or
    // failed): the item stays paused, to be resumed, and nothing failed.
    if (item->State == qsStopped) {
        SetStatus(item, TItemStatus::Paused);
        if (!f.IsUpload && !f.IsDir)
            SetLocalDates(item);
        return;
    }
    const qint32 old = item->State;
    item->State = qsError;
    const bool interrupted = old == qsStopped || old == qsRemoving;
    SetStatus(item, interrupted ? TItemStatus::Interrupted : TItemStatus::Failed);
    emit OnItemError(MakeInfo(item));
    if (f.IsUpload)
        emit OnError(QStringLiteral("向 %1 中上传 %2 失败").arg(f.Host, f.RemoteText()));
    else if (f.IsDir)
        emit OnError(QStringLiteral("无法搜索 %1 在 %2 中").arg(f.RemoteText(), f.Host));
    else
        emit OnError(QStringLiteral("从 %1 中下载 %2 失败").arg(f.Host, f.RemoteText()));
    // The algorithm and both digests belong in the log, not only in the queue's status column.
    if (item->Mismatch)
        emit OnError(item->LastError);
    if (!interrupted && !item->Permanent && (item->MaxTries == 0 || item->MaxTries >= item->Tries + 1))
        item->State = qsRetryWait;
}

// ---- Retries ----

void TThreadManager::RetryTick()
{
    m_pool->CloseIdle(IdleConnectionMs);
    const std::list<TItemInfo *> items = m_retry;
    for (TItemInfo *item : items) {
        --item->RetryWait;
        SetStatus(item, TItemStatus::RetryCountdown);
        if (item->RetryWait > 0)
            continue;
        m_retry.remove(item);
        DispatchItem(item, true);
    }
}

// Between its outcome and its end a failed item is in state 11 but its worker still holds
// the slot, which the end then frees; only an item already counting down gives its slot back.
void TThreadManager::LeaveRetry(TItemInfo *item)
{
    if (m_retry.remove(item) == 0)
        return;
    --m_runningCount;
    StatusChanged();
}

bool TThreadManager::Searching() const
{
    return std::any_of(m_queue.begin(), m_queue.end(), [](const auto &item) { return item->State == qsSearching; });
}

void TThreadManager::LeaveWaiting(TItemInfo *item) { m_waiting.remove(item); }

// ---- Move bookkeeping ----

namespace {

TMoveItem *FindMove(const std::vector<std::unique_ptr<TMoveItem>> &list, const QByteArray &name)
{
    for (const auto &entry : list) {
        if (entry->MoveName == name)
            return entry.get();
        if (TMoveItem *inner = FindMove(entry->MoveChildren, name))
            return inner;
    }
    return nullptr;
}

}  // namespace

void TThreadManager::AddMove(TMoveList &tree, const QByteArray &name, bool folder, bool local)
{
    // A search that is tried again reports its folders again.
    if (FindMove(tree, name))
        return;
    auto entry = std::make_unique<TMoveItem>();
    entry->MoveName = name;
    entry->MoveIsFolder = folder;
    entry->MoveIsLocal = local;
    const QByteArray trimmed = folder && name.endsWith('/') ? name.left(name.size() - 1) : name;
    const qsizetype sep = trimmed.lastIndexOf('/');
    TMoveItem *parent = sep >= 0 ? FindMove(tree, trimmed.left(sep + 1)) : nullptr;
    if (parent && parent->MoveIsFolder) {
        entry->MoveParent = parent;
        parent->MoveChildren.push_back(std::move(entry));
    } else {
        tree.push_back(std::move(entry));
    }
}

void TThreadManager::MoveDone(bool local, const QByteArray &donePath, bool nested)
{
    TMoveList &tree = local ? m_localMoves : m_remoteMoves;
    if (tree.empty())
        return;
    const QByteArray path = donePath;  // may be the name of an entry removed below
    TMoveItem *entry = FindMove(tree, path);
    if (entry) {
        const bool folder = entry->MoveIsFolder;
        if (TMoveItem *parent = entry->MoveParent) {
            auto &kids = parent->MoveChildren;
            kids.erase(std::find_if(kids.begin(), kids.end(), [&](const auto &k) { return k.get() == entry; }));
            if (folder)
                emit OnMoveFolderDone(path);
            // A search may still find more below a remote folder whose known files are all moved.
            if (kids.empty() && (local || !Searching()))
                MoveDone(local, parent->MoveName, true);
        } else {
            tree.erase(std::find_if(tree.begin(), tree.end(), [&](const auto &k) { return k.get() == entry; }));
            if (local)
                QFile::remove(QFile::decodeName(path));
            else if (folder)
                emit OnMoveFolderDone(path);
        }
    }
    // Files are moved while their search still runs; the folders are done only after it.
    if (!nested && tree.empty() && (local || !Searching()))
        emit OnMoveListEmpty(local ? 2 : 1);
}

// Once no search runs any more, every remote folder of a move that has nothing left to
// wait for is done: those the searches found empty and those whose files all arrived meanwhile.
void TThreadManager::MoveSearchDone()
{
    if (Searching())
        return;
    QList<QByteArray> done;
    const std::function<void(const TMoveList &)> collect = [&](const TMoveList &list) {
        for (const auto &entry : list) {
            if (entry->MoveIsFolder && entry->MoveChildren.empty())
                done << entry->MoveName;
            collect(entry->MoveChildren);
        }
    };
    collect(m_remoteMoves);
    for (const QByteArray &name : done)
        MoveDone(false, name, true);
    if (m_remoteMoves.empty())
        emit OnMoveListEmpty(1);
}
