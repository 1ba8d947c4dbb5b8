#pragma once
#include "ftptypes.h"
#include "listing.h"
#include "proxylogin.h"
#include "remotewalk.h"
#include "tlistingstream.h"
#include "tnamecodec.h"
#include "tcommandsequence.h"
#include "tremotetreemodel.h"
#include "truststore.h"
#include "tsessionsettings.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <functional>
#include <memory>
#include <optional>

class TFtpCli;
class TSessionEngine;

enum TConnState { csIdle, csConnecting, csConnected, csDisconnecting, csWaitingRetry };

// The browsing session behind the remote pane: one engine driven through a queue of
// commands. Every operation returns at once; the session starts one engine request at a
// time and takes each decision when that request's completion arrives, so nothing here
// waits in a nested event loop. A command queued while a request runs waits its turn.
// No thread despite its name: it runs on the main thread's event loop.
class TFtpMainThread : public QObject {
    Q_OBJECT

public:
    // `tickMs` is the period of the timer behind retries and the idle count (one second in
    // the program); tests pass a few milliseconds.
    explicit TFtpMainThread(QObject *parent = nullptr, int tickMs = 1000);
    ~TFtpMainThread() override;

    TSessionSettings Settings;
    // Certificates the user accepted; shared with the queue workers.
    std::shared_ptr<TTrustStore> TrustStore;
    // A listing of more lines fails with a message saying so.
    qsizetype MaxListLines = TListingStream::DefaultMaxLines;

    // Questions to the front end, answered before the session goes on.
    std::function<void(TFtpMainThread *, const QString &user, QString &password)> OnPasswordNeeded;
    // The server's certificate is trusted by no one yet: the log-in waits, without time-out,
    // for AnswerCertificate. Unset: the certificate is refused.
    std::function<void(TFtpMainThread *, const TCertificateQuestion &question)> OnCertificate;
    std::function<void(TFtpMainThread *, bool &abort, qint64 bytes)> OnListProgress;

    // Connecting.
    void Connect();
    void Disconnect();
    void Stop();
    void CloseConnection();
    // Trusted certificates are remembered in TrustStore.
    void AnswerCertificate(bool trust);

    // Browsing (remote paths and names are the server's bytes).
    void ChangeDir(const QByteArray &path, bool log);
    void SetCurrentDir(const QByteArray &path);
    // A name starting with "/" is a path, taken as given; in other names "\" becomes "/" and
    // the folder is made in the current folder.
    void MakeDir(const QByteArray &name, bool log);
    void Rename(const QByteArray &oldName, const QByteArray &newName);
    void DeleteList(const QList<QByteArray> &paths, bool log);
    // RMD of each folder in the order given and nothing else, so a folder that still holds
    // anything stays (the server refuses it).
    void RemoveFolders(const QList<QByteArray> &paths, bool log);
    // Names starting with "/" are paths; others are in the current folder.
    void SetAttributes(const QList<QByteArray> &names, const QByteArray &mode, bool log);
    void SendCommand(const QByteArray &text);
    void DownloadForEdit(const QByteArray &remoteName, const QString &localFile);
    void UploadEdited(const QString &localFile, const QByteArray &remoteName);

    // The folder tree. Detached, listings leave it alone.
    TRemoteTreeModel *TreeModel() { return &m_tree; }
    void AttachTree(bool attached);
    // The window reports the node the user selected in its view.
    void TreeSelectionChanged(const QModelIndex &index);

