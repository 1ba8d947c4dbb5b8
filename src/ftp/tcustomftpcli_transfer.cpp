// Data transfers: the data-port step, then one path for downloads, listings and uploads
// (start, data connection, first and final reply, abort, local failures, the end).
#include "tcustomftpcli.h"

#include "enginetexts.h"
#include "replytext.h"
#include "socketerrors.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QMetaObject>
#include <QtCore/QSignalBlocker>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <sys/file.h>

#include <algorithm>
#include <utility>

using namespace enginetexts;

namespace {

qint64 Tick()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed() + 1;  // never 0, which means "not started"
}

// Share modes as the file opener asks for them: 0x10 lets nobody else in, 0x20 lets others
// read only. Linux has no such modes; advisory locks keep our own workers apart.
bool LockForShareMode(QFile &file, quint16 mode)
{
    int operation = 0;
    if ((mode & 0x70) == 0x10)
        operation = LOCK_EX;
    else if ((mode & 0x70) == 0x20)
        operation = LOCK_SH;
    return operation == 0 || flock(file.handle(), operation | LOCK_NB) == 0;
}
}  // namespace

void TCustomFtpCli::FreeOwnStream()
{
    if (m_stream == m_ownFile.get())
        m_stream = nullptr;
    m_ownFile.reset();
}

void TCustomFtpCli::StartDataStep(TFtpStep step)
{
    switch (step) {
    case spPort: StartPort(); break;
    case spGet: StartGet(); break;
    case spDir: StartDir(); break;
    case spLs: StartLs(); break;
    case spPut: StartPut(); break;
    case spAppend: StartAppend(); break;
    default: break;
    }
}

void TCustomFtpCli::CloseData()
{
    if (m_listener) {
        m_listener->close();
        m_listener->deleteLater();
        m_listener = nullptr;
    }
    if (m_data) {
        QSignalBlocker block(m_data);
        m_data->abort();
        m_data->deleteLater();
        m_data = nullptr;
    }
    m_dataOpen = false;
    m_dataConnecting = false;
}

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

// ---- Local stream ----

bool TCustomFtpCli::OpenLocalStream(bool forWriting)
{
    FreeOwnStream();
    m_stream = LocalStream;
    if (!LocalStream) {
        auto file = std::make_unique<QFile>(LocalFile);
        QIODevice::OpenMode mode = QIODevice::ReadOnly;
        if (forWriting)
            mode = ResumePos > 0 ? QIODevice::ReadWrite | QIODevice::ExistingOnly
                                 : QIODevice::WriteOnly | QIODevice::Truncate;
        if (!file->open(mode | QIODevice::Unbuffered) || !LockForShareMode(*file, FileShareMode))
            return false;
        m_ownFile = std::move(file);
        m_stream = m_ownFile.get();
    }
    if (ResumePos > 0 && !m_stream->seek(ResumePos))
        return false;
    return true;
}

// ---- Start ----

void TCustomFtpCli::StartGet() { StartTransfer("RETR", rkGet, spGet, Direction::In); }
void TCustomFtpCli::StartDir() { StartTransfer("LIST", rkDir, spDir, Direction::In); }
void TCustomFtpCli::StartLs() { StartTransfer("NLST", rkLs, spLs, Direction::In); }
void TCustomFtpCli::StartPut() { StartTransfer("STOR", rkPut, spPut, Direction::Out); }
void TCustomFtpCli::StartAppend() { StartTransfer("APPE", rkAppend, spAppend, Direction::Out); }

