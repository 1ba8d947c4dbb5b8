// The control connection: opening it, reading replies, sending commands, finishing and
// cancelling requests.
#include "tcustomftpcli.h"

#include "enginetexts.h"
#include "replytext.h"
#include "socketerrors.h"

#include <QtCore/QFile>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QSignalBlocker>
#include <QtCore/QThread>
#include <QtNetwork/QSslSocket>

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace enginetexts;

namespace {
// A command holding CR or LF would smuggle a second command onto the control connection.
bool HasLineBreak(const QByteArray &command)
{
    return command.contains('\r') || command.contains('\n');
}
QString LineBreakRefused() { return QStringLiteral("命令中含有回车或换行符"); }

QByteArray WinsockText(const QString &text, int n)
{
    return text.toUtf8() + Text(" (Winsock 错误 #") + QByteArray::number(n) + ')';
}

// "ftp" and other service names come from the local services table, never from the network.
int ParsePort(const QString &text)
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    if (ok) {
        if (number < 1 || number > 65535)
            throw FtpException(QStringLiteral("端口号无效: %1").arg(text));
        return number;
    }
    const QByteArray name = text.trimmed().toUtf8();
    const servent *entry = name.isEmpty() ? nullptr : getservbyname(name.constData(), "tcp");
    if (!entry)
        throw FtpException(QStringLiteral("端口号无效: %1").arg(text));
    return ntohs(quint16(entry->s_port));
}

}  // namespace

TCustomFtpCli::TCustomFtpCli(QObject *parent)
    : QObject(parent), m_ctrl(new QSslSocket(this))
{
    Resolver = [this](const QString &host, std::function<void(const QHostInfo &)> done) {
        QHostInfo::lookupHost(host, this, [done](const QHostInfo &info) { done(info); });
    };
    WireControl();
}

void TCustomFtpCli::WireControl()
{
    connect(m_ctrl, &QTcpSocket::connected, this, &TCustomFtpCli::CtrlConnected);
    connect(m_ctrl, &QTcpSocket::readyRead, this, &TCustomFtpCli::CtrlReadyRead);
    connect(m_ctrl, &QTcpSocket::errorOccurred, this, &TCustomFtpCli::CtrlError);
    connect(m_ctrl, &QTcpSocket::disconnected, this, &TCustomFtpCli::CtrlDisconnected);
    connect(m_ctrl, &QSslSocket::encrypted, this, &TCustomFtpCli::ControlEncrypted);
    // The verdict on the certificate waits for the end of the handshake; nothing is sent
    // before it.
    connect(m_ctrl, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &errors) {
        m_sslErrors += errors;
        m_ctrl->ignoreSslErrors();
    });
}

TCustomFtpCli::~TCustomFtpCli()
{
    // No notification may reach an owner that is tearing the engine down.
    QSignalBlocker block(m_ctrl);
    m_ctrl->abort();
    CloseData();
    FreeOwnStream();
}

bool TCustomFtpCli::IsConnected() const
{
    return m_ctrl->state() != QAbstractSocket::UnconnectedState;
}

void TCustomFtpCli::SetState(TFtpEngineState state)
{
    m_state = state;
}

void TCustomFtpCli::Post(std::function<void()> call)
{
    QMetaObject::invokeMethod(
        this,
        [this, call = std::move(call)] {
            call();
            if (IsReady())
                ReadyAfterPostedCall();
        },
        Qt::QueuedConnection);
}

void TCustomFtpCli::CancelSoon()
{
    Post([this] { Cancel(); });
}

void TCustomFtpCli::Display(const QByteArray &line)
{
    if (OnDisplayLine) {
        QByteArray copy = line;
        OnDisplayLine(this, copy);
    }
}

void TCustomFtpCli::SetErrorText()
{
    if (m_errorText.isEmpty())
        m_errorText = m_lastReply;
}

void TCustomFtpCli::FailLocally(const QByteArray &reply, int code, int error)
{
    m_lastReply = reply;
    m_replyCode = code;
    m_resultCode = code;
    SetErrorText();
    Finish(error);
}

// ---- Opening the control connection ----

void TCustomFtpCli::StartOpen()
{
    if (m_connected)
        throw FtpException(AlreadyConnected());
    if (!IsReady())
        throw FtpException(NotReady());
    if (!m_chainRunning)
        m_requestKind = rkOpen;
    m_done = false;
    m_reader.Clear();
    m_replyEnded = true;
    m_features = TFtpFeatures();
    m_resultCode = 0;
    m_tlsStarted = false;
    m_tlsActive = false;
    m_dataProtected = false;
    m_certificateRejected = false;
    SetState(esResolving);
    const quint64 generation = ++m_lookupGeneration;
    QPointer<TCustomFtpCli> self(this);
    Resolver(Host, [self, generation](const QHostInfo &info) {
        if (!self)
            return;
        self->Post([self, generation, info] {
            if (self && self->m_lookupGeneration == generation && self->m_state == esResolving)
                self->LookupDone(info);
        });
    });
}