    // State.
    TConnState ConnState() const { return m_connState; }
    bool LoggedIn() const { return m_loggedIn; }
    bool LogInDone() const { return m_logInDone; }
    int Attempts() const { return m_attempts; }
    const QByteArray &HomeDir() const { return m_homeDir; }
    const QByteArray &CurrentDir() const { return m_currentDir; }
    const QByteArray &LastCreatedDir() const { return m_lastCreatedDir; }
    // The folder of the last MakeDir, as OnDirCreated names it.
    const QByteArray &TargetPath() const { return m_targetPath; }
    int ResumeSupport() const { return m_resumeSupport; }
    bool ResumeSupported() const { return m_resumeSupport == 1; }
    int ConnectedSeconds() const;
    // The last listing of the current folder as parsed; null before the first.
    const std::shared_ptr<const TListing> &Listing() const { return m_parsedListing; }
    TFtpCommand CurrentCommand() const { return m_currentCommand; }
    // The reply that ended the last request, "426 超时" when it timed out.
    const QByteArray &LastReply() const { return m_lastReply; }
    // Inside a completion's notification: the request ended in failure.
    bool LastRequestFailed() const { return m_lastError != 0; }
    bool Busy() const { return m_busy; }
    int QueuedCount() const { return m_queue.Count(); }
    TFtpCli *Engine();
    // The remote file of the command in hand (or the last one).
    QByteArray RemoteFileInHand() const;
    // The server tells file digests (HASH or an X-command), as its features said at log-in.
    bool TellsDigests() const;
    // Remote names and paths to text and back; everything that shows them or takes them
    // typed goes through it.
    const TNameCodec &Names() const { return m_names; }

    // The inactivity limit of every request, 60 seconds unless a test shortens it.
    void SetWaitTimeoutMs(int ms) { m_waitTimeoutMs = ms; }
    int WaitTimeoutMs() const { return m_waitTimeoutMs; }
    // The millisecond clock behind ConnectedSeconds; a monotonic clock unless replaced.
    void SetClock(std::function<qint64()> ms) { m_clock = std::move(ms); }

signals:
    void OnCommand(TFtpMainThread *session, const QString &text);
    void OnResponse(TFtpMainThread *session, const QString &text, bool isError);
    void OnInfo(TFtpMainThread *session, const QString &text);
    void OnError(TFtpMainThread *session, const QString &text, int code);
    void OnConnecting(TFtpMainThread *session);
    void OnConnected(TFtpMainThread *session);
    void OnDisconnected(TFtpMainThread *session);
    void OnIdleTime(TFtpMainThread *session, int seconds);
    void OnReady(TFtpMainThread *session);
    // The listing of `dir`, parsed once for everyone who shows it; right before OnListReceived.
    void OnListing(TFtpMainThread *session, const QByteArray &dir, const std::shared_ptr<const TListing> &listing);
    void OnListReceived(TFtpMainThread *session);
    void OnDirCreated(TFtpMainThread *session, const QByteArray &path);
    void OnTreeSelect(TFtpMainThread *session, const QByteArray &path);
    void OnEditDownloaded(TFtpMainThread *session);
    void OnEditUploaded(TFtpMainThread *session);
    // Every completion, after its replies were flushed: the command, the reply code and the
    // error value (0 for success). Front ends without a window judge their operations by it.
    void OnCommandDone(TFtpMainThread *session, TFtpCommand command, int code, int error);

private:
    using Routine = void (TFtpMainThread::*)();
    struct TimerSlot {
        bool Enabled = false;
        Routine Run = nullptr;
        int Interval = 1;
        int Counter = 0;
    };

    // Queue and dispatch (tftpmainthread.cpp).
    void Queue(std::initializer_list<TFtpCommand> commands, bool post = true);
    void QueueFront(TFtpCommand command);
    void ClearQueue();
    bool QueueFirstIs(TFtpCommand command);
    void PostRun();
    void RunQueue();
    void StartRequest(TFtpCommand command);
    void RequestFinished(TFtpRequestKind kind, int error);
    void RequestRefused(TFtpRequestKind kind, const QString &message);
    void HandleCompletion(TFtpRequestKind kind, int error, bool refused);
    void AfterCompletion();
    bool FatalReplyCheck();
    void BeforeCommand(QByteArray &command);
    void ReplyLine();
    void FlushReplies();
    void Tick();
    void IdleTick();
    void WatchdogFired();
    void Info(const QString &text) { emit OnInfo(this, text); }
    void Error(const QString &text, int code) { emit OnError(this, text, code); }
    // Listings of a server that announced MLST are MLSD facts, else LIST lines; a delete walk
    // reads LIST lines.
    TListingFormat ListFormat() const;
    void NewListingStream(bool attach);
    QByteArray DirWithSlash() const;

