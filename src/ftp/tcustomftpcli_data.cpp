// The data connection: the data-port step (PORT or PASV), connecting to or accepting the
// server's end, its errors and its close. What moves over it is the transfer's business.
#include "tcustomftpcli.h"

#include "enginetexts.h"
#include "replytext.h"
#include "socketerrors.h"

#include <QtCore/QSignalBlocker>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

using namespace enginetexts;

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
    if (Passive) {
        if ((ExtendedPassive || UsesIPv6()) && !m_epsvRefused)
            IssueCommand(rkPort, spPort, "EPSV", {229}, &TCustomFtpCli::EpsvReplied);
        else
            IssueCommand(rkPort, spPort, "PASV", {200, 227});
        return;
    }
    // Listen where the control connection runs, never on every address of the machine.
    const QHostAddress local = m_ctrl->localAddress();
    bool isIPv4 = false;
    const quint32 local4 = local.toIPv4Address(&isIPv4);
    m_listener = new QTcpServer(this);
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
    IssueCommand(rkPort, spPort, command, {200, 227});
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
    auto *socket = new QTcpSocket(this);
    const QHostAddress local(LocalAddress);
    if (!LocalAddress.isEmpty() && local != QHostAddress(QHostAddress::AnyIPv4))
        socket->bind(local, 0);
    AdoptData(socket);
    m_dataConnecting = true;
    connect(socket, &QTcpSocket::connected, this, [this] { DataConnected(0); });
    socket->connectToHost(m_ctrl->peerAddress(), port);
    return true;
}

void TCustomFtpCli::AdoptData(QTcpSocket *socket)
{
    m_data = socket;
    m_dataOpen = true;
    connect(socket, &QTcpSocket::readyRead, this, &TCustomFtpCli::DataReadyRead);
    connect(socket, &QTcpSocket::errorOccurred, this, &TCustomFtpCli::DataError);
    connect(socket, &QTcpSocket::disconnected, this, &TCustomFtpCli::DataDisconnected);
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        DataActivity();
        if (m_data && m_data->bytesToWrite() < BlockSize)
            SendNextBlock();
    });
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
    if (m_dataConnecting) {
        DataConnected(SocketErrorNumber(error));  // the passive connect failed
        return;
    }
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;  // a clean close; the disconnected signal follows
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
    m_dataOpen = false;
    m_dataConnecting = false;
}
