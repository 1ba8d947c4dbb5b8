// Connecting, logging in through the proxy schemes, retries and disconnecting.
#include "tftpmainthread.h"

#include "tsessionengine.h"

// HostForm shows the target taken from Settings, while EngineHostForm shows what the engine dials;
// after LogInPlan that can be a proxy's host and port instead.
QString TFtpMainThread::HostForm() const { return HostWithPort(Settings.Host, Settings.Port); }
QString TFtpMainThread::EngineHostForm() const { return HostWithPort(m_engine->Host, m_engine->Port); }

void TFtpMainThread::Connect()
{
    // Nothing happens once logged in or while no host is configured.
    if (m_loggedIn || Settings.Host.isEmpty())
        return;
    // A second Connect while an attempt runs or waits would start a rival attempt.
    if (m_connState != csIdle && m_connState != csConnected)
        return;
    Connecting();
}

// Resets all per-attempt state and builds a fresh log-in plan. Retry also comes through here, so
// each retry starts from the same clean state and increments m_attempts, which RetryOrGiveUp
// compares with NumRetry.
void TFtpMainThread::Connecting()
{
    m_connState = csConnecting;
    m_initialConnect = true;
    // The codec is rebuilt from Settings.Charset on every attempt, so a changed charset takes
    // effect on the next connect.
    m_names = TNameCodec(Settings.Charset);
    m_pending.clear();
    // This must run before LocalStream is taken from m_listing further down.
    NewListingStream(false);
    m_cancelled = false;
    m_walkByList = false;
    m_parentChecks.clear();
    m_chosenFolders.clear();
    m_deleteWalk.reset();
    m_triedPassive = false;
    m_triedActive = false;

    TSessionEngine &e = *m_engine;
    e.OwnMessagePump = true;
    e.SetWaitTimeout(60);
    e.RemoteDir = Settings.InitialDir;
    e.Passive = Settings.Passive;
    e.Utf8Names = Settings.UsesUtf8Names();
    e.Tls = Settings.Tls;
    e.TrustStore = TrustStore;
    e.TransferType = 'A';
    e.LocalStream = m_listing.get();

    // With NumRetry 3, the first and second failures lead to a retry and the third gives up.
    // Disconnecting and ControlClosed set the count back to 0.
    ++m_attempts;
    m_lastError = 0;
    m_logInDone = false;
    ClearQueue();
    m_closedByUser = false;
    m_homeDir.clear();
    m_connectedStart = -1;
    m_connectedStop = -1;

    // ClearQueue has already emptied the queue, so an empty queue after this block can only mean
    // the plan was not Known.
    m_plan = LogInPlan(Settings);
    m_step = 0;
    e.Host = m_plan.Host;
    e.Port = m_plan.Port;
    if (m_plan.Known)
        Queue({fcOpen}, false);

    emit OnConnecting(this);
    Info(QStringLiteral("正在连接到 %1").arg(HostForm()));
    if (m_queue.Count() == 0) {
        // An unknown scheme: end the attempt visibly instead of leaving it half begun.
        Error(QStringLiteral("无法连接到 %1").arg(HostForm()), 0);
        Disconnecting();
        return;
    }
    PostRun();
}

void TFtpMainThread::ControlConnected()
{
    Info(QStringLiteral("已连接到 %1，正在等待服务器响应...").arg(EngineHostForm()));
}

// The watchdog is restarted in AnswerCertificate. With no OnCertificate handler the certificate is
// refused at once.
void TFtpMainThread::CertificateQuestion(const TCertificateQuestion &question)
{
    m_watchdog.stop();  // the user may take any time
    if (OnCertificate)
        OnCertificate(this, question);
    else
        AnswerCertificate(false);
}

void TFtpMainThread::AnswerCertificate(bool trust)
{
    if (!m_engine->AwaitingCertificateAnswer())
        return;  // the attempt ended while the user decided
    if (m_busy && m_waitTimeoutMs > 0)
        m_watchdog.start(m_waitTimeoutMs);
    m_engine->AnswerCertificate(trust);
}

// The text and its secrecy flag are held for fcManualCmd. m_continuation names the routine to run
// once this command has finished.
void TFtpMainThread::ManualCommand(const QByteArray &text, Routine next, bool secret)
{
    m_manualText = text;
    m_manualSecret = secret;
    m_logReplies = true;
    m_continuation = next;
    Queue({fcManualCmd}, false);
}

