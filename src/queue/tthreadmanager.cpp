/*
 * Keeps the queue of uploads, downloads and folder searches and runs them on worker threads, at
 * most MaxThread at a time. Add builds an item from its site's transfer settings and skips it when
 * the same transfer is already queued. It then appends the item with row signals around the
 * change, and may dispatch it at once. DispatchItem either parks the item in m_waiting or takes a
 * slot in m_runningCount, sets up a new or continuing worker and starts it. A worker reports back
 * through queued signals plus one blocking Result hand-over, whose handling frees the slot.
 * PostDispatch, DispatchNext and StartNextWaiting then pull waiting items through queued calls,
 * and OnQueueIdle is emitted once nothing runs.
 */
#include "tthreadmanager.h"

#include "helpers.h"
#include "settingsrecords.h"
#include "tsitemanager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// Two items are the same transfer when these fields match, host and paths in any letter case.
QByteArray DuplicateKey(const TFtpInfo &f, bool upload)
{
    // The NUL between fields keeps user "ab" with password "c" apart from user "a" with password
    // "bc". RemoteFile is a byte array, so toLower folds only its ASCII letters.
    const QByteArray sep(1, '\0');
    return QByteArray(upload ? "u" : "d") + sep + f.Port.toUtf8() + sep + f.UserName.toUtf8() + sep +
           f.Password.toUtf8() + sep + f.Host.toCaseFolded().toUtf8() + sep + f.LocalFile.toCaseFolded().toUtf8() +
           sep + f.RemoteFile.toLower();
}

}  // namespace

TThreadManager::TThreadManager(QObject *parent, int retryTickMs)
    : QObject(parent)
{
    // Queued and blocking connections carry these types across threads, so they must be registered
    // first.
    qRegisterMetaType<TTMInfo>();
    qRegisterMetaType<TWorkerReport>();
    m_clock.start();
    // The elapsed milliseconds are cut to 32 bits. ShowProgress subtracts ticks as unsigned
    // values, so a wrap still gives the right difference.
    TickSource = [this] { return quint32(m_clock.elapsed()); };
    m_retryTimer.setInterval(retryTickMs);
    connect(&m_retryTimer, &QTimer::timeout, this, &TThreadManager::RetryTick);
    // The timer runs for the manager's whole life. Each tick also closes pooled connections left
    // idle longer than IdleConnectionMs.
    m_retryTimer.start();
}

TThreadManager::~TThreadManager()
{
    m_remoteMoves.clear();
    m_localMoves.clear();
    ShutDownWorkers();
    // Runs after every worker is deleted, so it closes whatever connections they left in the pool.
    m_pool->CloseIdle(0);
}

// Abort, unblock, quit, wait while handling events, delete. A worker may sit in a blocking
// hand-over to this thread, so the wait must keep delivering events; the handlers ignore
// them from here on.
void TThreadManager::ShutDownWorkers()
{
    // From here on every worker handler returns at once, and WorkerGone leaves the delete to the
    // loop below.
    m_shuttingDown = true;
    m_retryTimer.stop();
    for (TThreadItem *worker : m_workers) {
        worker->requestInterruption();
        worker->AbortTransfer();  // also wakes a worker waiting for a connection
    }
    for (TThreadItem *worker : m_workers) {
        // processEvents also delivers the queued finished signal. WorkerGone then returns early,
        // so the delete below is the only one.
        while (!worker->wait(QDeadlineTimer(5)))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        delete worker;
    }
    m_workers.clear();
}

// ---- Adding ----

// An index, not a walk through the queue: queuing thousands of files at once stays linear.
bool TThreadManager::FindDuplicate(const TFtpInfo &info, bool upload) const
{
    // A key that is not indexed reads as 0, meaning no duplicate.
    return m_queuedKeys.value(DuplicateKey(info, upload)) > 0;
}

