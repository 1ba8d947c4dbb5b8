#pragma once
#include "queuefile.h"
#include "queueitems.h"
#include "tthreaditem.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <vector>

class TSiteManager;
struct TOptions;

Q_DECLARE_METATYPE(TTMInfo)

// An upload whose remote copy kept the upload's own time (the server sets no times): what a
// later comparison needs to know the pair unchanged since.
struct TUploadedDates {
    QString Host, Port, UserName;
    QByteArray RemoteFile;
    qint64 Size = -1;
    double LocalDate = -1.0;   // of the local file right after the upload
    double RemoteDate = -1.0;  // as the server gave it right after the upload
};

// The item lists a view may show, and what changed in one of their items.
enum class TItemListKind { Queue, Uploaded, Downloaded };
enum class TItemField { Size, Progress, Speed, Status };

// The transfer queue: every item not yet completed, up to MaxThread workers, the waiting
// and retry lists, the queue commands, the completed lists and the move bookkeeping.
// Main thread only; workers reach it through their queued and blocking signals.
// No thread despite its name: the queue's owner, which starts the worker threads.
class TThreadManager : public QObject {
    Q_OBJECT

public:
    // retryTickMs is the retry countdown's step (a second in the program; short in tests).
    explicit TThreadManager(QObject *parent = nullptr, int retryTickMs = 1000);
    ~TThreadManager() override;

    // Settings.
    int MaxThread = 4;
    int TransferType = 0;  // 0 by extension, 1 ASCII, 2 binary
    QString AsciiExtensions = QStringLiteral("txt;htm;html;nfo;diz");
    int DefaultTries = 1, DefaultDelay = 5, DefaultTimeOut = 30;
    const TSiteManager *Sites = nullptr;   // for TransferSettings; may stay unset
    const TOptions *Options = nullptr;     // TransRetry, TransDelay, TransTimeout, SetDownloadedDate
    int WorkerTimeOutMs = 0;               // when above 0, replaces every worker's time-out (tests)
    // Workers keep their logged-in connections for the next items of the same log-in, up
    // to MaxThread connections; off, every attempt logs in on a connection of its own.
    bool ReuseConnections = true;
    std::shared_ptr<TTrustStore> TrustStore;  // handed to every worker
    int IdleConnectionMs = 15000;          // an unused kept connection closes after this
    bool TraceWorkers = false;             // report the workers' commands and replies (OnWorkerTrace)
    // Fills in the proxy fields of the connection of an item that does not connect directly.
    std::function<void(TConnection &)> OnGetProxy;
    // Tick count in ms for the speed display; the steady clock unless replaced (tests).
    std::function<quint32()> TickSource;

    void QueueUpload(const TSiteTag &tag, const TFtpInfo &info) { Add(tag, info, true, true); }
    void QueueUploadLater(const TSiteTag &tag, const TFtpInfo &info) { Add(tag, info, true, false); }
    void QueueDownload(const TSiteTag &tag, const TFtpInfo &info) { Add(tag, info, false, true); }
    void QueueDownloadLater(const TSiteTag &tag, const TFtpInfo &info) { Add(tag, info, false, false); }
    void ProcessQueue();
    void ResumeItems(int row);
    void PauseItems(int row);
    void AbortItems(int row);
    void RemoveItems(int row);
    void SetUploadLimit(int limit);
    void SetDownloadLimit(int limit);
    // The settings above from `options`, which stays in use: workers, connection reuse, the
    // transfer type and ASCII extensions, attempts, pause and time-out, speed limits.
    void UseOptions(const TOptions &options);
    int UploadLimit() const { return m_uploadLimit; }
    int DownloadLimit() const { return m_downloadLimit; }
    TQueueFileResult LoadQueue(const QString &fileName);
    bool SaveQueue(const QString &fileName) const;

    struct TTransferSettings {
        int MaxTries, RetryWait, TimeOut;
    };
    TTransferSettings TransferSettings(const QString &siteName) const;
    bool ChooseBinary(const QString &name) const;

