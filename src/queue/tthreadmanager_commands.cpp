// The thread manager's queue commands and its queue file.
#include "tthreadmanager.h"

#include "settingsrecords.h"

namespace {

// States in which an item holds or waits for a worker; a search is stopped on removal too.
bool IsActive(qint32 state)
{
    // A search counts as active, so removing it also stops it.
    return state == qsDownloading || state == qsUploading || state == qsWaiting ||
           state == qsRetryWait || state == qsSearching;
}

}  // namespace

// ---- Queue commands ----

void TThreadManager::ForAffected(int row, const std::function<void(TItemInfo *)> &action)
{
    // Pointers are collected first because the action may take items out of m_queue during the
    // loop. A negative row means all items, and a row past the end means none.
    std::vector<TItemInfo *> items;
    if (row < 0) {
        for (const auto &item : m_queue)
            items.push_back(item.get());
    } else if (row < int(m_queue.size())) {
        items.push_back(m_queue[size_t(row)].get());
    }
    for (TItemInfo *item : items)
        action(item);
}

void TThreadManager::ProcessQueue()
{
    ForAffected(-1, [this](TItemInfo *item) {
        // A failed item restarts with its Tries kept, so MaxTries keeps counting across restarts.
        if (item->State == qsNew || item->State == qsStopped || item->State == qsError)
            DispatchItem(item, false);
    });
}

void TThreadManager::ResumeItems(int row)
{
    ForAffected(row, [this](TItemInfo *item) {
        if (item->State == qsNew || item->State == qsStopped || item->State == qsError) {
            // Resumed items get ReplaceMode 3 before dispatch; ProcessQueue leaves the mode as it
            // was.
            item->FtpInfo.ReplaceMode = 3;
            DispatchItem(item, false);
        }
    });
}

void TThreadManager::PauseItems(int row)
{
    ForAffected(row, [this, row](TItemInfo *item) {
        const qint32 s = item->State;
        if (s == qsDownloading || s == qsUploading || s == qsRetryWait) {
            if (s == qsRetryWait)
                LeaveRetry(item);
            item->State = qsStopped;
            if (item->Worker) {
                item->Worker->AbortTransfer();
                if (row >= 0)
                    item->Worker = nullptr;
            }
            SetStatus(item, TItemStatus::Paused);
        } else if (s == qsWaiting) {
            LeaveWaiting(item);
            item->State = qsStopped;
            SetStatus(item, TItemStatus::Paused);
        }
    });
    // Pausing one row frees a slot for waiting items. Pausing all instead closes the pooled
    // connections no worker uses.
    if (row >= 0)
        PostDispatch();
    else
        m_pool->CloseIdle(0);
}

// Stops an active item and takes it out of the queue, raising the abort line.
void TThreadManager::AbortItem(TItemInfo *item)
{
    if (item->State == qsRetryWait)
        LeaveRetry(item);
    if (item->State == qsWaiting)
        LeaveWaiting(item);
    // With qsRemoving set, HandleOutcome takes its abort-error path. gone keeps the item alive
    // until HandleOutcome returns.
    item->State = qsRemoving;
    if (item->Worker)
        item->Worker->AbortTransfer();
    item->Worker = nullptr;
    std::unique_ptr<TItemInfo> gone = TakeFromQueue(item);
    HandleOutcome(item, woIncomplete);
}

void TThreadManager::AbortItems(int row)
{
    ForAffected(row, [this](TItemInfo *item) {
        if (IsActive(item->State))
            AbortItem(item);
    });
    if (row >= 0)
        PostDispatch();
}

void TThreadManager::RemoveItems(int row)
{
    std::vector<TItemInfo *> items;
    ForAffected(row, [&items](TItemInfo *item) { items.push_back(item); });
    // Items are removed from the back, so the rows of items not yet removed stay where they are.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (IsActive((*it)->State))
            AbortItem(*it);
        else
            TakeFromQueue(*it);
    }
    if (row >= 0)
        PostDispatch();
}

void TThreadManager::UseOptions(const TOptions &options)
{
    Options = &options;
    MaxThread = options.MaxThread;
    ReuseConnections = options.ReuseConnections != 0;
    TransferType = options.TransferType;
    AsciiExtensions = options.ASCIIType;
    DefaultTries = options.TransRetry;
    DefaultDelay = options.TransDelay;
    DefaultTimeOut = options.TransTimeout;
    // The option is in KiB and the limit in bytes; -1 means no limit.
    SetUploadLimit(options.UploadLimitOn ? options.UploadSpeedLimit * 1024 : -1);
    SetDownloadLimit(options.DownloadLimitOn ? options.DownloadSpeedLimit * 1024 : -1);
}

void TThreadManager::SetUploadLimit(int limit)
{
    if (limit == m_uploadLimit)
        return;
    // Running workers take the new limit at once; later dispatches read the stored value.
    m_uploadLimit = limit;
    for (const auto &item : m_queue)
        if (item->Worker && item->FtpInfo.IsUpload)
            item->Worker->SpeedLimit = limit;
}

void TThreadManager::SetDownloadLimit(int limit)
{
    if (limit == m_downloadLimit)
        return;
    m_downloadLimit = limit;
    for (const auto &item : m_queue)
        if (item->Worker && !item->FtpInfo.IsUpload)
            item->Worker->SpeedLimit = limit;
}

// ---- Queue file ----

TQueueFileResult TThreadManager::LoadQueue(const QString &fileName)
{
    // Loaded items get fresh ItemNo values and the current transfer settings. They skip the
    // duplicate check, and Append indexes them.
    TQueueFileContents contents = LoadQueueFile(fileName);
    for (auto &item : contents.Items) {
        item->ItemNo = m_itemCounter++;
        item->Status = LoadedItemStatus(item->State);
        const TTransferSettings s = TransferSettings(item->SiteTag.Name);
        item->MaxTries = s.MaxTries;
        item->RetryWait = s.RetryWait;
        item->TimeOut = s.TimeOut;
        Append(std::move(item));
    }
    return contents.Result;
}

bool TThreadManager::SaveQueue(const QString &fileName) const
{
    // Only the pending queue is saved, not the uploaded or downloaded lists.
    std::vector<const TItemInfo *> items;
    for (const auto &item : m_queue)
        items.push_back(item.get());
    return SaveQueueFile(fileName, items);
}
