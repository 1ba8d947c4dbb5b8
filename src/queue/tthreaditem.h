#pragma once
#include "ftpfeatures.h"
#include "queueitems.h"
#include "tconnectionpool.h"
#include "tdigestahead.h"
#include "truststore.h"
#include "tsmthrottle.h"

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QMetaType>
#include <QtCore/QMutex>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QThread>

#include <atomic>
#include <cstdint>
#include <memory>

class TFtpCli;

enum TWorkerOutcome : qint32 {
    woDownloaded = 0,
    woUploaded = 1,
    woSearched = 2,
    woSkipped = 10,
    woIncomplete = 11,
    woFailed = 12,
};

// What a worker hands over with its outcome; a value, so it may cross threads.
struct TWorkerReport {
    qint32 ItemNo = 0;
    qint32 Outcome = woFailed;
    TItemFailure Failure = TItemFailure::None;  // for woFailed and woIncomplete
    QString LastError;                          // the reply or local failure behind it
    bool Permanent = false;                     // refused in a way no retry cures
    qint64 BytesDone = 0;
    double ElapsedSeconds = 0;
    qint64 RemoteSize = -1;
    double RemoteDate = -1.0;  // of an upload that set no time: the remote file's after it
    bool DateKept = false;     // the uploaded file took the local file's time
    QString Verified;          // the digest by which the server confirmed the file: "SHA-256"; empty none
    bool Mismatch = false;     // failed because the server's digest differed from the client's
};
Q_DECLARE_METATYPE(TWorkerReport)

// Carries out queue items on its own thread: log-in (directly or by a proxy scheme), the
// size check, overwrite/resume/skip, the transfer or a breadth-first folder search, and one
// outcome per item. Every item gets an engine of its own, made and used inside the thread.
//
// Without a Pool every item logs in on a connection of its own and quits at the end. With
// one, an item takes a logged-in connection of the same log-in from the pool (checked by
// NOOP when it lay idle for long) and puts it back after a transfer or skip. Every log-in
// asks FEAT; the target is then checked by MLST, or by SIZE and MDTM, where the server
// offers them, else by LIST, and a folder search lists by MLSD where it can. A plain
// connection goes through the pool as its descriptor, a TLS one as its socket, which holds
// the TLS session.
//
// Result and Finished are meant for Qt::BlockingQueuedConnection (the worker waits until the
// main thread has handled them); the others for queued connections, which keep their order.
// A Start call made while Finished is being handled gives the thread its next item, which
// saves a thread per item; otherwise the thread ends after Finished. Progress is emitted at
// most every ProgressIntervalMs, the latest position winning, plus once at the end of a
// transfer.
// A queue worker despite its name, not a queue item: one thread that carries items out.
class TThreadItem : public QThread {
    Q_OBJECT

public:
    enum Kind : qint32 { kDownload = 1, kUpload = 2, kSearch = 4, kDownloadMove = 9 };

    explicit TThreadItem(QObject *parent = nullptr);
    ~TThreadItem() override;

    // Written by the main thread before the start, never while the worker runs.
    qint32 ItemNo = 0;
    TConnection Connection;  // Passive is taken from here too
    std::shared_ptr<TConnectionPool> Pool;
    // Certificates the user accepted in the window. A worker never asks anyone: a server
    // certificate that neither the system nor this store trusts fails the item.
    std::shared_ptr<TTrustStore> TrustStore;
    int MaxConnections = 0;  // with a Pool: live connections of every log-in together; 0 no limit
    QString LocalFile;
    QByteArray RemoteFile;
    quint8 ReplaceMode = 3;
    bool Binary = false;
    bool KeepDates = true;  // a download asks for the remote file's date (MDTM) only when kept
    // The source goes once the item is done: the target is checked to be whole first.
    bool MoveSource = false;
    // An upload gives the remote file the local file's modification time, where the server lets it.
    bool SetRemoteDate = false;
    qint64 ListedSize = -1;  // a download's size from the folder listing; -1 unknown
    // A binary transfer is checked by the digest the server tells (HASH or an X-command),
    // where it announces one; a mismatch is tried once more from the start, then fails.
    bool Verify = true;
    qint32 TimeOut = 60;    // seconds
    qint32 TimeOutMs = 0;   // when above 0, replaces TimeOut (tests)
    int ProgressIntervalMs = 50;
    bool Trace = false;  // hand every command and reply line over through Traced
    // A folder search goes no deeper below its start folder.
    int MaxSearchDepth = 64;
    static constexpr qsizetype OneNameListingLines = 10000;  // the listing of one file

    // The one value the main thread writes while the worker runs; bytes per second, -1 none.
    std::atomic<int32_t> SpeedLimit{-1};

    qint32 KindToRun() const { return m_kind; }
    void StartUpload() { StartKind(kUpload); }
    void StartDownload() { StartKind(kDownload); }
    void StartDownloadMove() { StartKind(kDownloadMove); }
    void StartSearch() { StartKind(kSearch); }
    // Safe from any thread at any moment: the blocking request in progress fails, a pause of
    // the speed limiter ends, and the run ends without starting anything new.
    void AbortTransfer();
    bool Aborted() const { return m_abort; }

