// The data connection: the data-port step (PORT or PASV), connecting to or accepting the
// server's end, its errors and its close. What moves over it is the transfer's business.
#include "tcustomftpcli.h"

#include "enginetexts.h"
#include "replytext.h"
#include "socketerrors.h"

#include <QtCore/QSignalBlocker>
#include <QtNetwork/QSslSocket>
#include <QtNetwork/QTcpServer>

#include <sys/socket.h>

using namespace enginetexts;

namespace {
// Takes the server's connection up as a socket that can speak TLS when the data is protected.
class TDataListener : public QTcpServer {
public:
    TDataListener(bool tls, QObject *parent) : QTcpServer(parent), m_tls(tls) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket *socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
        if (socket->setSocketDescriptor(descriptor))
            addPendingConnection(socket);
        else
            delete socket;
    }

private:
    bool m_tls;
};

// What the socket still holds to send; encrypted bytes count as well.
qint64 QueuedBytes(QTcpSocket *socket)
{
    auto *ssl = qobject_cast<QSslSocket *>(socket);
    return socket->bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0);
}
}  // namespace

// ---- The data-port step ----

void TCustomFtpCli::StartPort()
{
    if (!m_connected)
        throw FtpException(NotConnected());
    CloseData();
    m_xfer = TTransferState();  // a server may connect back before the transfer command
    m_pasvReply.clear();  // a stale 227 or 229 must not steer this transfer
    m_epsvPort = 0;
    m_bytesDone = 0;
    m_currentStep = spPort;
    if (NeedsProtection()) {
        // Every data connection is encrypted; asked once per control connection.
        IssueCommand(rkPort, spPort, "PBSZ 0", {200}, &TCustomFtpCli::ProtectBufferDone);
        return;
    }
    const TPortCommand port = PreparePortCommand();
    IssueCommand(rkPort, spPort, port.Command, port.Accepted, port.Done);
}

TCustomFtpCli::TPortCommand TCustomFtpCli::PreparePortCommand()
{
    if (Passive) {
        if ((ExtendedPassive || UsesIPv6()) && !m_epsvRefused)
            return {"EPSV", {229}, &TCustomFtpCli::EpsvReplied};
        return {"PASV", {200, 227}, nullptr};
    }
    // Listen where the control connection runs, never on every address of the machine.
    const QHostAddress local = m_ctrl->localAddress();
    bool isIPv4 = false;
    const quint32 local4 = local.toIPv4Address(&isIPv4);
    m_listener = new TDataListener(m_dataProtected, this);
    if (!m_listener->listen(local, 0)) {
        const QString error = m_listener->errorString();
        CloseData();
        throw FtpException(error);
    }
    connect(m_listener, &QTcpServer::newConnection, this, &TCustomFtpCli::DataAccepted);
    const quint16 port = m_listener->serverPort();
    QByteArray command;
    if (!isIPv4) {
        command = "EPRT " + EprtArgument(local.toString().toLatin1(), port);
    } else {
        const QByteArray p = QByteArray::number(port / 256) + ',' + QByteArray::number(port % 256);
        const quint32 shown = m_ctrl->peerAddress().toIPv4Address() == 0x7F000001 ? 0x7F000001 : local4;
        command = "PORT " + QByteArray::number(shown >> 24) + ',' + QByteArray::number((shown >> 16) & 0xFF) + ',' +
                  QByteArray::number((shown >> 8) & 0xFF) + ',' + QByteArray::number(shown & 0xFF) + ',' + p;
    }
    return {command, {200, 227}, nullptr};
}

bool TCustomFtpCli::UsesIPv6() const
{
    bool isIPv4 = false;
    m_ctrl->peerAddress().toIPv4Address(&isIPv4);
    return !isIPv4;
}

// A server that does not know EPSV (500-504) is asked PASV at once, and for the rest of the
// connection; other refusals end the step as they are.
void TCustomFtpCli::EpsvReplied()
{
    if (m_resultCode == 0) {
        ParseEpsvReply(m_lastReply, &m_epsvPort);  // an unreadable one fails the transfer
        Finish(0);
        return;
    }
    if (m_replyCode < 500 || m_replyCode > 504) {
        Finish(m_resultCode);
        return;
    }
    m_epsvRefused = true;
    m_resultCode = 0;
    SendRequest("PASV", {200, 227}, nullptr);
}

// ---- Opening ----

// Connects to the port of the last 229 or 227 reply, or fails the transfer with `failCode` when the
// reply names none. The data connection goes to the control connection's peer whatever
// address the reply names, so a server cannot aim the client elsewhere.
bool TCustomFtpCli::ConnectPassive(int failCode)
{
    quint16 port = m_epsvPort;
    if (port == 0 && (!ParsePasvReply(m_pasvReply, nullptr, &port) || port == 0)) {
        FailTransfer(QByteArray::number(failCode) + Text(" FtpException: 无法识别的 PASV 应答"), failCode);
        return false;
    }
    QTcpSocket *socket = m_dataProtected ? new QSslSocket(this) : new QTcpSocket(this);
    const QHostAddress local(LocalAddress);
    if (!LocalAddress.isEmpty() && local != QHostAddress(QHostAddress::AnyIPv4))
        socket->bind(local, 0);
    AdoptData(socket);
    m_dataConnecting = true;
    connect(socket, &QTcpSocket::connected, this, [this, socket] {
        if (m_dataProtected) {
            // STOR goes out first: some servers start the handshake only once they know the command.
            if (m_xfer.Dir == Direction::Out && !m_xfer.CommandSent)
                SendTransferCommand();
            StartDataTls(socket);
        } else
            DataConnected(0);
    });
    socket->connectToHost(m_ctrl->peerAddress(), port);
    return true;
}

