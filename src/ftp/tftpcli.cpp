/*
 * Wraps the asynchronous engine of TCustomFtpCli in blocking calls. Each public operation hands a
 * request starter to Run. A starter that throws becomes a plain false; otherwise Run enters
 * WaitUntilReady, which handles the calling thread's events until IsReady holds. A single-shot
 * deadline timer only sets m_timedOut: it is restarted by DataActivity while data moves and paused
 * by AwaitingAnswer while a question is open. m_waitDepth counts waits nested inside one another's
 * handlers, so only the outermost one stops the timer. LogIn chains Open, User, Pass and free
 * commands along a log-in plan.
 */
#include "tftpcli.h"

#include "proxylogin.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>

TFtpCli::TFtpCli(QObject *parent) : TCustomFtpCli(parent)
{
    // Single shot, and it only raises the flag; the loop in WaitUntilReady sees it on its next
    // pass and does the cancelling.
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { m_timedOut = true; });
}

TFtpCli::~TFtpCli() = default;

void TFtpCli::DataActivity()
{
    // Restarts the full time-out only while a wait has the timer running, so activity outside a
    // blocking call, or during a stopped certificate question, starts no timer.
    if (m_deadline.isActive())
        m_deadline.start(m_waitTimeoutMs);
}

// The user may take any time to decide about a certificate.
void TFtpCli::AwaitingAnswer(bool waiting)
{
    // Restarted only while some wait is in progress and a limit is set, since 0 means waiting
    // without limit.
    if (waiting)
        m_deadline.stop();
    else if (m_waitDepth > 0 && m_waitTimeoutMs > 0)
        m_deadline.start(m_waitTimeoutMs);
}

// Qt's own event dispatcher sends the posted events and then sleeps until the next one:
// a wait ended by a posted call (a cancel from another thread, a failed lookup) must wake.
void TFtpCli::ReadyAfterPostedCall()
{
    // With no wait blocked in processEvents there is nothing to wake.
    if (m_waitDepth > 0)
        QAbstractEventDispatcher::instance()->interrupt();
}

