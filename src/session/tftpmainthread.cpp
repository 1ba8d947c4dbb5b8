/*
 * Drives one FTP session by feeding a TSessionEngine from a queue of TFtpCommand values, one
 * request at a time. RunQueue takes the front command, sets m_busy and starts the matching engine
 * request. The engine's finish callback reaches HandleCompletion, which records the code and
 * reply, logs, emits OnCommandDone and calls a per-kind handler before AfterCompletion.
 * AfterCompletion then runs deferred operations, posts the next run, calls the continuation or
 * emits OnReady. A periodic ticker drives the retry and keep-alive slots, and a single-shot
 * watchdog, restarted by engine activity, cancels a stalled request.
 */
#include "tftpmainthread.h"

#include "remotepath.h"
#include "tsessionengine.h"

#include <QtCore/QMetaObject>
#include <QtCore/QRandomGenerator>

// The engine is owned here and deleted in the destructor after its callbacks are cleared; each
// callback routes back into a member of this object.
TFtpMainThread::TFtpMainThread(QObject *parent, int tickMs)
    : QObject(parent), m_engine(new TSessionEngine(this)), m_tree(nullptr, &m_names)
{
    m_monotonic.start();
    // Milliseconds since construction; ConnectedSeconds reads its times from this.
    m_clock = [this] { return m_monotonic.elapsed(); };
    m_ticker.setInterval(tickMs);
    connect(&m_ticker, &QTimer::timeout, this, &TFtpMainThread::Tick);
    m_ticker.start();
    // Progress and activity restart it only while it is already running, so it fires after
    // m_waitTimeoutMs with nothing moving, and only RunQueue starts it.
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, &TFtpMainThread::WatchdogFired);
    m_retrySlot.Run = &TFtpMainThread::Retry;
    m_idleSlot.Run = &TFtpMainThread::IdleTick;

    TSessionEngine &e = *m_engine;
    e.OnBeforeCommand = [this](TCustomFtpCli *, QByteArray &command) { BeforeCommand(command); };
    e.OnReplyLine = [this](TCustomFtpCli *) { ReplyLine(); };
    e.OnControlConnected = [this](TCustomFtpCli *, int) { ControlConnected(); };
    e.OnCertificateQuestion = [this](TCustomFtpCli *, const TCertificateQuestion &q) { CertificateQuestion(q); };
    e.OnControlClosed = [this](TCustomFtpCli *, int) { ControlClosed(); };
    e.OnRequestFinished = [this](TCustomFtpCli *, TFtpRequestKind kind, int error) { RequestFinished(kind, error); };
    e.OnTransferProgress = [this](TFtpCli *, bool &abort, qint64 position) {
        if (m_watchdog.isActive())
            m_watchdog.start(m_waitTimeoutMs);
        if (OnListProgress)
            OnListProgress(this, abort, position);
    };
    e.OnActivity = [this] {
        if (m_watchdog.isActive())
            m_watchdog.start(m_waitTimeoutMs);
    };
}

TFtpMainThread::~TFtpMainThread()
{
    // The engine goes down with us; nothing of it may call back into a half-destroyed session.
    m_engine->OnBeforeCommand = nullptr;
    m_engine->OnReplyLine = nullptr;
    m_engine->OnControlConnected = nullptr;
    m_engine->OnCertificateQuestion = nullptr;
    m_engine->OnControlClosed = nullptr;
    m_engine->OnRequestFinished = nullptr;
    m_engine->OnTransferProgress = nullptr;
    m_engine->OnActivity = nullptr;
    delete m_engine;
    m_engine = nullptr;
}

TFtpCli *TFtpMainThread::Engine() { return m_engine; }

QByteArray TFtpMainThread::RemoteFileInHand() const { return m_engine->RemoteFile; }

bool TFtpMainThread::TellsDigests() const
{
    return ChooseDigest(m_engine->Features()).Algorithm != TDigestAlgorithm::None;
}

// Whole seconds from connect to disconnect, or up to now while still connected: a start of 1500
// and a stop of 62900 give 61. The result is 0 while m_connectedStart is negative.
int TFtpMainThread::ConnectedSeconds() const
{
    if (m_connectedStart < 0)
        return 0;
    const qint64 stop = m_connectedStop >= 0 ? m_connectedStop : m_clock();
    return int((stop - m_connectedStart) / 1000);
}