    // Connecting and log-in (tftpmainthread_login.cpp).
    QString HostForm() const;
    QString EngineHostForm() const;
    void Connecting();
    void ControlConnected();
    void CertificateQuestion(const TCertificateQuestion &question);
    void ControlClosed();
    void OpenFinished();
    void NextLogInStep(bool post);
    void CommandStepFinished();
    void UserFinished();
    void PassFinished();
    void PasswordMissing();
    void LogInFailed();
    void RetryOrGiveUp();
    void Retry();
    void LogInComplete();
    void RestFinished();
    void Disconnecting();
    void ManualCommand(const QByteArray &text, Routine next, bool secret = false);

    // Browsing (tftpmainthread_browse.cpp).
    void StartTransfer(TFtpCommand command);
    void ListCurrentFolder(bool post);
    void CwdFinished();
    void PwdFinished();
    void DirFinished();
    void MkdFinished();
    void RenameFinished();
    void ChmodFinished();
    void ScanOrDelete();
    void ScanListed();
    void CheckNextParent();
    void ParentListed();
    void ListForWalk(const QByteArray &dir, Routine listed);
    void WalkListing();
    void DeleteStep();
    void ChmodStep();
    void TreeUpdate();
    void SelectNode(const QModelIndex &index);
    void TreeSelection(const QModelIndex &index);
    void PostStep(Routine step);
    // Runs `op` now when the engine is idle and nothing is queued, else after the work in
    // hand: operations set engine fields that a running request still reads.
    void Defer(std::function<void()> op);

    TNameCodec m_names;
    TSessionEngine *m_engine = nullptr;
    TCommandSequence m_queue;
    std::unique_ptr<TListingStream> m_listing;
    std::shared_ptr<const TListing> m_parsedListing;
    QTimer m_ticker;
    QTimer m_watchdog;
    int m_waitTimeoutMs = 60000;
    TimerSlot m_retrySlot;
    TimerSlot m_idleSlot;
    TRemoteTreeModel m_tree;
    bool m_treeAttached = false;

    TConnState m_connState = csIdle;
    bool m_loggedIn = false;
    bool m_logInDone = false;
    int m_attempts = 0;
    QByteArray m_homeDir;
    QByteArray m_currentDir;
    int m_resumeSupport = -1;
    int m_lastError = 0;
    int m_lastCode = 0;
    QByteArray m_lastReply;
    QByteArray m_replyLines;
    bool m_logReplies = true;
    Routine m_continuation = nullptr;
    bool m_cancelled = false;
    bool m_closedByUser = false;
    bool m_triedPassive = false;
    bool m_triedActive = false;
    int m_idleSeconds = 0;
    TFtpCommand m_currentCommand = fcNone;
    QList<int> m_errorCodes;
    bool m_initialConnect = false;
    bool m_busy = false;             // a request was started and its completion has not come
    bool m_discardCompletion = false;  // the running request was cancelled by a disconnect
    bool m_timedOut = false;
    QElapsedTimer m_monotonic;
    std::function<qint64()> m_clock;
    qint64 m_connectedStart = -1;    // clock readings; -1: not taken
    qint64 m_connectedStop = -1;

    QByteArray m_targetPath;
    QByteArray m_lastCreatedDir;
    QByteArray m_manualText;
    bool m_manualSecret = false;     // the manual command carries a password
    TLogInPlan m_plan;               // of the log-in under way
    qsizetype m_step = 0;            // its next step
    std::optional<TRemoteWalk> m_deleteWalk;  // the folders a delete will list
    TRemoteWalk::TFolder m_scanFolder;        // the one being listed
    QList<QByteArray> m_chosenFolders;        // until their parents' LIST tells links from folders
    QList<QByteArray> m_removeList;
    QList<QByteArray> m_deleteFiles;
    QByteArray m_scanDir;
    QList<QByteArray> m_parentChecks;  // folders whose LIST tells whether a chosen folder is a link
    bool m_walkByList = false;       // a delete walk runs: listings by LIST, which shows links
    Routine m_walkListed = nullptr;  // takes the walk's listing in hand
    QList<QByteArray> m_chmodList;
    QByteArray m_chmodText;
    bool m_chmodOk = false;
    QByteArray m_commandLines;       // every reply line since the last dispatch
    QList<std::function<void()>> m_pending;
};
