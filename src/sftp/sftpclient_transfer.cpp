/*
 * Moves file contents between a local path and the server in 32 KiB chunks, with up to 16 requests
 * outstanding at once. Transfers honour resume offsets, progress and throttle hooks, and aborts.
 * Download pipelines reads through libssh's async read calls and writes each reply at its own
 * offset with pwrite. Upload reads with pread and hands each chunk to TSftpPipelinedWriter, which
 * puts the SFTP packets straight onto the channel. Both keep the remote handle in the shared state
 * for closing and clear the abort flag once their loop ends. Deadlines time only the server; hook
 * calls run through Unwatched.
 */
#include "sftpstate.h"
#include "sftpwriter.h"

#include <QtCore/QFile>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// A reply shorter than this marks a short read in Download.
constexpr quint32 kChunk = 32 * 1024;
// At most 16 requests are outstanding at once, so up to 16 × 32 KiB = 512 KiB can be on the wire
// per transfer.
constexpr int kInFlight = 16;
constexpr int kDrainWaitMs = 2000;  // for each reply still due after an abort

// ENOSPC gets its own wording; every other errno uses the C library's text, decoded as local
// 8-bit.
QString LocalErrorText(const QString &what, const QString &file, int error)
{
    const QString why = error == ENOSPC ? QStringLiteral("磁盘已满") : QString::fromLocal8Bit(std::strerror(error));
    return QStringLiteral("%1 %2: %3").arg(what, file, why);
}

// Owns a POSIX descriptor. The destructor closes it unless Close() already ran, and Close()
// returns close's result so an error reported at close can be handled.
class TFd {
public:
    explicit TFd(int fd) : m_fd(fd) {}
    ~TFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int Get() const { return m_fd; }
    int Close()
    {
        const int rc = ::close(m_fd);
        // Marks the descriptor closed, so the destructor does not close the number a second time.
        m_fd = -1;
        return rc;
    }

private:
    int m_fd;
};
}  // namespace

// Clears the abort request and returns whether one was pending, in a single atomic exchange.
bool TSftpClient::ForgetAbort()
{
    return m_abort.exchange(false);
}