// Keeps a count rather than a set, because LoadQueue and WorkerFolderFailed append without a
// duplicate check. With two loaded items sharing a key the count is 2, and taking one out leaves
// 1, so the key still blocks a third. A count at 0 or below drops the key.
void TThreadManager::IndexItem(const TItemInfo &item, int change)
{
    const QByteArray key = DuplicateKey(item.FtpInfo, item.FtpInfo.IsUpload);
    const int count = m_queuedKeys.value(key) + change;
    if (count > 0)
        m_queuedKeys.insert(key, count);
    else
        m_queuedKeys.remove(key);
}

// RowAppending gets the new row, which is the size before the push. The returned pointer stays
// valid while m_queue owns the item, even when the vector reallocates.
TItemInfo *TThreadManager::Append(std::unique_ptr<TItemInfo> item)
{
    TItemInfo *raw = item.get();
    IndexItem(*raw, +1);
    emit RowAppending(TItemListKind::Queue, int(m_queue.size()));
    m_queue.push_back(std::move(item));
    emit RowAppended(TItemListKind::Queue);
    emit OnCountChange(int(m_queue.size()));
    return raw;
}

void TThreadManager::Add(const TSiteTag &tag, const TFtpInfo &info, bool upload, bool dispatch)
{
    // A duplicate is dropped without any signal.
    if (FindDuplicate(info, upload))
        return;
    auto item = std::make_unique<TItemInfo>();
    item->SiteTag = tag;
    item->FtpInfo = info;
    item->FtpInfo.IsUpload = upload;
    item->ItemFlags = ItemFlag(upload ? ikUpload : ikDownload);
    if (info.MoveSource)
        item->ItemFlags |= ItemFlag(ikMove);
    // ItemNo is unique within this manager. Workers and their events find items only by it.
    item->ItemNo = m_itemCounter++;
    const TTransferSettings s = TransferSettings(tag.Name);
    item->MaxTries = s.MaxTries;
    item->RetryWait = s.RetryWait;
    item->TimeOut = s.TimeOut;
    TItemInfo *raw = Append(std::move(item));
    // An upload records its local file in the local move tree, and a file download its remote
    // file. A folder download records its folders later, as WorkerFolderFound reports them.
    if (HasItemFlag(raw->ItemFlags, ikMove)) {
        if (upload)
            AddMove(m_localMoves, QFile::encodeName(info.LocalFile), false, true);
        else if (!info.IsDir)
            AddMove(m_remoteMoves, info.RemoteFile, false, false);
    }
    // Without dispatch the item waits in the queue until ProcessQueue or ResumeItems starts it.
    if (dispatch)
        DispatchItem(raw, false);
}

// A name that matches no site gets the defaults, even when Options is set.
TThreadManager::TTransferSettings TThreadManager::TransferSettings(const QString &siteName) const
{
    const TFtpSiteInfo *site = Sites ? Sites->FindByName(siteName, false) : nullptr;
    if (site && site->UseOwnTrans == 1)
        return {site->TransRetries, site->TransDelay, site->TransTimeout};
    if (site && Options)
        return {Options->TransRetry, Options->TransDelay, Options->TransTimeout};
    return {DefaultTries, DefaultDelay, DefaultTimeOut};
}

// Without Options, dates are kept.
bool TThreadManager::KeepsDates() const { return Options ? Options->SetDownloadedDate == 1 : true; }

bool TThreadManager::ChooseBinary(const QString &name) const
{
    QString n = name;
    n.replace(QLatin1Char('/'), QLatin1Char('\\'));
    switch (TransferType) {
    case 0: {
        const int dot = n.lastIndexOf(QLatin1Char('.'));
        const int sep = n.lastIndexOf(QLatin1Char('\\'));
        // The dot only counts after the last separator: in "pub.d\file" the dot is at 3 and the
        // separator at 5, so the extension is empty.
        const QString ext = dot > sep ? n.mid(dot) : QString();
        return !ExtInList(ext, AsciiExtensions, QLatin1Char(';'));
    }
    case 1:
        return false;
    case 2:
        return true;
    }
    // Any other TransferType means binary, unless the name is empty or ends in a separator.
    return !(n.isEmpty() || n.endsWith(QLatin1Char('\\')));
}

// ---- Dispatching ----