void TCustomFtpCli::StartTransfer(const QByteArray &command, TFtpRequestKind kind, TFtpStep step,
                                  Direction direction)
{
    const bool upload = direction == Direction::Out;
    // An upload names its own kind even inside a chain, so RestPut completes as rkPut.
    if (upload || !m_chainRunning)
        m_requestKind = kind;
    if (!m_connected)
        throw FtpException(upload ? QStringLiteral("STOR/APPE: 未连接")
                                  : QString::fromUtf8(command) + QStringLiteral(": 未连接"));
    if (LocalFile.isEmpty() && !LocalStream)
        throw FtpException(QStringLiteral("本地文件名为空"));
    RefuseLineBreaks(RemoteFile.isEmpty() ? command : command + ' ' + RemoteFile);
    m_currentStep = step;
    m_xfer = TTransferState();
    m_xfer.Dir = direction;
    m_localFault = false;
    m_xfer.Command = command;
    m_done = false;
    m_bytesDone = 0;

    if (!OpenLocalStream(!upload)) {
        const QByteArray reply = (upload ? Text("426 ") : QByteArray()) + Text("无法打开本地文件 ") + LocalFile.toUtf8();
        Display("! " + reply);
        m_localFault = true;
        FailTransfer(reply, upload ? 426 : 550);
        return;
    }
    if (Passive) {
        if (!ConnectPassive(upload ? 426 : 550))
            return;
        if (upload) {
            // STOR and APPE go out once the data connection is up.
            SetState(esWaitingReply);
            m_replyStep = nullptr;
            return;
        }
    } else if (m_data) {
        // Connected back already, right after PORT: take up what it may hold.
        m_xfer.ConnReady = true;
        m_xfer.StartTick = Tick();
        QMetaObject::invokeMethod(this, &TCustomFtpCli::DataDisconnected, Qt::QueuedConnection);
    }
    SendTransferCommand();
}

void TCustomFtpCli::SendTransferCommand()
{
    SetState(esWaitingReply);
    m_replyStep = &TCustomFtpCli::TransferFirstReply;
    SendCommand(RemoteFile.isEmpty() ? m_xfer.Command : m_xfer.Command + ' ' + RemoteFile);
}

// The transfer ends before any data moved: the local stream and data connection go.
void TCustomFtpCli::FailTransfer(const QByteArray &reply, int code)
{
    FreeOwnStream();
    CloseData();
    FailLocally(reply, code, code);
}

// ---- Replies ----

void TCustomFtpCli::TransferFirstReply()
{
    Display(Text("< ") + m_lastReply);
    const int code = m_replyCode;
    const bool upload = m_xfer.Dir == Direction::Out;
    const bool starts = code == 125 || code == 150 || (!upload && code > 150 && code <= 159);
    if (!starts) {
        TransferRefused(code);
        return;
    }
    m_xfer.ReplySeen = true;
    m_replyStep = &TCustomFtpCli::TransferFinalReply;
    if (upload && m_xfer.ConnReady)
        BeginSending();
}

void TCustomFtpCli::TransferFinalReply()
{
    Display(Text("< ") + m_lastReply);
    const int code = m_replyCode;
    if (code == 226 || code == 250 || (code == 125 && m_xfer.Dir == Direction::In)) {
        m_xfer.FinalReplySeen = true;
        m_replyStep = nullptr;
        EndCheck();
        return;
    }
    SetErrorText();
    FreeOwnStream();
    CloseData();
    Display("! " + m_xfer.Command + Text(" 失败"));
    m_resultCode = code;
    Finish(code);
}

// The server did not start the transfer: its reply ends the request.
void TCustomFtpCli::TransferRefused(int code)
{
    SetErrorText();
    m_replyStep = nullptr;
    CloseData();
    FreeOwnStream();
    ResumePos = 0;
    m_resultCode = code;
    Finish(code);
}

// ---- Uploading ----

// The first block goes out from the event loop once both the data connection and the
// server's 150 are there, whichever came second.
void TCustomFtpCli::BeginSending()
{
    if (m_xfer.SendingStarted)
        return;
    m_xfer.SendingStarted = true;
    QMetaObject::invokeMethod(this, &TCustomFtpCli::StartSending, Qt::QueuedConnection);
}

void TCustomFtpCli::StartSending()
{
    if (m_done || m_xfer.Dir != Direction::Out || !m_data)
        return;
    SendNextBlock();
}

// The next block goes out when the socket's queue holds less than a block, so the engine
// keeps at most two blocks queued and the network never waits for a file read.
void TCustomFtpCli::SendNextBlock()
{
    if (m_xfer.Dir != Direction::Out || !m_stream || !m_data || m_xfer.Eof || !m_dataOpen)
        return;
    if (!m_xfer.SendingStarted || AbortRequested())
        return;
    // A fresh block each time: the socket keeps it as it is instead of copying it.
    QByteArray block(BlockSize, Qt::Uninitialized);
    const qint64 count = m_stream->read(block.data(), BlockSize);
    if (count < 0) {
        Display(Text("! 读取文件错误"));
        SetFault(426, Text("426 读取文件错误"), true);
        ShutDownData(0);
        return;
    }
    if (count == 0) {
        m_xfer.Eof = true;
        m_data->disconnectFromHost();  // after the data already queued
        return;
    }
    m_bytesDone += count;
    block.truncate(count);
    m_data->write(block);
}