// The thread's events are handled batch by batch and the engine's state is looked at after
// each: nothing has to wake the wait, which saves a wake-up per request.
bool TFtpCli::WaitUntilReady()
{
    // Cleared per wait, so TimedOut reports the last wait only.
    m_timedOut = false;
    if (m_waitTimeoutMs > 0)
        m_deadline.start(m_waitTimeoutMs);
    QAbstractEventDispatcher *events = QAbstractEventDispatcher::instance();
    // Counted before the loop, so handlers run inside it see a wait in progress and may restart
    // the timer.
    ++m_waitDepth;
    while (!IsReady()) {
        // Application shutdown and a QThread interruption request end the wait the same way a
        // time-out does.
        const bool shuttingDown = QCoreApplication::closingDown() ||
                                  QThread::currentThread()->isInterruptionRequested();
        if (m_timedOut || shuttingDown) {
            --m_waitDepth;
            m_deadline.stop();
            // Cancelled before the error text and code are set, so these two assignments are what
            // the caller reads afterwards.
            TCustomFtpCli::Cancel();
            m_errorText = QByteArray("426 超时");
            m_replyCode = 1426;
            return false;
        }
        // Sleeps until at least one event arrives, then handles a batch; a posted call that ends
        // the wait wakes it through ReadyAfterPostedCall.
        events->processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Only the outermost wait stops the deadline; an inner wait returning leaves the outer one's
    // timer running.
    if (--m_waitDepth == 0)
        m_deadline.stop();
    // Ready is not success: a result code of 0 is.
    return ResultCode() == 0;
}

template <typename Start>
bool TFtpCli::Run(Start start)
{
    // Only std::exception is caught; a starter that throws one returns false at once and never
    // enters the wait.
    try {
        start();
    } catch (const std::exception &) {
        return false;
    }
    return WaitUntilReady();
}

void TFtpCli::StartChMod()
{
    // Checked before anything is sent; with the default mode a file "a.txt" gives "SITE CHMOD 700
    // a.txt".
    if (RemoteFile.isEmpty())
        throw FtpException(QStringLiteral("主机文件名为空"));
    IssueCommand(rkChMod, spChMod, "SITE CHMOD " + ChmodMode + ' ' + RemoteFile, {200});
}

void TFtpCli::StartNoop() { IssueCommand(rkNoop, spNoop, "NOOP", {200}); }

void TFtpCli::StartCommand(const QByteArray &text, const QList<int> &accepted)
{
    IssueCommand(rkCommand, spNone, text, accepted);
}

bool TFtpCli::Open() { return Run([this] { StartOpen(); }); }
bool TFtpCli::Connect() { return Run([this] { RequestConnect(); }); }
bool TFtpCli::User() { return Run([this] { StartUser(); }); }
bool TFtpCli::Pass() { return Run([this] { StartPass(); }); }
bool TFtpCli::Cwd() { return Run([this] { StartCwd(); }); }
bool TFtpCli::Pwd() { return Run([this] { StartPwd(); }); }
bool TFtpCli::CDup() { return Run([this] { StartCDup(); }); }
bool TFtpCli::TypeSet() { return Run([this] { StartTypeSet(); }); }
bool TFtpCli::TypeBinary() { return Run([this] { StartTypeBinary(); }); }
bool TFtpCli::TypeAscii() { return Run([this] { StartTypeAscii(); }); }
bool TFtpCli::Syst() { return Run([this] { StartSyst(); }); }
bool TFtpCli::Size() { return Run([this] { StartSize(); }); }
bool TFtpCli::Mkd() { return Run([this] { StartMkd(); }); }
bool TFtpCli::Rmd() { return Run([this] { StartRmd(); }); }
bool TFtpCli::Dele() { return Run([this] { StartDele(); }); }
bool TFtpCli::RenFrom() { return Run([this] { StartRenFrom(); }); }
bool TFtpCli::RenTo() { return Run([this] { StartRenTo(); }); }
bool TFtpCli::Rename() { return Run([this] { RequestRename(); }); }
bool TFtpCli::Abor() { return Run([this] { StartAbor(); }); }
bool TFtpCli::Quote() { return Run([this] { StartQuote(); }); }
bool TFtpCli::Quit() { return Run([this] { StartQuit(); }); }
bool TFtpCli::Rest() { return Run([this] { StartRest(); }); }
bool TFtpCli::Feat() { return Run([this] { StartFeat(); }); }
bool TFtpCli::Noop() { return Run([this] { StartNoop(); }); }
bool TFtpCli::ChMod() { return Run([this] { StartChMod(); }); }

bool TFtpCli::Command(const QByteArray &text, const QList<int> &accepted)
{
    // Capture by reference is enough, because Run calls the starter before it returns, while text
    // and accepted still live.
    return Run([&] { StartCommand(text, accepted); });
}

bool TFtpCli::AskDigest(const TDigestPlan &plan, const QByteArray &path, qint64 size)
{
    // The file-sized time-out holds for this one command and the caller's value is put back
    // afterwards, whatever the command's outcome.
    const int waitMs = m_waitTimeoutMs;
    m_waitTimeoutMs = DigestWaitMs(waitMs, size);
    const bool told = Command(DigestCommand(plan, path), {213, 250});
    m_waitTimeoutMs = waitMs;
    return told;
}

bool TFtpCli::Dir() { return Run([this] { RequestDir(); }); }
bool TFtpCli::Ls() { return Run([this] { RequestLs(); }); }
bool TFtpCli::Get() { return Run([this] { RequestGet(); }); }
bool TFtpCli::RestGet() { return Run([this] { RequestRestGet(); }); }
bool TFtpCli::Put() { return Run([this] { RequestPut(); }); }
bool TFtpCli::RestPut() { return Run([this] { RequestRestPut(); }); }
bool TFtpCli::Append() { return Run([this] { RequestAppend(); }); }

bool TFtpCli::TransferProgress()
{
    // Each progress call counts as activity and pushes the deadline forward, even with no handler
    // set.
    DataActivity();
    if (!OnTransferProgress)
        return false;
    bool abort = false;
    // The position counts from the resume offset: resumed at 1000 bytes with 500 sent, the handler
    // sees 1500.
    OnTransferProgress(this, abort, BytesDone() + ResumePos);
    return abort;
}

bool TFtpCli::Cancel() { return Run([this] { TCustomFtpCli::Cancel(); }); }

bool TFtpCli::LogIn(const TConnection &connection, const std::atomic<bool> &abort)
{
    const TLogInPlan plan = LogInPlan(connection);
    // An unknown plan fails before any connection is opened.
    if (!plan.Known)
        return false;
    Host = plan.Host;
    Port = plan.Port;
    Tls = connection.Tls;
    // abort is only looked at before Open and between steps; a step already waiting runs until it
    // ends.
    if (abort || !Open())
        return false;
    for (qsizetype i = 0; i < plan.Steps.size(); ++i) {
        const TLogInStep &step = plan.Steps[i];
        if (abort)
            return false;
        if (step.Verb == "USER") {
            LoginUser = step.Argument;
            if (!User())
                return false;
            // With steps USER, PASS, ACCT, a USER answered 230 moves i past PASS to ACCT; any
            // other accepted answer sends PASS next.
            if (ReplyCode() == 230 && i + 1 < plan.Steps.size() && plan.Steps[i + 1].Verb == "PASS")
                ++i;
        } else if (step.Verb == "PASS") {
            LoginPassword = step.Argument;
            if (!Pass())
                return false;
        } else if (!Command(step.CommandText(), step.Accepted)) {
            return false;
        }
    }
    return true;
}
