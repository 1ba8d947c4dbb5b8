// Data transfers: one path for downloads, listings and uploads (start, first and final
// reply, moving the bytes, abort, local failures, the end).
#include "tcustomftpcli.h"

#include "enginetexts.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QMetaObject>
#include <QtNetwork/QTcpSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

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
// A short write is tried again for the rest: a disk that fills up then says why.
bool WriteWhole(QIODevice &stream, const char *data, qint64 size)
{
    while (size > 0) {
        const qint64 written = stream.write(data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}
}  // namespace

void TCustomFtpCli::FreeOwnStream()
{
    if (m_xfer.Stream == m_xfer.OwnFile.get())
        m_xfer.Stream = nullptr;
    m_xfer.OwnFile.reset();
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

// ---- Local stream ----

bool TCustomFtpCli::OpenLocalStream(bool forWriting)
{
    FreeOwnStream();
    m_xfer.Stream = LocalStream;
    if (!LocalStream) {
        auto file = std::make_unique<QFile>(LocalFile);
        QIODevice::OpenMode mode = QIODevice::ReadOnly;
        if (forWriting)
            mode = ResumePos > 0 ? QIODevice::ReadWrite | QIODevice::ExistingOnly
                                 : QIODevice::WriteOnly | QIODevice::Truncate;
        if (!file->open(mode | QIODevice::Unbuffered) || !LockForShareMode(*file, FileShareMode))
            return false;
        m_xfer.OwnFile = std::move(file);
        m_xfer.Stream = m_xfer.OwnFile.get();
    }
    if (ResumePos > 0 && !m_xfer.Stream->seek(ResumePos))
        return false;
    return true;
}

// ---- Start ----

void TCustomFtpCli::StartGet() { StartTransfer("RETR", rkGet, spGet, Direction::In); }
void TCustomFtpCli::StartDir()
{
    StartTransfer(ListWithMlsd ? QByteArray("MLSD") : QByteArray("LIST"), rkDir, spDir, Direction::In);
}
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
    m_xfer.Command = command;
    m_localFault = false;
    m_done = false;
    m_bytesDone = 0;

    if (!OpenLocalStream(!upload)) {
        const QByteArray reply = (upload ? Text("426 ") : QByteArray()) + Text("无法打开本地文件 ") + LocalFile.toUtf8();
        Display("! " + reply);
        m_localFault = true;
        FailTransfer(reply, upload ? 426 : 550);
        return;
    }
    if (!Passive) {
        SendTransferCommand();
        if (m_data && !m_dataHandshaking) {
            // Connected back already, right after PORT: take up what it may hold.
            DataReady();
            Post([this] { DataDisconnected(); });
        }
        return;
    }
    if (!ConnectPassive(upload ? 426 : 550))
        return;
    if (!upload) {
        SendTransferCommand();
        return;
    }
    // STOR and APPE go out once the data connection is up.
    SetState(esWaitingReply);
    m_replyStep = nullptr;
}

void TCustomFtpCli::SendTransferCommand()
{
    m_xfer.CommandSent = true;
    SetState(esWaitingReply);
    m_replyStep = &TCustomFtpCli::TransferFirstReply;
    SendCommand(RemoteFile.isEmpty() ? m_xfer.Command : m_xfer.Command + ' ' + RemoteFile);
}

// The data connection is up: an upload that waited for it sends its command, or its first
// block once the server has said 150.
void TCustomFtpCli::DataReady()
{
    m_xfer.ConnReady = true;
    m_xfer.StartTick = Tick();
    if (m_xfer.Dir != Direction::Out)
        return;
    if (!m_xfer.CommandSent)
        SendTransferCommand();
    else if (m_xfer.ReplySeen)
        BeginSending();
}

// The transfer ends before it completed: the local stream and the data connection go, and
// `code` is the request's result.
void TCustomFtpCli::EndTransfer(int code)
{
    FreeOwnStream();
    CloseData();
    m_replyStep = nullptr;
    ResumePos = 0;
    m_resultCode = code;
    SetErrorText();
    Finish(code);
}

// Failed on our side before the server moved any data: `reply` stands for the server's.
void TCustomFtpCli::FailTransfer(const QByteArray &reply, int code)
{
    m_lastReply = reply;
    m_replyCode = code;
    EndTransfer(code);
}

// ---- Replies ----

void TCustomFtpCli::TransferFirstReply()
{
    Display(Text("< ") + m_lastReply);
    const int code = m_replyCode;
    const bool upload = m_xfer.Dir == Direction::Out;
    const bool starts = code == 125 || code == 150 || (!upload && code > 150 && code <= 159);
    if (!starts) {
        EndTransfer(code);  // the server did not start the transfer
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
    Display("! " + m_xfer.Command + Text(" 失败"));
    if (m_xfer.Fault != 0) {
        // Our own failure came first (a full disk, say): the server's reply only answers the
        // close of the data connection that followed it.
        m_localFault = m_xfer.FaultIsLocal;
        FailTransfer(m_xfer.FaultText, m_xfer.Fault);
        return;
    }
    EndTransfer(code);
}

// ---- Uploading ----

// The first block goes out from the event loop once both the data connection and the
// server's 150 are there, whichever came second.
void TCustomFtpCli::BeginSending()
{
    if (m_xfer.SendingStarted)
        return;
    m_xfer.SendingStarted = true;
    Post([this] { StartSending(); });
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
    if (m_xfer.Dir != Direction::Out || !m_xfer.Stream || !m_data || m_xfer.Eof || !m_dataOpen)
        return;
    if (!m_xfer.SendingStarted || AbortRequested())
        return;
    // A fresh block each time: a plain socket keeps it as it is instead of copying it. No
    // larger than what is left of a file: a large block for a small file costs more than
    // sending it. TLS copies every block into its records, so there smaller blocks from one
    // reused buffer spare the allocator a large block per write.
    QIODevice *stream = m_xfer.Stream;
    const qint64 limit = m_dataProtected ? qMin<qint64>(BlockSize, TlsBlockSize) : BlockSize;
    const qint64 size = stream->isSequential() ? limit : std::clamp<qint64>(stream->size() - stream->pos(), 0, limit);
    QByteArray block = m_dataProtected ? m_tlsBlock : QByteArray();
    m_tlsBlock.clear();  // the buffer's one reference is `block` while it is filled
    block.resize(size);
    const qint64 count = size > 0 ? stream->read(block.data(), size) : 0;
    if (count < 0) {
        Display(Text("! 读取文件错误"));
        SetFault(426, Text("426 读取文件错误"), true);
        ShutDownData(0);
        return;
    }
    if (count == 0) {
        m_xfer.Eof = true;
        EndUpload();
        return;
    }
    m_bytesDone += count;
    if (m_dataProtected) {
        m_data->write(block.constData(), count);
        if (Digest)
            Digest->Add(count == block.size() ? block : block.left(count));
        m_tlsBlock = block;
        return;
    }
    block.truncate(count);
    if (Digest)
        Digest->Add(block);
    m_data->write(block);
}

// The close goes after the data already queued. Qt closes a TLS socket outright, so a session
// ticket that a TLS 1.3 server sends after the handshake can arrive at a closed socket: the
// kernel answers it with a reset, the server loses our close_notify and fails the upload. A
// copy of the socket keeps it open past Qt's close; it half-closes once Qt is done and closes
// when the transfer has ended.
void TCustomFtpCli::EndUpload()
{
    if (m_dataProtected && m_uploadTail < 0)
        m_uploadTail = ::fcntl(int(m_data->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    m_data->disconnectFromHost();
}

void TCustomFtpCli::CloseUploadTail()
{
    if (m_uploadTail >= 0)
        ::close(std::exchange(m_uploadTail, -1));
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

// TLS reports its plain text in pieces of a few KiB, each with a readyRead of its own: the
// pieces of one arrival are taken up together once the socket has decrypted all of it. Every
// close of the data connection takes up what is left first.
void TCustomFtpCli::TlsDataArrived()
{
    if (m_tlsDrainPosted)
        return;
    m_tlsDrainPosted = true;
    Post([this] {
        m_tlsDrainPosted = false;
        DataReadyRead();
    });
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
        const qint64 want = std::min<qint64>(BlockSize, m_data->bytesAvailable());
        // A plain socket hands a whole chunk of its buffer over without a copy, and no block
        // larger than what arrived is allocated. TLS decrypts into pieces of a few KiB: one
        // reused block gathers them, so the file takes one write per block, not per piece.
        const QByteArray block = m_dataProtected ? ReadIntoTlsBlock(want) : m_data->read(want);
        const qint64 count = block.size();
        if (count <= 0)
            return;
        m_bytesDone += count;
        QIODevice *stream = m_xfer.Stream;
        if (!stream || !WriteWhole(*stream, block.constData(), count)) {
            // The stream says why: the file system's reason, or a listing past its limit.
            const QByteArray why = stream ? Text(": ") + stream->errorString().toUtf8() : QByteArray();
            Display(Text("! 写入本地文件错误"));
            SetFault(550, Text("550 写入本地文件错误") + why, true);
            ShutDownData(0);
            return;
        }
        if (Digest)
            Digest->Add(block);
    }
}

QByteArray TCustomFtpCli::ReadIntoTlsBlock(qint64 size)
{
    m_tlsBlock.resize(size);  // keeps its capacity: the caller's copy is gone by the next call
    m_tlsBlock.resize(std::max<qint64>(m_data->read(m_tlsBlock.data(), size), 0));
    return m_tlsBlock;
}

void TCustomFtpCli::DataClosed(int error)
{
    if (m_xfer.Dir == Direction::Out && !m_xfer.Eof)
        SetFault(426, Text("426 数据连接在发送完成前关闭"));
    if (m_xfer.OwnFile && m_xfer.Dir == Direction::In && !m_xfer.OwnFile->flush())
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
    CloseUploadTail();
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