// ---- The data connection ----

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
    m_xfer.ConnReady = true;
    m_xfer.StartTick = Tick();
    if (m_xfer.Dir == Direction::Out && m_xfer.ReplySeen)
        BeginSending();
    DataReadyRead();  // the server may have sent and closed before we adopted it
}

void TCustomFtpCli::DataConnected(int error)
{
    m_dataConnecting = false;
    m_xfer.StartTick = Tick();
    if (error != 0) {
        FailTransfer(Text("无法建立数据连接，错误 #") + QByteArray::number(error), 550);
        return;
    }
    m_xfer.ConnReady = true;
    if (m_xfer.Dir == Direction::Out)
        SendTransferCommand();
}

// Before every block: true when the owner asked to abort, which breaks the transfer.
bool TCustomFtpCli::AbortRequested()
{
    if (!TransferProgress())
        return false;
    Display(Text("! 已请求中断"));
    SetFault(426, Aborted());
    ShutDownData(0);
    return true;
}

void TCustomFtpCli::DataReadyRead()
{
    if (!m_data || m_xfer.Dir == Direction::None)
        return;
    DataActivity();
    if (m_xfer.Dir != Direction::In) {
        m_data->readAll();  // nothing is expected from the server while uploading
        return;
    }
    while (m_data && m_dataOpen && m_data->bytesAvailable() > 0) {
        if (AbortRequested())
            return;
        // A whole chunk of the socket's buffer is handed over without a copy.
        const QByteArray block = m_data->read(BlockSize);
        const qint64 count = block.size();
        if (count <= 0)
            return;
        m_bytesDone += count;
        if (!m_stream || m_stream->write(block.constData(), count) != count) {
            // The stream says why: the file system's reason, or a listing past its limit.
            const QByteArray why = m_stream ? Text(": ") + m_stream->errorString().toUtf8() : QByteArray();
            Display(Text("! 写入本地文件错误"));
            SetFault(550, Text("550 写入本地文件错误") + why, true);
            ShutDownData(0);
            return;
        }
    }
}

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
    if (m_data) {
        QSignalBlocker block(m_data);
        m_data->abort();
        m_data->deleteLater();
        m_data = nullptr;
    }
    DataClosed(error);
}

void TCustomFtpCli::DataClosed(int error)
{
    if (m_xfer.Dir == Direction::Out && !m_xfer.Eof)
        SetFault(426, Text("426 数据连接在发送完成前关闭"));
    if (m_ownFile && m_xfer.Dir == Direction::In && !m_ownFile->flush())
        SetFault(550, Text("550 写入本地文件错误"), true);
    FreeOwnStream();
    m_xfer.DataClosed = true;
    m_xfer.DataCloseError = error;
    EndCheck();
}

void TCustomFtpCli::SetFault(int code, const QByteArray &text, bool local)
{
    if (m_xfer.Fault != 0)
        return;
    m_xfer.Fault = code;
    m_xfer.FaultText = text;
    m_xfer.FaultIsLocal = local;
}

// ---- The end ----

// The request ends at the second of the two: the final reply and the data connection's close.
void TCustomFtpCli::EndCheck()
{
    if (!m_xfer.FinalReplySeen || !m_xfer.DataClosed || m_done)
        return;
    TransferStatistics();
    ResumePos = 0;
    const TTransferState ended = std::exchange(m_xfer, TTransferState());
    if (ended.Fault != 0) {
        // A broken transfer is never reported as complete, whatever the server said.
        m_lastReply = ended.FaultText;
        m_localFault = ended.FaultIsLocal;
        m_replyCode = m_resultCode = ended.Fault;
        SetErrorText();
        Finish(ended.Fault);
        return;
    }
    m_resultCode = ended.DataCloseError;
    Finish(ended.DataCloseError);
}

void TCustomFtpCli::TransferStatistics()
{
    if (m_xfer.StartTick != 0)
        m_elapsedSeconds = double(Tick() - m_xfer.StartTick) / 1000.0;
}

qint64 TCustomFtpCli::BlockSizeForLimit(int bytesPerSecond)
{
    if (bytesPerSecond <= 0)
        return TransferBlockSize;
    return std::clamp<qint64>(bytesPerSecond / 20, 4096, TransferBlockSize);
}