void TCustomFtpCli::AdoptData(QTcpSocket *socket)
{
    m_data = socket;
    m_dataOpen = true;
    auto *ssl = qobject_cast<QSslSocket *>(socket);
    connect(socket, &QTcpSocket::readyRead, this, ssl ? &TCustomFtpCli::TlsDataArrived : &TCustomFtpCli::DataReadyRead);
    connect(socket, &QTcpSocket::errorOccurred, this, &TCustomFtpCli::DataError);
    connect(socket, &QTcpSocket::disconnected, this, &TCustomFtpCli::DataDisconnected);
    auto written = [this] {
        DataActivity();
        if (m_data && QueuedBytes(m_data) < (m_dataProtected ? TlsBlockSize : BlockSize))
            SendNextBlock();
    };
    connect(socket, &QTcpSocket::bytesWritten, this, written);
    if (ssl)
        connect(ssl, &QSslSocket::encryptedBytesWritten, this, written);
}

void TCustomFtpCli::DataAccepted()
{
    if (!m_listener)
        return;
    QTcpSocket *socket = m_listener->nextPendingConnection();
    if (!socket || m_data)
        return;
    m_listener->close();
    m_listener->deleteLater();
    m_listener = nullptr;
    socket->setParent(this);
    AdoptData(socket);
    if (m_dataProtected) {
        StartDataTls(socket);  // the transfer goes on once it is encrypted
        return;
    }
    if (m_xfer.Dir == Direction::None)
        return;  // before the transfer command; its start takes the connection up
    DataReady();
    DataReadyRead();  // the server may have sent and closed before we adopted it
}

void TCustomFtpCli::DataConnected(int error)
{
    m_dataConnecting = false;
    if (error != 0) {
        FailTransfer(Text("无法建立数据连接，错误 #") + QByteArray::number(error), 550);
        return;
    }
    DataReady();
}

// ---- Errors and the close ----

void TCustomFtpCli::DataError(QAbstractSocket::SocketError error)
{
    if (!m_dataOpen)
        return;
    if (m_dataHandshaking) {
        m_dataHandshaking = false;
        m_dataConnecting = false;
        FailTransfer(Text("550 数据连接的 TLS 握手失败: ") + m_data->errorString().toUtf8(), 550);
        return;
    }
    if (m_dataConnecting) {
        DataConnected(SocketErrorNumber(error));  // the passive connect failed
        return;
    }
    if (error == QAbstractSocket::RemoteHostClosedError) {
        // A clean close. After a TLS close_notify a server may wait for ours before it closes
        // the connection (vsftpd does): the data has ended, so ours is ended too.
        auto *ssl = qobject_cast<QSslSocket *>(m_data);
        if (ssl && ssl->isEncrypted() && m_xfer.Dir != Direction::None) {
            DataReadyRead();
            ShutDownData(0);
        }
        return;  // else the disconnected signal follows
    }
    const int n = SocketErrorNumber(error);
    if (m_xfer.Dir == Direction::In) {
        DataReadyRead();
        Display(Text("! 数据: 接收错误 ") + QByteArray::number(n));
    } else {
        Display(Text("! 错误 #") + QByteArray::number(n) + Text(" 正在发送数据"));
        SetFault(426, Text("426 错误 #") + QByteArray::number(n) + Text(" 正在发送数据"));
    }
    ShutDownData(n);
}

void TCustomFtpCli::DataDisconnected()
{
    if (!m_dataOpen || m_xfer.Dir == Direction::None)
        return;
    DataReadyRead();  // the last bytes may come with the close
    if (m_dataOpen && m_data && m_data->state() == QAbstractSocket::UnconnectedState)
        ShutDownData(0);
}

// Our close of the data connection, or the end of the server's: handled here at once.
void TCustomFtpCli::ShutDownData(int error)
{
    if (!m_dataOpen)
        return;
    m_dataOpen = false;
    DropDataSocket();
    if (m_uploadTail >= 0)
        ::shutdown(m_uploadTail, SHUT_WR);  // the end of the upload, after Qt's last bytes
    DataClosed(error);
}

void TCustomFtpCli::DropDataSocket()
{
    if (!m_data)
        return;
    QSignalBlocker block(m_data);
    m_data->abort();
    m_data->deleteLater();
    m_data = nullptr;
}

void TCustomFtpCli::CloseData()
{
    if (m_listener) {
        m_listener->close();
        m_listener->deleteLater();
        m_listener = nullptr;
    }
    DropDataSocket();
    CloseUploadTail();
    m_dataOpen = false;
    m_dataConnecting = false;
    m_dataHandshaking = false;
}