    // The password of a log-in that has none.
    static QString PlaceholderPassword() { return QStringLiteral("guest@example.com"); }
    // Threads started from now on get Qt's own event dispatcher instead of GLib's, which
    // writes a wake-up for every event posted and every socket notifier changed; a worker
    // spends more on those than on its transfers. For main(), before any thread starts;
    // the main thread keeps its dispatcher.
    static void UsePlainThreadEventLoops();

signals:
    void LoggedIn(qint32 itemNo);
    void Result(const TWorkerReport &report);
    void Finished(qint32 itemNo);
    void Progress(qint32 itemNo, qint64 position, qint64 bytesDone);
    void ConnectionClosed(qint32 itemNo);
    void RemoteSizeKnown(qint32 itemNo, qint64 size);
    void FolderFound(qint32 itemNo, const QByteArray &path);
    void FileFound(qint32 itemNo, const QByteArray &path, qint64 size);
    // A search left out a listed name (not a plain file name, or a link to no file).
    void NameSkipped(qint32 itemNo, const QByteArray &path, const QString &reason);
    // A search could not enter or list a folder below its start (path ends in "/").
    void FolderFailed(qint32 itemNo, const QByteArray &path, const QString &reason);
    // A line for the message log about an item that goes on (a digest mismatch before its retry).
    void Notice(qint32 itemNo, const QString &text);
    // A command sent (passwords hidden) or a reply line received, with Trace set.
    void Traced(bool command, const QString &text);

protected:
    void run() override;

private:
    void StartKind(qint32 kind);
    void RunItem();
    std::unique_ptr<TFtpCli> NewEngine();
    std::unique_ptr<TFtpCli> EngineForItem(bool &loggedIn);
    void PutKeptConnection();
    bool Connect(TFtpCli &engine);  // LogIn, or a connection of the pool
    bool LogIn(TFtpCli &engine);
    bool Resume(TFtpCli &engine, const TIdleConnection &idle);
    bool ReadFeatures(TFtpCli &engine);
    void EndConnection(TFtpCli &engine, qint32 outcome);
    void SetType(TFtpCli &engine);
    bool FactsCheck(TFtpCli &engine);
    bool SizeCheck(TFtpCli &engine);
    bool UploadTargetExists(TFtpCli &engine);
    qint32 Upload(TFtpCli &engine);
    qint32 Download(TFtpCli &engine);
    qint32 Search(TFtpCli &engine);
    bool Transfer(TFtpCli &engine, bool upload, bool resume, qint64 from);
    bool TargetWhole(qint64 targetSize, qint64 sourceSize, bool resumed);
    bool KeepLocalDate(TFtpCli &engine);
    void ReadRemoteDate(TFtpCli &engine);
    bool ListTarget(TFtpCli &engine);  // Dir of RemoteFile; fills RemoteSize/RemoteDate
    TDigestPlan DigestPlan(TFtpCli &engine);
    enum class TCheck { Unknown, Equal, Differ };
    TCheck CheckDigest(TFtpCli &engine, const TDigestPlan &plan, TFileDigest &streamed, bool streamedWhole,
                       const QString &localFile);
    // A large download's digest asked beside its transfer (m_ahead); false where it is asked after.
    bool AskDigestAhead(const TDigestPlan &plan);
    void DropDigestAhead();
    int WaitMs() const { return TimeOutMs > 0 ? TimeOutMs : TimeOut * 1000; }
    void Note(TFtpCli &engine);
    void EmitProgress(bool force);

    qint32 m_kind = 0;
    bool m_next = false;       // the manager gave another item during the end hand-over
    bool m_live = false;       // holds a connection that the pool counts
    std::unique_ptr<TFtpCli> m_kept;  // logged in, between two items of this thread
    TConnection m_keptConnection;
    TIdleConnection m_state;   // what is known of the connection in hand

    // What one item's run learns; begins anew with every item.
    struct TItemRun {
        qint64 LocalSize = 0;
        qint64 RemoteSize = -1;
        double RemoteDate = -1.0;
        bool ListParsed = false;
        bool SizeListed = false;  // RemoteSize is the listed one, not the server's SIZE
        bool ListedLink = false;  // the listed target is a symbolic link
        bool Permanent = false;
        bool LocalFailure = false;  // failed on the local side after the engine was done
        bool DateKept = false;      // the uploaded file took the local file's time
        TDigestAlgorithm Verified = TDigestAlgorithm::None;
        bool Mismatch = false;
        QString LastError;
        qint64 BytesDone = 0;
        qint64 Position = 0;
        qint64 ResumePos = 0;
        double ElapsedSeconds = 0;  // of the transfer
        bool InTransfer = false;
        qint32 TransferOutcome = woFailed;  // of a transfer that did not end with 226
        qint64 LastProgressAt = 0;     // on the clock that starts with the item
        qint64 ReportedPosition = -1;  // handed over last
    };
    TItemRun m_run;
    QElapsedTimer m_progressClock;

    std::atomic<bool> m_abort{false};
    QMutex m_engineMutex;
    TFtpCli *m_engine = nullptr;  // published under the mutex while run() holds one
    std::unique_ptr<TDigestAhead> m_ahead;  // set and dropped under the mutex, for AbortTransfer
    TSMThrottle m_throttle;
};