TListingFormat TFtpMainThread::ListFormat() const
{
    // MLSD is used only when the server's features include it and m_walkByList is not set.
    return m_engine->Features().Mlsd && !m_walkByList ? TListingFormat::Mlsd : TListingFormat::List;
}

void TFtpMainThread::NewListingStream(bool attach)
{
    auto stream = std::make_unique<TListingStream>(MaxListLines, QDate(), ListFormat());
    // Without attach, the engine's pointer is cleared if it still names the old stream, because
    // the assignment below frees that stream.
    if (attach)
        m_engine->LocalStream = stream.get();
    else if (m_engine->LocalStream == m_listing.get())
        m_engine->LocalStream = nullptr;
    m_listing = std::move(stream);
}

QByteArray TFtpMainThread::DirWithSlash() const
{
    return WithSlash(m_currentDir);
}

// ---- The queue ----

void TFtpMainThread::Queue(std::initializer_list<TFtpCommand> commands, bool post)
{
    m_queue.Append(commands);
    // Without post nothing starts now; a later completion's AfterCompletion runs the queue on.
    if (post)
        PostRun();
}

void TFtpMainThread::QueueFront(TFtpCommand command) { m_queue.Insert(0, {command}); }
void TFtpMainThread::ClearQueue() { m_queue.SetCount(0); }
bool TFtpMainThread::QueueFirstIs(TFtpCommand command) { return m_queue.Count() > 0 && m_queue.Item(0) == command; }

void TFtpMainThread::PostRun()
{
    // Queued, so RunQueue starts from the event loop and never inside the callback or completion
    // that called this.
    QMetaObject::invokeMethod(this, &TFtpMainThread::RunQueue, Qt::QueuedConnection);
}

void TFtpMainThread::Defer(std::function<void()> op)
{
    // Runs op at once only when nothing is in flight or queued; otherwise op waits in m_pending
    // until AfterCompletion finds the queue empty.
    if (!m_busy && m_queue.Count() == 0)
        op();
    else
        m_pending.append(std::move(op));
}

void TFtpMainThread::PostStep(Routine step)
{
    // Two hops: the step is posted to the event loop first and then passed through Defer, so it
    // also waits for a busy engine.
    QMetaObject::invokeMethod(
        this, [this, step] { Defer([this, step] { (this->*step)(); }); }, Qt::QueuedConnection);
}

namespace {
// fcRestGet becomes rkRestGet only when resumeSupport is 1 and a plain rkGet otherwise; fcRest0
// shares rkRest, and fcNone, fcCheck, fcPort and fcSite give rkNone.
TFtpRequestKind KindOf(TFtpCommand command, int resumeSupport)
{
    switch (command) {
    case fcOpen: return rkOpen;
    case fcUser: return rkUser;
    case fcPass: return rkPass;
    case fcCwd: return rkCwd;
    case fcSize: return rkSize;
    case fcMkd: return rkMkd;
    case fcRmd: return rkRmd;
    case fcRenFrom: return rkRenFrom;
    case fcRenTo: return rkRenTo;
    case fcRename: return rkRename;
    case fcGet: return rkGet;
    case fcDir: return rkDir;
    case fcQuit: return rkQuit;
    case fcSyst: return rkSyst;
    case fcDele: return rkDele;
    case fcPwd: return rkPwd;
    case fcQuote: return rkQuote;
    case fcPut: return rkPut;
    case fcTypeSet: return rkTypeSet;
    case fcRest: return rkRest;
    case fcCDup: return rkCDup;
    case fcLs: return rkLs;
    case fcAppend: return rkAppend;
    case fcAbortXfer: return rkAbor;
    case fcRest0: return rkRest;
    case fcRestGet: return resumeSupport == 1 ? rkRestGet : rkGet;
    case fcChMod: return rkChMod;
    case fcNoop: return rkNoop;
    case fcManualCmd: return rkCommand;
    case fcFeat: return rkFeat;
    case fcNone: case fcCheck: case fcPort: case fcSite: break;
    }
    return rkNone;
}
}  // namespace