// Queues the log-in step in hand, or completes the log-in after the last one. From a
// completion handler the queue runs on by itself; from a continuation `post` starts it.
void TFtpMainThread::NextLogInStep(bool post)
{
    if (m_step >= m_plan.Steps.size()) {
        if (post)
            LogInComplete();
        else
            m_continuation = &TFtpMainThread::LogInComplete;
        return;
    }
    // USER and PASS go through the engine's own commands, with the step's argument as LoginUser or
    // LoginPassword. Any other verb is sent as raw text, and CommandStepFinished checks its reply
    // against the step's Accepted codes.
    const TLogInStep &step = m_plan.Steps[m_step];
    TSessionEngine &e = *m_engine;
    if (step.Verb == "USER") {
        e.LoginUser = step.Argument;
        Queue({fcUser}, false);
    } else if (step.Verb == "PASS") {
        e.LoginPassword = step.Argument;
        Queue({fcPass}, false);
    } else {
        ManualCommand(step.CommandText(), &TFtpMainThread::CommandStepFinished, step.Secret);
    }
    if (post)
        PostRun();
}

void TFtpMainThread::OpenFinished()
{
    // 220 is the server greeting; 200 is accepted as well. Either one starts the first log-in
    // step.
    if (m_lastCode == 200 || m_lastCode == 220) {
        if (Settings.ProxyType != psNone)
            Info(QStringLiteral("正在尝试通过 FTP 代理访问 %1...").arg(HostForm()));
        NextLogInStep(false);
        return;
    }
    // Once the user has closed the connection, the failure is neither reported nor retried.
    if (m_closedByUser)
        return;
    Error(QStringLiteral("无法连接到 %1").arg(HostForm()), m_lastError);
    if (m_engine->CertificateRejected()) {
        // Another attempt would meet the same certificate.
        Error(QString::fromUtf8(m_engine->ErrorText()), m_lastError);
        Disconnecting();
        return;
    }
    RetryOrGiveUp();
}

void TFtpMainThread::CommandStepFinished()
{
    // The continuation is cleared first because this routine is itself the continuation. It passes
    // post as true because the queue will not run on its own from here. Example: Accepted {230}
    // with a reply of 530 means the log-in fails.
    m_continuation = nullptr;
    if (!m_plan.Steps[m_step].Accepted.contains(m_lastCode)) {
        LogInFailed();
        return;
    }
    ++m_step;
    NextLogInStep(true);
}

void TFtpMainThread::UserFinished()
{
    // 331 asks for a password. m_lastError is set to 331 so that PasswordMissing can report it if
    // none is given. When a password is supplied, the plan is rebuilt so that the PASS step
    // carries it.
    if (m_lastCode == 331 && Settings.Password.isEmpty()) {
        m_lastError = 331;
        QString password;
        if (OnPasswordNeeded)
            OnPasswordNeeded(this, Settings.UserName, password);
        if (password.isEmpty()) {
            m_continuation = &TFtpMainThread::PasswordMissing;
            return;
        }
        m_lastError = 0;
        Settings.Password = password;
        m_plan = LogInPlan(Settings);
    }
    // Any reply other than 230 or 331 fails the log-in, unless the user closed the connection.
    if (m_lastCode != 230 && m_lastCode != 331) {
        if (!m_closedByUser)
            m_continuation = &TFtpMainThread::LogInFailed;
        return;
    }
    // Example: with steps USER then PASS and a reply of 230, m_step moves from 0 to 2.
    // NextLogInStep then finds no step left and sets LogInComplete as the continuation.
    ++m_step;
    // Logged in without a password: a PASS now would be out of sequence (503 on many servers).
    if (m_lastCode == 230 && m_step < m_plan.Steps.size() && m_plan.Steps[m_step].Verb == "PASS")
        ++m_step;
    NextLogInStep(false);
}

void TFtpMainThread::PassFinished()
{
    if (m_lastCode != 230) {
        m_continuation = &TFtpMainThread::LogInFailed;
        return;
    }
    ++m_step;
    NextLogInStep(false);
}

void TFtpMainThread::PasswordMissing()
{
    m_continuation = nullptr;
    Error(QStringLiteral("需要密码。"), m_lastError);
    Disconnecting();
}

void TFtpMainThread::LogInFailed()
{
    m_continuation = nullptr;
    // Cancelled and user-closed attempts end without a message.
    if (m_cancelled || m_closedByUser)
        return;
    Error(QStringLiteral("无法登录到 %1").arg(HostForm()), m_lastError);
    RetryOrGiveUp();
}

// A NumRetry of 0 never gives up. Otherwise the attempt is abandoned once m_attempts reaches
// NumRetry. Counter restarts at 0 so that the full delay elapses before the retry.
void TFtpMainThread::RetryOrGiveUp()
{
    if (Settings.NumRetry != 0 && m_attempts >= Settings.NumRetry) {
        Error(QStringLiteral("所有登录尝试均已失败。"), m_lastError);
        Disconnecting();
        return;
    }
    m_connState = csWaitingRetry;
    m_retrySlot.Interval = qMax(1, Settings.RetryDelay);  // a delay of 0 would never fire
    m_retrySlot.Counter = 0;
    m_retrySlot.Enabled = true;
    Info(QStringLiteral("正在等待重试..."));
}