bool TSftpClient::Download(const QByteArray &remote, const QString &local, qint64 offset, const TSftpTransferHooks &hooks)
{
    if (!Ready())
        return false;
    TState &s = *m_state;
    const QString shown = QString::fromUtf8(remote);
    Log(QStringLiteral("下载 %1 到 %2%3").arg(shown, local,
                                            offset > 0 ? QStringLiteral(" (从 %1 字节续传)").arg(offset) : QString()));
    TSftpWait wait(s.Watchdog, m_options.TimeoutMs);
    sftp_file file = sftp_open(s.Sftp, remote.constData(), O_RDONLY, 0);
    if (!file)
        return FailSftp(QStringLiteral("无法打开 ") + shown);
    s.OpenFile = file;
    // Stays -1 when the server reports no size; Progress receives it as the total.
    qint64 total = -1;
    if (sftp_attributes a = sftp_fstat(file)) {
        if (a->flags & SSH_FILEXFER_ATTR_SIZE)
            total = qint64(a->size);
        sftp_attributes_free(a);
    }
    // The file is opened without O_TRUNC, so bytes before offset survive for a resume.
    TFd out(::open(QFile::encodeName(local).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    struct stat localFacts {};
    if (out.Get() < 0 || ::fstat(out.Get(), &localFacts) != 0 ||
        ::ftruncate(out.Get(), qMin<qint64>(offset, localFacts.st_size)) != 0) {
        const int error = errno;
        s.CloseFile();
        return Fail(TSftpFault::Local, LocalErrorText(QStringLiteral("无法写入"), local, error));
    }
    // This check uses the size read before ftruncate: a 600-byte file with offset 1000 fails here.
    if (localFacts.st_size < offset) {  // resuming there would leave a hole
        s.CloseFile();
        return Fail(TSftpFault::Local, QStringLiteral("本地文件 %1 只有 %2 字节, 无法从 %3 续传")
                                           .arg(local).arg(localFacts.st_size).arg(offset));
    }
    // The first async request then asks for the byte at offset.
    sftp_seek64(file, quint64(offset));

    std::vector<char> buffer(kChunk);
    std::deque<int> pending;  // request ids; the replies come in this order
    // received is the absolute position of the next byte in both files, not a count from offset.
    qint64 received = offset;
    // Replies to requests that are no longer wanted are read all the same: libssh keeps each
    // one until it is, and a later read of the file could take a stale one. False when the
    // server stays silent: the connection is then of no further use.
    const auto drain = [&] {
        bool answered = true;
        for (const int id : pending) {
            // With nothing queued in libssh, the loop waits up to kDrainWaitMs for data; a poll
            // result of 0 means the server said nothing in that time.
            if (!s.Sftp->queue && ssh_channel_poll_timeout(s.Sftp->channel, kDrainWaitMs, 0) == 0) {
                answered = false;
                break;
            }
            file->eof = 0;  // libssh 0.10 answers from this flag, without reading the reply, after an EOF
            // An error ends the drain only when the session has dropped as well; on a live session
            // the error reply has still been consumed.
            if (sftp_async_read(file, buffer.data(), kChunk, quint32(id)) == SSH_ERROR && !ssh_is_connected(s.Session)) {
                answered = false;
                break;
            }
        }
        // pending is cleared whether or not every reply came, so no id is read twice.
        pending.clear();
        return answered;
    };
    // Waits in short steps for the next reply, so that an abort is heard while the server is silent.
    const auto waitForReply = [&] {
        if (s.Sftp->queue)  // a reply read before waits in libssh's queue
            return true;
        // Polls 100 ms at a time. It returns false only when an abort is requested before any data
        // arrives; a poll error returns true and surfaces in the read.
        while (!m_abort.load())
            if (ssh_channel_poll_timeout(s.Sftp->channel, 100, 0) != 0)
                return true;
        return false;
    };
    // Ends the transfer with the file closed; a dropped connection is closed whole.
    const auto stop = [&](TSftpFault fault, const QString &text) {
        // The abort flag is cleared first, so it does not carry over to a later operation.
        ForgetAbort();
        // Remote and connection faults go through FailSftp; local faults and aborts go through
        // Fail with the fault as given.
        if (fault == TSftpFault::Remote || fault == TSftpFault::Connection) {
            FailSftp(text);
        } else {
            Fail(fault, text);
        }
        // Outstanding replies are drained only while the connection is up. If the server stays
        // silent, the socket is cut and the client disconnects instead of waiting on the close.
        if (IsConnected() && ssh_is_connected(s.Session) && !drain()) {
            s.Cut();  // the close below would wait for the silent server too
            Disconnect();
        }
        s.CloseFile();
        return false;
    };

    bool ended = false;
    while (!ended) {
        // Tops the pipeline up to kInFlight before each read; each new request asks for the kChunk
        // bytes after the previous request.
        while (int(pending.size()) < kInFlight) {
            const int id = sftp_async_read_begin(file, kChunk);
            if (id < 0)
                return stop(TSftpFault::Remote, QStringLiteral("下载 ") + shown);
            pending.push_back(id);
        }
        if (!waitForReply())
            return stop(TSftpFault::Aborted, QStringLiteral("下载已中止: ") + shown);
        // Replies are taken in request order, so the front id's data belongs at received.
        const int n = sftp_async_read(file, buffer.data(), kChunk, quint32(pending.front()));
        pending.pop_front();
        if (n < 0)
            return stop(TSftpFault::Remote, QStringLiteral("下载 ") + shown);
        // Zero bytes means end of file: the loop ends, and the requests still out are drained
        // below.
        if (n == 0) {
            ended = true;
            continue;
        }
        for (qsizetype done = 0; done < n;) {
            // pwrite at received + done does not depend on the descriptor's offset; a partial
            // write loops for the rest.
            const ssize_t w = ::pwrite(out.Get(), buffer.data() + done, size_t(n - done), received + done);
            // A write that returns zero bytes is reported as a full disk.
            if (w <= 0)
                return stop(TSftpFault::Local,
                            LocalErrorText(QStringLiteral("无法写入"), local, w < 0 ? errno : ENOSPC));
            done += w;
        }
        received += n;
        // Each chunk renews the deadline, so the time-out measures silence rather than the whole
        // transfer.
        s.Watchdog.Arm(m_options.TimeoutMs);
        if (quint32(n) < kChunk) {
            // A short reply leaves a hole before the requests still out: ask again from here.
            drain();
            sftp_seek64(file, quint64(received));
        }
        const bool goOn = s.Unwatched(m_options.TimeoutMs, [&] {
            // Throttle gets the bytes moved in this call, and Progress gets the absolute position
            // and the total; a false from Progress aborts the download.
            if (hooks.Throttle)
                hooks.Throttle(received - offset);
            return !hooks.Progress || hooks.Progress(received, total);
        });
        if (!goOn || m_abort.load())
            return stop(TSftpFault::Aborted, QStringLiteral("下载已中止: ") + shown);
    }
    // After end of file, the requests still out have their replies read before the handle closes.
    drain();
    s.CloseFile();
    ForgetAbort();
    // The local file is closed last, so an error reported at close still fails the download after
    // all the data arrived.
    if (out.Close() != 0)
        return Fail(TSftpFault::Local, LocalErrorText(QStringLiteral("无法写入"), local, errno));
    Log(QStringLiteral("下载完成: %1 字节").arg(received - offset));
    return true;
}

bool TSftpClient::Upload(const QString &local, const QByteArray &remote, TUploadMode mode, qint64 offset,
                         const TSftpTransferHooks &hooks)
{
    if (!Ready())
        return false;
    TState &s = *m_state;
    const QString shown = QString::fromUtf8(remote);
    // Replace always starts at byte 0, whatever offset was given.
    if (mode == TUploadMode::Replace)
        offset = 0;
    TFd in(::open(QFile::encodeName(local).constData(), O_RDONLY | O_CLOEXEC));
    struct stat facts {};
    if (in.Get() < 0 || ::fstat(in.Get(), &facts) != 0)
        return Fail(TSftpFault::Local, LocalErrorText(QStringLiteral("无法读取"), local, errno));
    // The local size is the total passed to Progress.
    const qint64 total = qint64(facts.st_size);
    Log(QStringLiteral("上传 %1 到 %2%3").arg(local, shown,
                                            mode == TUploadMode::Append   ? QStringLiteral(" (追加)")
                                            : mode == TUploadMode::Resume ? QStringLiteral(" (从 %1 字节续传)").arg(offset)
                                                                          : QString()));
    TSftpWait wait(s.Watchdog, m_options.TimeoutMs);
    // Only Replace truncates on open; Append and Resume keep what the server already has.
    const int flags = O_WRONLY | O_CREAT | (mode == TUploadMode::Replace ? O_TRUNC : 0);
    sftp_file file = sftp_open(s.Sftp, remote.constData(), flags, 0644);
    if (!file)
        return FailSftp(QStringLiteral("无法打开 ") + shown);
    s.OpenFile = file;
    const auto failRemote = [&](const QString &text) {
        FailSftp(text);
        s.CloseFile();
        return false;
    };
    // remoteAt is where the next chunk lands on the server; sent is the matching read position in
    // the local file.
    quint64 remoteAt = quint64(offset);
    if (mode != TUploadMode::Replace) {
        sftp_attributes a = sftp_fstat(file);
        if (!a)
            return failRemote(QStringLiteral("无法读取属性 ") + shown);
        const quint64 size = a->size;
        sftp_attributes_free(a);
        if (mode == TUploadMode::Append) {
            // Append writes after the current remote end while the local file is still read from
            // offset. With offset 0 and a 5000-byte remote file, local byte 0 lands at 5000.
            remoteAt = size;
        } else if (size < remoteAt) {  // resuming there would leave a hole
            s.CloseFile();
            return Fail(TSftpFault::Remote, QStringLiteral("远程文件 %1 只有 %2 字节, 无法从 %3 续传")
                                                .arg(shown).arg(size).arg(remoteAt));
        } else if (size > remoteAt) {
            // Resume: what lies past the offset is not the local file's.
            sftp_attributes_struct cut{};
            cut.flags = SSH_FILEXFER_ATTR_SIZE;
            cut.size = remoteAt;
            if (sftp_setstat(s.Sftp, remote.constData(), &cut) != 0)
                return failRemote(QStringLiteral("无法截短 ") + shown);
        }
    }

    std::vector<char> buffer(kChunk);
    qint64 sent = offset;
    bool aborted = false, written = false;
    int localError = 0;
    // The writer checks the abort flag while it waits for replies, so an abort is heard even when
    // no chunk is being read.
    TSftpPipelinedWriter writer(file, kInFlight, [this] { return !m_abort.load(); });
    for (;;) {
        // pread from sent reads at the resume position without moving the descriptor; a return of
        // 0 means end of file and ends the loop normally.
        const ssize_t n = ::pread(in.Get(), buffer.data(), kChunk, sent);
        if (n <= 0) {
            localError = n < 0 ? errno : 0;
            break;
        }
        // Write returns false when the channel failed, the server refused an earlier chunk, or the
        // writer stopped for an abort; the writer's flags below tell which.
        if (!writer.Write(buffer.data(), quint32(n), remoteAt))
            break;
        sent += n;
        remoteAt += quint64(n);
        const bool goOn = s.Unwatched(m_options.TimeoutMs, [&] {
            if (hooks.Throttle)
                hooks.Throttle(sent - offset);
            return !hooks.Progress || hooks.Progress(sent, total);
        });
        if (!goOn || m_abort.load()) {
            aborted = true;
            break;
        }
    }
    // Finish reads every reply still due, so libssh finds no stale replies on the channel.
    written = writer.Finish();
    aborted = aborted || writer.Stopped();
    ForgetAbort();
    // The outcomes are checked in order. An abort with a failed channel cuts the socket, and a
    // channel failure alone disconnects. After that, a local read error, a plain abort and a
    // server refusal each close the remote handle.
    if (aborted && writer.ChannelFailed()) {
        s.Cut();  // silent since the abort: closing the file would wait for it too
        Disconnect();
        return Fail(TSftpFault::Aborted, QStringLiteral("上传已中止: ") + shown);
    }
    if (writer.ChannelFailed()) {
        Fail(TSftpFault::Connection, QStringLiteral("上传 %1: 连接已断开 (%2)").arg(shown, writer.Message()));
        Disconnect();
        return false;
    }
    if (localError != 0) {
        s.CloseFile();
        return Fail(TSftpFault::Local, LocalErrorText(QStringLiteral("无法读取"), local, localError));
    }
    if (aborted) {
        s.CloseFile();
        return Fail(TSftpFault::Aborted, QStringLiteral("上传已中止: ") + shown);
    }
    if (!written) {
        s.CloseFile();
        Fail(TSftpFault::Remote, QStringLiteral("上传 %1: %2").arg(shown, SftpStatusText(writer.Status())));
        // The server's SSH_FX code is stored in m_error after Fail, for callers that need it.
        m_error.Status = writer.Status();
        return false;
    }
    // The handle is cleared from the shared state before the close, so it is never closed twice
    // and close's result can be checked here.
    s.OpenFile = nullptr;
    if (sftp_close(file) != 0)
        return FailSftp(QStringLiteral("上传 ") + shown);
    Log(QStringLiteral("上传完成: %1 字节").arg(sent - offset));
    return true;
}