// The *run* message: starts the first queued command once the engine is free. A run that
// arrives while a request is under way does nothing; that request's completion runs the
// queue on.
void TFtpMainThread::RunQueue()
{
    if (m_busy || m_queue.Count() == 0)
        return;
    // Reply codes that FlushReplies marks as errors; they are reset for every command and adjusted
    // per command below.
    m_errorCodes = {500, 501, 502, 503, 504, 530};
    m_idleSlot.Enabled = false;
    m_idleSeconds = 0;
    m_currentCommand = m_queue.Item(0);
    m_queue.Delete(0, 1);
    // On cancel the engine is cancelled and the queue emptied without AfterCompletion, so this
    // path emits no OnReady.
    if (m_cancelled) {
        m_engine->TCustomFtpCli::Cancel();
        ClearQueue();
        m_currentCommand = fcNone;
        return;
    }
    switch (m_currentCommand) {
    case fcCwd: case fcMkd: case fcDele: case fcPut: case fcChMod: m_errorCodes.append(550); break;
    case fcDir: m_errorCodes.append(500); break;
    case fcFeat: m_errorCodes.clear(); break;  // a server without FEAT is no fault
    default: break;
    }
    const TFtpRequestKind kind = KindOf(m_currentCommand, m_resumeSupport);
    if (kind == rkNone) {
        AfterCompletion();  // a marker: nothing to send
        return;
    }
    m_commandLines.clear();
    // Set before starting, so Defer and further runs wait for this request; RequestFinished clears
    // it.
    m_busy = true;
    try {
        StartRequest(m_currentCommand);
    } catch (const FtpException &e) {
        // Cleared before the refusal is handled, so the AfterCompletion it reaches can start the
        // next command.
        m_busy = false;
        RequestRefused(kind, e.Message());
        return;
    }
    // With a limit of 0 or less no watchdog runs for this request.
    if (m_waitTimeoutMs > 0)
        m_watchdog.start(m_waitTimeoutMs);
}

void TFtpMainThread::StartRequest(TFtpCommand command)
{
    TSessionEngine &e = *m_engine;
    switch (command) {
    case fcOpen: e.StartOpen(); break;
    case fcUser: e.StartUser(); break;
    case fcPass: e.StartPass(); break;
    case fcCwd: e.StartCwd(); break;
    case fcSize: e.StartSize(); break;
    case fcMkd: e.StartMkd(); break;
    case fcRmd: e.StartRmd(); break;
    case fcRenFrom: e.StartRenFrom(); break;
    case fcRenTo: e.StartRenTo(); break;
    case fcRename: e.RequestRename(); break;
    case fcQuit: e.StartQuit(); break;
    case fcSyst: e.StartSyst(); break;
    case fcDele: e.StartDele(); break;
    case fcPwd: e.StartPwd(); break;
    case fcQuote: e.StartQuote(); break;
    case fcTypeSet: e.StartTypeSet(); break;
    case fcRest: e.StartRest(); break;
    case fcCDup: e.StartCDup(); break;
    case fcAbortXfer: e.StartAbor(); break;
    case fcRest0:
        e.ResumePos = 0;
        e.StartRest();
        break;
    case fcChMod: e.StartChMod(); break;
    case fcNoop: e.StartNoop(); break;
    case fcManualCmd: e.StartCommand(m_manualText, {}); break;
    case fcFeat: e.StartFeat(); break;
    case fcGet: case fcRestGet: case fcDir: case fcLs: case fcPut: case fcAppend:
        StartTransfer(command);
        break;
    case fcNone: case fcCheck: case fcPort: case fcSite: break;
    }
}

// A request the engine refused before sending anything has no completion of its own; it is
// handled as a failed one, so a log-in never hangs and the window always hears of it.
void TFtpMainThread::RequestRefused(TFtpRequestKind kind, const QString &message)
{
    // Nothing was sent, so no reply will restart the idle count.
    m_idleSlot.Enabled = m_engine->Connected();
    // The refusal gets a synthetic "500 " reply built from the message, and refused=true keeps 500
    // as the code instead of asking the engine.
    Error(message, 500);
    m_lastReply = QByteArray("500 ") + message.toUtf8();
    HandleCompletion(kind, 500, true);
}

void TFtpMainThread::RequestFinished(TFtpRequestKind kind, int error)
{
    m_busy = false;
    m_watchdog.stop();
    if (m_discardCompletion) {
        // The end of a request that a disconnect cancelled: nothing is left to decide.
        m_discardCompletion = false;
        m_timedOut = false;
        if (m_queue.Count() > 0)
            PostRun();
        return;
    }
    HandleCompletion(kind, error, false);
}