void TCustomFtpCli::LookupDone(const QHostInfo &info)
{
    QList<QHostAddress> addresses = info.addresses();
    if (info.error() != QHostInfo::NoError || addresses.isEmpty()) {
        const int n = info.error() == QHostInfo::NoError ? LookupErrorNumber(QHostInfo::HostNotFound)
                                                         : LookupErrorNumber(info.error());
        const QString text = info.errorString().isEmpty() ? QStringLiteral("Host not found") : info.errorString();
        FailLocally(Text("500 ") + WinsockText(text, n), 500, n);
        return;
    }
    QHostAddress address = addresses.first();
    for (const QHostAddress &a : addresses) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            address = a;
            break;
        }
    }
    try {
        // Nobody runs implicit TLS on the FTP port: the default is the FTPS port.
        const int port = Tls == TTlsMode::Implicit && IsDefaultFtpPort(Port) ? 990 : ParsePort(Port);
        SetState(esWaitingGreeting);
        m_ctrlOpen = true;
        m_closingByUs = false;
        const QHostAddress local(LocalAddress);
        if (!LocalAddress.isEmpty() && local != QHostAddress(QHostAddress::AnyIPv4) && !m_ctrl->bind(local, 0))
            throw FtpException(m_ctrl->errorString());
        m_ctrl->connectToHost(address, quint16(port));
    } catch (const FtpException &e) {
        m_ctrlOpen = false;
        FailLocally(Text("500 FtpException: ") + e.Message().toUtf8(), 500, 500);
    }
}

// ---- Handing a control connection to another engine ----

bool TCustomFtpCli::ControlIdle() const
{
    return m_done && IsReady() && m_connected && m_reader.IsEmpty() &&
           m_ctrl->state() == QAbstractSocket::ConnectedState && m_ctrl->bytesAvailable() == 0 &&
           m_ctrl->bytesToWrite() == 0;
}