    const TItemList &Queue() const { return m_queue; }
    const TItemList &Uploaded() const { return m_uploaded; }
    const TItemList &Downloaded() const { return m_downloaded; }
    const TItemList &List(TItemListKind list) const;
    int RunningCount() const { return m_runningCount; }
    int WaitingCount() const { return int(m_waiting.size()); }
    int RetryCount() const { return int(m_retry.size()); }
    // A worker's progress: position in the file and bytes of this attempt. Sets the item's
    // percentage, and its speed text once a whole second has passed.
    void ShowProgress(qint32 itemNo, qint64 position, qint64 bytesDone);
    // Uploads that asked to keep their times and could not, the latest per remote file.
    const std::vector<TUploadedDates> &UploadedDates() const { return m_uploadedDates; }
    bool MoveTreeEmpty(bool local) const { return (local ? m_localMoves : m_remoteMoves).empty(); }
    // Closes the kept connections that no worker uses (the browsing session disconnected).
    void CloseIdleConnections() { m_pool->CloseIdle(0); }
    int IdleConnections() const { return m_pool->IdleCount(); }

signals:
    void OnMessage(const QString &text);
    void OnError(const QString &text);
    void OnStatusText(const QString &text);
    void OnQueueIdle(int kindsRun);
    void OnCountChange(int count);
    void OnWorkerStart(const TTMInfo &info);
    void OnWorkerLoggedIn(const TTMInfo &info);
    void OnTransferDone(const TTMInfo &info);
    void OnWorkerEnd(const TTMInfo &info);
    void OnAfterEnd(const TTMInfo &info);
    void OnItemError(const TTMInfo &info);
    void OnItemSkipped(const TTMInfo &info);  // InfoFile: the local file of an upload, else the remote one
    void OnUploadDone(int kind, const QString &localFile);
    void OnDownloadDone(int kind, const QString &localFile);
    void OnMoveListEmpty(int side);  // 1 remote, 2 local
    // Every file below a remote folder of a download move was moved: the folder's entry left
    // the move tree. Sub-folders come before the folders that hold them.
    void OnMoveFolderDone(const QByteArray &folder);
    // A command or reply line of worker `worker`, numbered from 1 among those running at once.
    void OnWorkerTrace(int worker, bool command, const QString &text);
    // Around every change of a list, for the views that show it: connect them directly, so
    // their rows follow the list step by step.
    void RowAppending(TItemListKind list, int row);
    void RowAppended(TItemListKind list);
    void RowRemoving(TItemListKind list, int row);
    void RowRemoved(TItemListKind list);
    void ItemChanged(TItemListKind list, int row, TItemField field);

private:
    using TMoveList = std::vector<std::unique_ptr<TMoveItem>>;

    void Add(const TSiteTag &tag, const TFtpInfo &info, bool upload, bool dispatch);
    TItemInfo *Append(std::unique_ptr<TItemInfo> item);
    bool FindDuplicate(const TFtpInfo &info, bool upload) const;
    TThreadItem *NewWorker();
    void DispatchItem(TItemInfo *item, bool holdsSlot, TThreadItem *worker = nullptr);
    bool ContinueWorker(TThreadItem *worker);
    TConnection WorkerConnection(const TFtpInfo &info) const;
    void TraceWorker(TThreadItem *w);
    void PostDispatch();
    void DispatchNext();
    void StartNextWaiting();
    void HandleOutcome(TItemInfo *item, qint32 outcome);
    void SetStatus(TItemInfo *item, TItemStatus status);
    void StatusChanged();
    void RetryTick();
    void LeaveRetry(TItemInfo *item);
    void LeaveWaiting(TItemInfo *item);
    bool Searching() const;  // a folder search of the queue is running
    void AbortItem(TItemInfo *item);
    std::unique_ptr<TItemInfo> TakeFromQueue(TItemInfo *item);
    int RowOf(const TItemInfo *item) const;
    TItemInfo *FindItem(qint32 itemNo) const;
    void ForAffected(int row, const std::function<void(TItemInfo *)> &action);
    bool KeepsDates() const;  // downloads take the remote file's date
    void SetLocalDates(const TItemInfo *item);
    void RememberUploadedDates(const TItemInfo &item, double remoteDate);
    QString LocalPathFor(const TItemInfo &search, const QByteArray &remotePath, bool *ok) const;
    TTMInfo MakeInfo(const TItemInfo *item, qint64 bytes = 0) const;
    void AddMove(TMoveList &tree, const QByteArray &name, bool folder, bool local);
    void MoveDone(bool local, const QByteArray &path, bool nested = false);
    void MoveSearchDone();
    void IndexItem(const TItemInfo &item, int change);
    void WorkerGone(TThreadItem *worker);
    void ShutDownWorkers();

    // Worker events.
    void WorkerLoggedIn(qint32 itemNo);
    void WorkerResult(const TWorkerReport &report);
    void WorkerFinished(qint32 itemNo);
    void WorkerClosed(qint32 itemNo, TThreadItem *worker);
    void WorkerRemoteSize(qint32 itemNo, qint64 size);
    void WorkerFolderFound(qint32 itemNo, const QByteArray &path);
    void WorkerFileFound(qint32 itemNo, const QByteArray &path, qint64 size);
    void WorkerNameSkipped(qint32 itemNo, const QByteArray &path, const QString &reason);
    void WorkerFolderFailed(qint32 itemNo, const QByteArray &path, const QString &reason);

    TItemList m_queue, m_uploaded, m_downloaded;
    QHash<QByteArray, int> m_queuedKeys;  // duplicate keys of the queued items, with their count
    std::list<TItemInfo *> m_waiting;
    std::list<TItemInfo *> m_retry;
    std::vector<TThreadItem *> m_workers;  // every worker whose thread has not been reaped
    std::vector<const TThreadItem *> m_traceNumbers;  // a running worker at index number - 1
    int m_runningCount = 0;
    qint32 m_itemCounter = 0;
    int m_kindsRun = 0;
    int m_uploadLimit = -1, m_downloadLimit = -1;
    std::deque<TTMInfo> m_pendingCompletions;
    TMoveList m_remoteMoves, m_localMoves;
    std::vector<TUploadedDates> m_uploadedDates;
    std::shared_ptr<TConnectionPool> m_pool = std::make_shared<TConnectionPool>();
    QTimer m_retryTimer;
    QElapsedTimer m_clock;
    bool m_dispatchPosted = false;
    int m_dispatchPending = 0;
    bool m_shuttingDown = false;
};