void TFtpMainThread::HandleCompletion(TFtpRequestKind kind, int error, bool refused)
{
    m_lastError = error;
    // The code is chosen in this order: a refusal gives 500, a time-out 1426 with the fixed
    // time-out reply, an engine failure its failure code and text, and success the last reply
    // code.
    if (refused) {
        m_lastCode = 500;
    } else if (m_timedOut) {
        m_lastCode = 1426;
        m_lastReply = QByteArray("426 超时");
    } else if (error != 0) {
        m_lastReply = m_engine->FailureText();
        m_lastCode = m_engine->FailureCode();
    } else {
        m_lastCode = m_engine->ReplyCode();
        m_lastReply = m_engine->LastReply();
    }
    m_timedOut = false;
    // Flushed after m_lastCode is set, because FlushReplies colours the lines by that code.
    if (m_logReplies)
        FlushReplies();
    emit OnCommandDone(this, m_currentCommand, m_lastCode, error);
    // The per-kind handlers run before the queue is cleared, so they still see m_lastError and the
    // queued commands.
    switch (kind) {
    case rkOpen: OpenFinished(); break;
    case rkUser: UserFinished(); break;
    case rkPass: PassFinished(); break;
    case rkRest: RestFinished(); break;
    case rkCwd: CwdFinished(); break;
    case rkDir: DirFinished(); break;
    case rkMkd: MkdFinished(); break;
    case rkRename: RenameFinished(); break;
    case rkChMod: ChmodFinished(); break;
    case rkPwd: PwdFinished(); break;
    case rkGet: case rkRestGet: emit OnEditDownloaded(this); break;
    case rkPut: emit OnEditUploaded(this); break;
    case rkTypeSet:
        // The editor waits for the end of its transfer even when the TYPE before it failed.
        if (m_lastError != 0 && QueueFirstIs(fcGet))
            emit OnEditDownloaded(this);
        else if (m_lastError != 0 && QueueFirstIs(fcPut))
            emit OnEditUploaded(this);
        break;
    default: break;
    }
    // An error drops the rest of the queue, and m_lastError is reset so the next completion starts
    // clean.
    if (m_lastError != 0) {
        ClearQueue();
        m_lastError = 0;
    }
    AfterCompletion();
}

void TFtpMainThread::AfterCompletion()
{
    // Operations that waited for the engine go before the continuation of the work in hand.
    while (m_queue.Count() == 0 && !m_pending.isEmpty())
        m_pending.takeFirst()();
    // The pending loop stops once an operation queues a command, so later pending operations wait
    // for that command's completion; a queue is run first, then the continuation, else OnReady.
    if (m_queue.Count() > 0)
        PostRun();
    else if (m_continuation)
        (this->*m_continuation)();
    else
        emit OnReady(this);
}

bool TFtpMainThread::FatalReplyCheck()
{
    // 421, 530, 426 and 1426 count as fatal: the queue is dropped and an error raised with
    // m_lastError offset by 30000, so 421 becomes 30421. Any other code returns false and changes
    // nothing.
    if (m_lastCode != 421 && m_lastCode != 530 && m_lastCode != 426 && m_lastCode != 1426)
        return false;
    m_replyLines = m_lastReply;
    ClearQueue();
    m_lastError = m_lastCode + 30000;
    Error(m_names.Decode(m_replyLines), m_lastError);
    m_replyLines.clear();
    return true;
}

// ---- Logging ----

void TFtpMainThread::BeforeCommand(QByteArray &command)
{
    // Both the LIST extension and the logged line happen only when replies are logged.
    if (!m_logReplies)
        return;
    const QByteArray &extra = Settings.ListExtraCmd;
    // Settings.ListExtraCmd goes right after the verb: with extra "X", "LIST /pub" becomes "LIST X
    // /pub" and "LIST" becomes "LIST X". Manual commands are sent as typed.
    if (command.left(4).toUpper() == "LIST" && !extra.isEmpty() && m_currentCommand != fcManualCmd) {
        const qsizetype blank = command.indexOf(' ');
        if (blank < 0)
            command += ' ' + extra;
        else
            command.insert(blank, ' ' + extra);
    }
    QByteArray shown = command;
    // Only the shown copy is masked: "PASS abc" is logged as "PASS ********", and so is a manual
    // command marked secret.
    if (command.startsWith("PASS") || (m_currentCommand == fcManualCmd && m_manualSecret))
        shown = command.left(command.indexOf(' ')) + " ********";
    emit OnCommand(this, m_names.Decode(shown));
}