bool TCustomFtpCli::ControlQuiet() const
{
    if (!ControlIdle())
        return false;
    char byte;
    const ssize_t peeked = ::recv(int(m_ctrl->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

qintptr TCustomFtpCli::ReleaseControl()
{
    // A TLS session lives in this process's socket object, not in the descriptor.
    if (!ControlIdle() || m_tlsActive)
        return -1;
    // The copy keeps the connection open when the socket closes its own descriptor.
    const int copy = ::fcntl(int(m_ctrl->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return -1;
    m_ctrlOpen = false;
    ++m_ctrlGeneration;
    {
        QSignalBlocker block(m_ctrl);
        m_ctrl->abort();
    }
    m_connected = false;
    CloseData();
    SetState(esReady);
    return copy;
}

bool TCustomFtpCli::AdoptControl(qintptr descriptor)
{
    if (m_connected || !m_done || !IsReady() ||
        !m_ctrl->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState)) {
        ::close(int(descriptor));
        return false;
    }
    ResetForAdoptedControl();
    return true;
}

QSslSocket *TCustomFtpCli::ReleaseTlsControl()
{
    if (!ControlIdle() || !m_tlsActive)
        return nullptr;
    QSslSocket *socket = m_ctrl;
    disconnect(socket, nullptr, this, nullptr);
    socket->setParent(nullptr);
    socket->moveToThread(nullptr);
    m_ctrl = new QSslSocket(this);
    WireControl();
    m_ctrlOpen = false;
    ++m_ctrlGeneration;
    m_connected = false;
    m_tlsStarted = m_tlsActive = m_dataProtected = false;
    CloseData();
    SetState(esReady);
    return socket;
}

bool TCustomFtpCli::AdoptTlsControl(QSslSocket *socket, bool dataProtected)
{
    socket->moveToThread(QThread::currentThread());  // one that belongs to no thread may be pulled
    if (m_connected || !m_done || !IsReady() || !socket->isEncrypted() ||
        socket->state() != QAbstractSocket::ConnectedState) {
        delete socket;
        return false;
    }
    delete m_ctrl;
    m_ctrl = socket;
    socket->setParent(this);
    WireControl();
    ResetForAdoptedControl();
    m_tlsStarted = m_tlsActive = true;
    m_dataProtected = dataProtected;
    return true;
}

void TCustomFtpCli::ResetForAdoptedControl()
{
    m_reader.Clear();
    m_replyEnded = true;
    m_features = TFtpFeatures();
    m_resultCode = 0;
    m_ctrlOpen = true;
    m_closingByUs = false;
    m_connected = true;
    m_epsvRefused = false;
    SetState(esReady);
}

void TCustomFtpCli::CtrlConnected()
{
    m_connected = true;
    m_epsvRefused = false;
    if (OnControlConnected)
        OnControlConnected(this, 0);
    if (Tls == TTlsMode::Implicit && m_state == esWaitingGreeting)
        StartControlTls();
}

void TCustomFtpCli::CtrlError(QAbstractSocket::SocketError error)
{
    if (!m_ctrlOpen)
        return;
    if (!m_connected && m_state == esWaitingGreeting) {
        // The connect itself failed.
        const int n = SocketErrorNumber(error);
        const QByteArray reply = Text("500 ") + WinsockText(m_ctrl->errorString(), n);
        m_continuation = false;
        m_ctrlOpen = false;
        ++m_ctrlGeneration;
        FailLocally(reply, 500, n);
        QSignalBlocker block(m_ctrl);
        m_ctrl->abort();
        SetState(esReady);
        return;
    }
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;  // the disconnected signal follows and reports a clean close
    ReadControl();
    if (!m_ctrlOpen)
        return;
    const int n = SocketErrorNumber(error);
    m_ctrlOpen = false;
    ++m_ctrlGeneration;
    {
        QSignalBlocker block(m_ctrl);
        m_ctrl->abort();
    }
    ControlClosed(n);
}

void TCustomFtpCli::CtrlDisconnected()
{
    if (!m_ctrlOpen)
        return;
    ReadControl();  // the server's last lines may come with its close
    if (!m_ctrlOpen)
        return;
    m_ctrlOpen = false;
    ++m_ctrlGeneration;
    ControlClosed(0);
}

// Our own close: the socket is closed at once and the close is handled right here.
void TCustomFtpCli::CloseControl(bool ourChoice)
{
    const bool wasOpen = m_ctrlOpen;
    m_ctrlOpen = false;
    ++m_ctrlGeneration;
    m_closingByUs = ourChoice;
    {
        QSignalBlocker block(m_ctrl);
        m_ctrl->abort();
    }
    m_reader.Clear();
    if (wasOpen)
        ControlClosed(0);
    m_closingByUs = false;
}

void TCustomFtpCli::ControlClosed(int error)
{
    const bool requestRunning = !m_done;
    const bool wasTls = m_tlsStarted;
    m_tlsStarted = false;
    m_tlsActive = false;
    m_dataProtected = false;
    if (m_awaitingAnswer) {
        m_awaitingAnswer = false;
        AwaitingAnswer(false);
    }
    if (m_state == esAborting && m_xfer.StartTick != 0)
        TransferStatistics();
    if (m_connected) {
        m_connected = false;
        if (m_state != esAborting)
            SetState(esNotConnected);
        if (OnControlClosed)
            OnControlClosed(this, error);
    }
    if (m_state != esAborting)
        SetState(esStepReady);
    if (error != 0) {
        m_lastReply = (wasTls ? Text("500 TLS 连接失败: ") : Text("500 控制连接已关闭。")) +
                      WinsockText(m_ctrl->errorString(), error);
        m_replyCode = m_resultCode = 500;
        SetErrorText();
    } else if (requestRunning && !m_closingByUs && m_state != esAborting && m_resultCode == 0) {
        // The server went away before answering: that is no success.
        m_lastReply = Text("500 控制连接已关闭。");
        m_replyCode = m_resultCode = 500;
        SetErrorText();
    }
    Finish(m_resultCode);
}

// ---- Reading the control connection ----

void TCustomFtpCli::CtrlReadyRead() { ReadControl(); }

void TCustomFtpCli::ReadControl()
{
    if (m_awaitingAnswer)
        return;  // nothing the server says counts before the certificate is trusted
    const quint64 generation = m_ctrlGeneration;
    for (;;) {
        while (m_reader.HasLine()) {
            if (!HandleLine() || generation != m_ctrlGeneration)
                return;
        }
        if (m_ctrl->bytesAvailable() <= 0)
            return;
        const qsizetype room = m_reader.Room();
        if (room <= 0) {
            // A line longer than the buffer can never end: give the connection up.
            CloseControl(false);
            return;
        }
        const QByteArray chunk = m_ctrl->read(room);
        if (chunk.isEmpty())
            return;
        m_reader.Append(chunk);
    }
}

// Takes one line off the buffer and routes it; false when the rest must not be handled.
bool TCustomFtpCli::HandleLine()
{
    int code = 0;
    const TReplyReader::TResult read = m_reader.Next(m_lastReply, m_lineFinal, code);
    if (m_replyEnded)
        m_replyLines.clear();
    m_replyLines.append(m_lastReply);
    m_replyEnded = m_lineFinal;
    if (m_lineFinal) {
        m_replyCode = code;
        // A whole reply renews the time-out; its continuation lines alone do not.
        DataActivity();
    } else if (read == TReplyReader::rrTooLong) {
        // A reply without end: where the next one would start is unknowable, so the
        // connection goes with the request.
        m_lastReply = Text("500 服务器应答超过 ") + QByteArray::number(TReplyReader::MaxLines) + Text(" 行或 ") +
                      QByteArray::number(TReplyReader::MaxBytes >> 20) + Text(" MB, 连接已关闭");
        Display("! " + m_lastReply);
        m_replyCode = m_resultCode = 500;
        SetErrorText();
        CloseControl(true);
        return false;
    }

    const quint64 generation = m_ctrlGeneration;
    if (OnReplyLine)
        OnReplyLine(this);
    if (generation != m_ctrlGeneration)
        return false;

    if (m_state == esWaitingGreeting) {
        Display(Text("< ") + m_lastReply);
        if (!m_lineFinal)
            return true;
        if (m_replyCode != 220) {
            SetErrorText();
            m_resultCode = m_replyCode;
            CloseControl(true);
            return false;
        }
        GreetingAccepted();
        return true;
    }
    if (m_state == esWaitingReply && m_lineFinal && m_replyStep) {
        (this->*m_replyStep)();
        return true;
    }
    Display(Text("< ") + m_lastReply);
    return true;
}

// Explicit TLS goes on with AUTH TLS; otherwise the open request is done.
void TCustomFtpCli::GreetingAccepted()
{
    SetState(esConnected);
    m_greeting = m_lastReply;
    if (Tls == TTlsMode::IfAvailable || Tls == TTlsMode::Required) {
        SendRequest("AUTH TLS", {234}, &TCustomFtpCli::AuthReplied);
        return;
    }
    Finish(0);
}

// ---- Sending commands ----

void TCustomFtpCli::RefuseLineBreaks(const QByteArray &command)
{
    if (HasLineBreak(command))
        throw FtpException(LineBreakRefused());
}

void TCustomFtpCli::SendCommand(const QByteArray &command)
{
    QByteArray text = command;
    if (OnBeforeCommand)
        OnBeforeCommand(this, text);
    if (HasLineBreak(text)) {
        FailLocally(Text("500 ") + LineBreakRefused().toUtf8(), 500, 500);
        return;
    }
    Display(Text("> ") + text);
    if (m_ctrl->state() == QAbstractSocket::ConnectedState) {
        m_ctrl->write(text + "\r\n");
        m_ctrl->flush();  // now, not on the event loop's next pass
    }
}

// ---- Finishing and cancelling ----

void TCustomFtpCli::Finish(int error)
{
    if (m_done)
        return;
    m_done = true;
    if (error == 0 && m_chainRunning && m_continuation) {
        if (m_state != esAborting)
            SetState(esStepReady);
        ChainStep(false);
        return;
    }
    m_chainRunning = false;
    m_continuation = false;
    SetState(esReady);
    CloseData();
    PostCompletion(error);
}

void TCustomFtpCli::PostCompletion(int error)
{
    if (!OnRequestFinished)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, error] {
            if (!OnRequestFinished)
                return;
            try {
                OnRequestFinished(this, m_requestKind, error);
            } catch (...) {
                // A failing handler must not take the event loop down with it.
            }
        },
        Qt::QueuedConnection);
}

void TCustomFtpCli::Cancel()
{
    const TFtpEngineState old = m_state;
    SetState(esAborting);
    FreeOwnStream();
    if (old == esResolving)
        ++m_lookupGeneration;  // a late answer of the lookup is dropped
    if (!m_done && !m_chainRunning) {
        // A cancelled request has failed, whatever the last reply said.
        if (m_resultCode == 0)
            m_resultCode = 426;
        if (m_errorText.isEmpty())
            m_errorText = Aborted();
    }
    if (m_ctrlOpen || m_ctrl->state() != QAbstractSocket::UnconnectedState)
        CloseControl(true);
    CloseData();
    if (!m_done)
        Finish(m_resultCode);  // nothing was open to close, as while resolving
    FreeOwnStream();
    m_connected = false;
    SetState(esReady);
}

