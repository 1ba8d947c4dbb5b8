#include "tclisession.h"

#include "clilog.h"
#include "exitcodes.h"
#include "sessionoptions.h"
#include "tftpcli.h"

TCliSession::TCliSession(TFtpMainThread &session, const TCliTarget &t, const TOptions &options, TCliLog &log,
                         const QByteArray &initialDir)
    : m_session(session), m_log(log)
{
    TSessionSettings &s = m_session.Settings;
    static_cast<TConnection &>(s) = t;
    s.InitialDir = initialDir;
    UseSessionOptions(m_session, options, t.Limits);

    connect(&m_session, &TFtpMainThread::OnCommand, this,
            [this](TFtpMainThread *, const QString &text) { m_log.Command(text); });
    connect(&m_session, &TFtpMainThread::OnResponse, this, [this](TFtpMainThread *, const QString &text, bool) {
        m_log.Response(text);
        if (m_inOperation)
            m_replies << text;
    });
    connect(&m_session, &TFtpMainThread::OnInfo, this,
            [this](TFtpMainThread *, const QString &text) { m_log.Info(text); });
    connect(&m_session, &TFtpMainThread::OnError, this, [this](TFtpMainThread *, const QString &text, int) {
        m_log.Error(text);
        if (m_inOperation && m_reason.isEmpty())
            m_reason = text;
    });
    connect(&m_session, &TFtpMainThread::OnConnected, this, [this](TFtpMainThread *) { m_connected = true; });
    connect(&m_session, &TFtpMainThread::OnDisconnected, this, [this](TFtpMainThread *) {
        m_ended = true;
        // After the log-in the session ends on a failure: its reply says which.
        if (m_reason.isEmpty())
            m_reason = m_connected && !m_session.LastReply().isEmpty() ? LastFailure() : QStringLiteral("disconnected");
        Finish();
    });
    connect(&m_session, &TFtpMainThread::OnReady, this, [this](TFtpMainThread *) {
        if (m_connected)
            Finish();
    });
    connect(&m_session, &TFtpMainThread::OnListReceived, this, [this](TFtpMainThread *) {
        m_listReceived = true;
        m_log.Info(QStringLiteral("目录列表已接收。"));
    });
    connect(&m_session, &TFtpMainThread::OnDirCreated, this, [this](TFtpMainThread *, const QByteArray &path) {
        m_log.Info(QStringLiteral("文件夹“%1”已被创建。").arg(m_session.Names().Decode(path)));
    });
    connect(&m_session, &TFtpMainThread::OnCommandDone, this,
            [this](TFtpMainThread *, TFtpCommand command, int code, int error) {
        if (m_loggingIn) {
            if (command == fcCwd && error != 0)
                m_initialCwdFailed = true;
            else if (error != 0 && m_reason.isEmpty())
                m_reason = LastFailure();
            return;
        }
        if (!m_inOperation)
            return;
        // A missing REST is no failure, and 226 alone makes a listing.
        const bool failed = (error != 0 && command != fcRest) || (command == fcDir && code != 226);
        if (!failed)
            return;
        m_failed = true;
        if (m_reason.isEmpty())
            m_reason = LastFailure();
        // SITE CHMOD ends without a ready notice when nothing changed.
        if (command == fcChMod)
            QMetaObject::invokeMethod(this, [this] { if (!m_session.Busy() && m_session.QueuedCount() == 0) Finish(); },
                                      Qt::QueuedConnection);
    });
    // Listings after the log-in are handled by the caller; nothing waits for the window's
    // password prompt, an empty password ends the attempt.
}

// Why the last request failed: the session's reply ("426 超时" after its time-out), or the
// engine's own text for a failure on this side (a listing past its limit).
QString TCliSession::LastFailure()
{
    TFtpCli *engine = m_session.Engine();
    return engine->LocalFault() ? QString::fromUtf8(engine->ErrorText()) : m_session.Names().Decode(m_session.LastReply());
}

void TCliSession::Finish()
{
    m_done = true;
    if (m_loop)
        m_loop->quit();
}

int TCliSession::LogIn()
{
    QEventLoop loop;
    m_loop = &loop;
    m_done = false;
    m_loggingIn = true;
    m_reason.clear();
    m_session.Connect();
    if (!m_done)
        loop.exec();
    m_loop = nullptr;
    m_loggingIn = false;
    if (m_interrupted)
        return ExitTransfer;
    // Logged in, but the first listing did not end: the connection is not the trouble.
    if (m_connected && m_ended)
        return ExitTransfer;
    if (m_session.Engine()->CertificateRejected()) {
        m_reason = QString::fromUtf8(m_session.Engine()->ErrorText());
        return ExitCertificate;
    }
    if (!m_connected || m_ended)
        return ExitConnection;
    return ExitSuccess;
}

bool TCliSession::Run(const std::function<void(TFtpMainThread &)> &start)
{
    if (m_ended)
        return false;
    m_failed = false;
    m_listReceived = false;
    m_reason.clear();
    m_replies.clear();
    m_inOperation = true;
    QEventLoop loop;
    m_loop = &loop;
    m_done = false;
    start(m_session);
    if (!m_done)
        loop.exec();
    m_loop = nullptr;
    m_inOperation = false;
    return !m_failed && !m_ended && !m_interrupted;
}

void TCliSession::Interrupt()
{
    m_interrupted = true;
    if (m_reason.isEmpty())
        m_reason = QStringLiteral("interrupted");
    m_session.Stop();
    Finish();
}