void TThreadManager::StatusChanged()
{
    emit OnStatusText(QStringLiteral("执行 %1，共 %2").arg(m_runningCount).arg(MaxThread));
}

void TThreadManager::SetStatus(TItemInfo *item, TItemStatus status)
{
    item->Status = status;
    // Row -1 means the item has already left the queue, so no view is told.
    const int row = RowOf(item);
    if (row >= 0)
        emit ItemChanged(TItemListKind::Queue, row, TItemField::Status);
}

TThreadItem *TThreadManager::NewWorker()
{
    // The worker is not started here; DispatchItem starts it. m_workers owns it until WorkerGone
    // or ShutDownWorkers deletes it. Result is blocking so the worker's thread waits while
    // WorkerResult and WorkerFinished run, which lets ContinueWorker give that same thread its
    // next item.
    auto *w = new TThreadItem;
    m_workers.push_back(w);
    connect(w, &TThreadItem::LoggedIn, this, &TThreadManager::WorkerLoggedIn, Qt::QueuedConnection);
    // The worker's Finished follows its Result at once, so one hand-over serves both.
    connect(w, &TThreadItem::Result, this, &TThreadManager::WorkerResult, Qt::BlockingQueuedConnection);
    connect(w, &TThreadItem::Progress, this, &TThreadManager::ShowProgress, Qt::QueuedConnection);
    connect(w, &TThreadItem::ConnectionClosed, this, [this, w](qint32 no) { WorkerClosed(no, w); },
            Qt::QueuedConnection);
    // The lambda keeps w, because sender() cannot be relied on here.
    connect(w, &QThread::finished, this, [this, w] { WorkerGone(w); }, Qt::QueuedConnection);
    connect(w, &TThreadItem::FolderFound, this, &TThreadManager::WorkerFolderFound, Qt::QueuedConnection);
    connect(w, &TThreadItem::FileFound, this, &TThreadManager::WorkerFileFound, Qt::QueuedConnection);
    connect(w, &TThreadItem::NameSkipped, this, &TThreadManager::WorkerNameSkipped, Qt::QueuedConnection);
    connect(w, &TThreadItem::FolderFailed, this, &TThreadManager::WorkerFolderFailed, Qt::QueuedConnection);
    connect(w, &TThreadItem::RemoteSizeKnown, this, &TThreadManager::WorkerRemoteSize, Qt::QueuedConnection);
    connect(w, &TThreadItem::Notice, this, [this](qint32, const QString &text) {
        if (!m_shuttingDown)
            emit OnError(text);
    }, Qt::QueuedConnection);
    if (TraceWorkers)
        TraceWorker(w);
    return w;
}

