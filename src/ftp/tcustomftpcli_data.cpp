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
    QByteArray command = "PASV";
    if (!Passive) {
        // Listen where the control connection runs, never on every address of the machine.
        bool ok = false;
        const quint32 local = m_ctrl->localAddress().toIPv4Address(&ok);
        if (!ok)
            throw FtpException(QStringLiteral("主动模式需要 IPv4 地址"));
        m_listener = new QTcpServer(this);
        if (!m_listener->listen(m_ctrl->localAddress(), 0)) {
            const QString error = m_listener->errorString();
            CloseData();
            throw FtpException(error);
        }
        connect(m_listener, &QTcpServer::newConnection, this, &TCustomFtpCli::DataAccepted);
        const quint16 port = m_listener->serverPort();
        const QByteArray p = QByteArray::number(port / 256) + ',' + QByteArray::number(port % 256);
        if (m_ctrl->peerAddress().toIPv4Address() == 0x7F000001) {
            command = "PORT 127,0,0,1," + p;
        } else {
            command = "PORT " + QByteArray::number(local >> 24) + ',' + QByteArray::number((local >> 16) & 0xFF) +
                      ',' + QByteArray::number((local >> 8) & 0xFF) + ',' + QByteArray::number(local & 0xFF) +
                      ',' + p;
        }
    }
    m_pasvReply.clear();  // a stale 227 must not steer this transfer
    m_bytesDone = 0;
    m_currentStep = spPort;
    IssueCommand(rkPort, spPort, command, {200, 227});
}

// ---- Opening ----

// Connects to the port of the last 227 reply, or fails the transfer with `failCode` when the
// reply names none. The data connection goes to the control connection's peer whatever
// address the reply names, so a server cannot aim the client elsewhere.
bool TCustomFtpCli::ConnectPassive(int failCode)
{
    quint16 port = 0;
    if (!ParsePasvReply(m_pasvReply, nullptr, &port) || port == 0) {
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