void TFtpMainThread::Retry()
{
    // The qualified call runs TCustomFtpCli::Cancel itself, never an override in TSessionEngine. A
    // command still in flight has its completion discarded.
    m_retrySlot.Enabled = false;
    if (m_busy)
        m_discardCompletion = true;
    m_engine->TCustomFtpCli::Cancel();
    m_continuation = nullptr;
    Connecting();
}

void TFtpMainThread::LogInComplete()
{
    m_continuation = nullptr;
    // Any error recorded since the attempt began stops the log-in from completing.
    if (m_cancelled || m_closedByUser || m_lastError != 0)
        return;
    m_connectedStart = m_clock();
    m_connectedStop = -1;
    m_connState = csConnected;
    m_loggedIn = true;
    emit OnConnected(this);
    Info(QStringLiteral("登录完成。"));
    // ResumePos 100 is the marker tested by the REST probe; RestFinished resets it to 0. The queue
    // runs FEAT, REST, PWD, the type, CWD to the initial folder and then the listing, in that
    // order.
    m_engine->ResumePos = 100;
    Queue({fcFeat, fcRest, fcPwd, fcTypeSet, fcCwd, fcDir}, false);
    m_logInDone = true;
    PostRun();
}

void TFtpMainThread::RestFinished()
{
    if (FatalReplyCheck())
        return;
    if (m_lastCode == 350) {
        m_resumeSupport = 1;
        // Some servers (vsftpd) keep an accepted marker past other commands, so the resume test
        // would start the next download or upload at byte 100: it is taken back at once.
        if (m_engine->ResumePos != 0)
            QueueFront(fcRest);
    } else {
        m_lastError = 0;  // a server without REST is no failure
        m_resumeSupport = 0;
    }
    m_engine->ResumePos = 0;
}

void TFtpMainThread::ControlClosed()
{
    // The time the connection stopped is recorded only once, and only if a start time was
    // recorded.
    if (m_connectedStart >= 0 && m_connectedStop < 0)
        m_connectedStop = m_clock();
    // Only an unexpected close of an established session is handled here. Resetting m_attempts
    // gives a later Connect the full retry count.
    if (m_closedByUser || m_connState != csConnected)
        return;
    m_continuation = nullptr;
    ClearQueue();
    m_pending.clear();
    m_lastError = 0;
    m_attempts = 0;
    m_loggedIn = false;
    m_idleSlot.Enabled = false;
    m_retrySlot.Enabled = false;
    Error(QStringLiteral("服务器断开了连接..."), 1);
    Info(QStringLiteral("已断开。"));
    emit OnDisconnected(this);
}

void TFtpMainThread::Disconnect()
{
    m_closedByUser = true;
    Disconnecting();
}

void TFtpMainThread::Stop()
{
    // Unlike Disconnect, this also sets m_cancelled, so a pending LogInFailed or LogInComplete
    // stays silent.
    m_cancelled = true;
    m_closedByUser = true;
    Disconnecting();
}

void TFtpMainThread::Disconnecting()
{
    m_idleSlot.Enabled = false;
    m_continuation = nullptr;
    ClearQueue();
    m_pending.clear();
    m_lastError = 0;
    m_attempts = 0;
    m_retrySlot.Enabled = false;
    // While waiting to retry, the engine is not cancelled; disarming the retry slot above is all
    // that is needed. In both cases the state ends at csIdle, OnDisconnected is emitted and the
    // folder tree is emptied.
    if (m_connState != csWaitingRetry) {
        m_connState = csDisconnecting;
        if (m_busy)
            m_discardCompletion = true;
        m_watchdog.stop();
        m_engine->TCustomFtpCli::Cancel();
    }
    Info(QStringLiteral("已断开。"));
    emit OnDisconnected(this);
    m_loggedIn = false;
    m_connState = csIdle;
    m_tree.Clear();
}

void TFtpMainThread::CloseConnection()
{
    const TFtpEngineState state = m_engine->EngineState();
    // Acts only while the engine is resolving, waiting for the greeting or waiting for a reply; in
    // any other state it returns without doing anything.
    if (state != esResolving && state != esWaitingGreeting && state != esWaitingReply)
        return;
    // The cancel closes the control connection, so no QUIT can follow it.
    m_closedByUser = true;
    if (m_busy)
        m_discardCompletion = true;
    m_watchdog.stop();
    m_engine->TCustomFtpCli::Cancel();
}