// `worker`, when given, is a worker whose thread waits in its end hand-over for a next item.
void TThreadManager::DispatchItem(TItemInfo *item, bool holdsSlot, TThreadItem *worker)
{
    // holdsSlot means the item is already counted, as when RetryTick restarts it. With MaxThread 2
    // and running 2, the count drops to 1, the check passes and it is back at 2.
    if (holdsSlot)
        --m_runningCount;
    if (m_runningCount >= MaxThread) {
        m_waiting.push_back(item);
        item->State = qsWaiting;
        SetStatus(item, TItemStatus::Waiting);
        return;
    }
    ++m_runningCount;
    StatusChanged();

    const TFtpInfo &f = item->FtpInfo;
    TThreadItem *w = worker ? worker : NewWorker();
    // Built anew for each attempt, so a changed proxy applies to retries.
    w->Connection = WorkerConnection(f);
    w->RemoteFile = f.RemoteFile;
    w->LocalFile = f.LocalFile;
    w->ItemNo = item->ItemNo;
    w->ReplaceMode = f.ReplaceMode;
    w->TrustStore = TrustStore;
    if (ReuseConnections) {
        m_pool->MakeRoom(w->Connection, MaxThread);
        w->Pool = m_pool;
        w->MaxConnections = MaxThread;
    }
    // Read again for each attempt. This also refills RetryWait, which RetryTick counted down to 0,
    // ready for the next failure.
    const TTransferSettings s = TransferSettings(item->SiteTag.Name);
    item->MaxTries = s.MaxTries;
    item->RetryWait = s.RetryWait;
    item->TimeOut = s.TimeOut;
    w->TimeOut = item->TimeOut;
    w->TimeOutMs = WorkerTimeOutMs;
    w->SpeedLimit = f.IsUpload ? m_uploadLimit : m_downloadLimit;
    w->KeepDates = KeepsDates();
    w->Verify = f.Verify && (!Options || Options->VerifyTransfers != 0);
    w->MoveSource = HasItemFlag(item->ItemFlags, ikMove);
    w->SetRemoteDate = f.IsUpload && f.SetRemoteDate && KeepsDates();
    item->Worker = w;

    emit OnWorkerStart(MakeInfo(item));
    item->Progress = 0;
    item->Speed = -1;
    if (f.IsUpload) {
        w->Binary = ChooseBinary(f.LocalFile);
        // m_kindsRun bits, 4 for uploads and 2 for downloads, are reported by OnQueueIdle and then
        // cleared.
        m_kindsRun |= 4;
        SetStatus(item, TItemStatus::Uploading);
        item->State = qsUploading;
        // Tries counts attempts. HandleOutcome retries only while MaxTries is 0 or at least Tries
        // + 1.
        ++item->Tries;
        ++item->StartCount;
        // A zero start tick makes ShowProgress start the speed clock at the first progress report.
        item->SpeedStartTick = 0;
        w->StartUpload();
        return;
    }
    w->Binary = ChooseBinary(f.RemoteText());
    // Listed a moment ago; a later attempt asks the server again.
    w->ListedSize = f.SizeListed && item->Tries == 0 ? f.RemoteSize : -1;
    m_kindsRun |= 2;
    ++item->Tries;
    ++item->StartCount;
    // A folder item runs a search, not a transfer, so no speed clock is reset.
    if (f.IsDir) {
        item->State = qsSearching;
        SetStatus(item, TItemStatus::Searching);
        w->StartSearch();
        return;
    }
    item->State = qsDownloading;
    SetStatus(item, TItemStatus::Downloading);
    item->SpeedStartTick = 0;
    if (HasItemFlag(item->ItemFlags, ikMove))
        w->StartDownloadMove();
    else
        w->StartDownload();
}

// The item's server and log-in, through the default proxy unless it connects directly; the
// item's own stored proxy is not used.
TConnection TThreadManager::WorkerConnection(const TFtpInfo &f) const
{
    TConnection c = f;
    // An empty password is replaced by the worker's placeholder.
    if (c.Password.isEmpty())
        c.Password = TThreadItem::PlaceholderPassword();
    c.ProxyType = psNone;
    c.ProxyHost.clear();
    c.ProxyPort.clear();
    c.ProxyUser.clear();
    c.ProxyPassword.clear();
    if (!f.NoProxy && OnGetProxy)
        OnGetProxy(c);
    return c;
}

// The worker takes the lowest number no running worker holds; it gives it back when its thread ends.
void TThreadManager::TraceWorker(TThreadItem *w)
{
    // WorkerGone sets a freed slot to nullptr. With workers 1, 2 and 3 running and 2 gone, the
    // next traced worker becomes number 2.
    auto free = std::find(m_traceNumbers.begin(), m_traceNumbers.end(), nullptr);
    if (free == m_traceNumbers.end())
        free = m_traceNumbers.insert(free, nullptr);
    *free = w;
    const int number = int(free - m_traceNumbers.begin()) + 1;
    w->Trace = true;
    connect(w, &TThreadItem::Traced, this,
            [this, number](bool command, const QString &text) { emit OnWorkerTrace(number, command, text); },
            Qt::QueuedConnection);
}

void TThreadManager::PostDispatch()
{
    // Queued, so dispatching happens after the current handler and its signals have finished.
    QMetaObject::invokeMethod(this, &TThreadManager::DispatchNext, Qt::QueuedConnection);
}