void TFtpMainThread::ReplyLine()
{
    m_idleSlot.Enabled = true;
    const QByteArray &line = m_engine->LastReply();
    // Each line is added with a leading '\r'; m_commandLines keeps them for the whole request even
    // with logging off, while m_replyLines keeps them only until a flush.
    m_commandLines += '\r' + line;
    m_replyLines += '\r' + line;
    if (!m_logReplies) {
        m_replyLines.clear();
        return;
    }
    switch (m_currentCommand) {
    case fcOpen: case fcPass: case fcGet: case fcDir: case fcPut: case fcManualCmd:
        if (m_engine->CurrentStep() == spPort && m_engine->ReplyCode() != 0) {
            // The answer to PORT or PASV goes to the log before the transfer, marked by its
            // own code rather than by the last completion's.
            m_lastCode = m_engine->ReplyCode();
            FlushReplies();
        }
        break;
    default:
        break;
    }
}

void TFtpMainThread::FlushReplies()
{
    // One colour, from the current code, applies to every line flushed; splitting "\r227 a\r150 b"
    // gives an empty first piece, which is skipped.
    const bool isError = m_errorCodes.contains(m_lastCode);
    const QList<QByteArray> pieces = m_replyLines.split('\r');
    m_replyLines.clear();
    for (const QByteArray &piece : pieces)
        if (!piece.isEmpty())
            emit OnResponse(this, m_names.Decode(piece), isError);
}

// ---- Timer ----

void TFtpMainThread::Tick()
{
    // Each enabled slot counts ticks and runs its routine when the count reaches Interval, then
    // starts again from 0; Tick does not reset a disabled slot's count.
    for (TimerSlot *slot : {&m_retrySlot, &m_idleSlot}) {
        if (!slot->Enabled)
            continue;
        if (++slot->Counter >= slot->Interval) {
            slot->Counter = 0;
            (this->*slot->Run)();
        }
    }
}

void TFtpMainThread::IdleTick()
{
    ++m_idleSeconds;
    const int interval = Settings.KeepAliveInterval;
    // Each call but the one that hits the interval only reports the count: with interval 60, calls
    // 1 to 59 report 1 to 59, and call 60 reports 0 and sets up one keep-alive. An interval of 0
    // or less sends none.
    if (interval <= 0 || m_idleSeconds != interval) {
        emit OnIdleTime(this, m_idleSeconds);
        return;
    }
    emit OnIdleTime(this, 0);
    // Deferred, so the keep-alive waits for any running or queued work, and RunQueue then resets
    // the count.
    Defer([this] {
        if (Settings.UseNoop) {
            Queue({fcNoop});
            return;
        }
        // Without UseNoop, one of four commands is picked at random; the TYPE variants set the
        // transfer type first, and the REST variant sets a resume position of 0.
        switch (QRandomGenerator::global()->bounded(4)) {
        case 0:
            Queue({fcPwd});
            break;
        case 1:
            m_engine->TransferType = 'I';
            Queue({fcTypeSet});
            break;
        case 2:
            m_engine->TransferType = 'A';
            Queue({fcTypeSet});
            break;
        default:
            m_engine->ResumePos = 0;
            Queue({fcRest});
            break;
        }
    });
}

// Nothing has moved on either connection for the whole limit: give the request up as the
// blocking engine operations do, with 1426 "426 超时".
void TFtpMainThread::WatchdogFired()
{
    // A time-out that arrives after the request has ended does nothing.
    if (!m_busy)
        return;
    // HandleCompletion reads this as code 1426, and both it and RequestFinished's discard path
    // clear it again.
    m_timedOut = true;
    // The connection closes before the completion arrives; whoever hears of the close first
    // must read the time-out, not the last reply before it.
    m_lastReply = QByteArray("426 超时");
    m_engine->TCustomFtpCli::Cancel();
}