void TThreadManager::DispatchNext()
{
    if (!m_waiting.empty() && m_runningCount < MaxThread) {
        // Starts one waiting item per call; StartNextWaiting's dispatch frees nothing, so further
        // items need further posts.
        QMetaObject::invokeMethod(this, &TThreadManager::StartNextWaiting, Qt::QueuedConnection);
    } else if (m_runningCount == 0) {
        emit OnQueueIdle(m_kindsRun);
        m_kindsRun = 0;
    }
}

void TThreadManager::StartNextWaiting()
{
    if (m_waiting.empty())
        return;
    TItemInfo *item = m_waiting.front();
    m_waiting.pop_front();
    // An item marked for removal is dropped from the waiting list without starting.
    if (item->State != qsRemoving)
        DispatchItem(item, false);
}

// A worker that ends an item in good order takes the first waiting item at once, on its
// running thread. Not without reuse, where every attempt is a worker of its own, nor after
// an abort, whose cancel may still be on its way to the worker's engine.
bool TThreadManager::ContinueWorker(TThreadItem *worker)
{
    // Called from WorkerFinished during the blocking Result hand-over. A true result means the
    // worker's thread goes on with a new item instead of ending.
    if (!ReuseConnections || !worker || worker->Aborted() || m_runningCount >= MaxThread)
        return false;
    while (!m_waiting.empty()) {
        TItemInfo *item = m_waiting.front();
        m_waiting.pop_front();
        if (item->State != qsRemoving) {
            DispatchItem(item, false, worker);
            return true;
        }
    }
    return false;
}

void TThreadManager::WorkerGone(TThreadItem *worker)
{
    // The trace number is freed even during shutdown.
    std::replace(m_traceNumbers.begin(), m_traceNumbers.end(), static_cast<const TThreadItem *>(worker),
                 static_cast<const TThreadItem *>(nullptr));
    if (m_shuttingDown)  // ShutDownWorkers deletes them
        return;
    const auto it = std::find(m_workers.begin(), m_workers.end(), worker);
    if (it == m_workers.end())
        return;
    m_workers.erase(it);
    // Clears the items' pointers, so no later command reaches the deleted worker.
    for (const auto &item : m_queue)
        if (item->Worker == worker)
            item->Worker = nullptr;
    // finished is emitted from the thread before it has fully ended, so wait before deleting.
    worker->wait();
    delete worker;
    PostDispatch();
}

// ---- Finding ----

int TThreadManager::RowOf(const TItemInfo *item) const
{
    for (size_t i = 0; i < m_queue.size(); ++i)
        if (m_queue[i].get() == item)
            return int(i);
    return -1;
}

TItemInfo *TThreadManager::FindItem(qint32 itemNo) const
{
    for (const auto &item : m_queue)
        if (item->ItemNo == itemNo)
            return item.get();
    return nullptr;
}

// An empty result means the item was not in the queue. A caller that still uses the raw pointer
// must keep the returned owner alive, as AbortItem does with gone.
std::unique_ptr<TItemInfo> TThreadManager::TakeFromQueue(TItemInfo *item)
{
    const int row = RowOf(item);
    if (row < 0)
        return {};
    emit RowRemoving(TItemListKind::Queue, row);
    std::unique_ptr<TItemInfo> taken = std::move(m_queue[size_t(row)]);
    m_queue.erase(m_queue.begin() + row);
    IndexItem(*taken, -1);
    emit RowRemoved(TItemListKind::Queue);
    emit OnCountChange(int(m_queue.size()));
    return taken;
}

const TItemList &TThreadManager::List(TItemListKind list) const
{
    switch (list) {
    case TItemListKind::Uploaded: return m_uploaded;
    case TItemListKind::Downloaded: return m_downloaded;
    default: return m_queue;
    }
}

TTMInfo TThreadManager::MakeInfo(const TItemInfo *item, qint64 bytes) const
{
    TTMInfo info;
    info.SiteTag = item->SiteTag;
    info.InfoFlags = item->ItemFlags;
    info.InfoBytes = bytes;
    return info;
}
