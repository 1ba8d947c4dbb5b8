/*
 * Sends SFTP write requests for an open file straight onto the SSH channel, outside libssh's write
 * call, so several can be outstanding at once. Write builds one SSH_FXP_WRITE packet per chunk;
 * when the in-flight limit is full, it reads a reply before sending. ReadReply reads
 * length-prefixed status replies and matches each against the oldest pending id. The first
 * refusal, a channel failure, or a stop requested through keepWaiting stays in the writer and
 * blocks further writes. Finish reads whatever replies remain.
 */
#include "sftpwriter.h"

#include <QtCore/QtEndian>

namespace {
void Put32(QByteArray &out, quint32 value)
{
    const quint32 big = qToBigEndian(value);
    out.append(reinterpret_cast<const char *>(&big), 4);
}

quint32 Get32(const char *p) { return qFromBigEndian<quint32>(p); }

constexpr int kPollMs = 100;
constexpr int kWaitAfterStopMs = 2000;
}  // namespace

// The handle bytes are copied once, so every packet can carry them.
TSftpPipelinedWriter::TSftpPipelinedWriter(sftp_file file, int inFlight, std::function<bool()> keepWaiting)
    : m_file(file), m_channel(file->sftp->channel), m_inFlight(inFlight), m_keepWaiting(std::move(keepWaiting)),
      m_handle(static_cast<const char *>(ssh_string_data(file->handle)), qsizetype(ssh_string_len(file->handle)))
{
}

// Destruction reads any replies still due, as an explicit Finish does.
TSftpPipelinedWriter::~TSftpPipelinedWriter() { Finish(); }

bool TSftpPipelinedWriter::Write(const char *data, quint32 size, quint64 offset)
{
    if (m_status != 0 || m_channelFailed || m_stopped)
        return false;
    if (int(m_pending.size()) >= m_inFlight && !ReadReply())
        return false;
    const quint32 id = ++m_file->sftp->id_counter;  // libssh's own counter: its later requests stay unique
    m_packet.clear();
    // The length counts everything after itself: type 1, id 4, handle length 4, the handle, offset
    // 8, data length 4, and the data. A 4-byte handle with 32 KiB of data gives 25 + 32768 =
    // 32793.
    Put32(m_packet, quint32(1 + 4 + 4 + m_handle.size() + 8 + 4) + size);
    m_packet.append(char(SSH_FXP_WRITE));
    Put32(m_packet, id);
    Put32(m_packet, quint32(m_handle.size()));
    m_packet.append(m_handle);
    // The 64-bit offset is sent high word first, in SFTP's big-endian order.
    Put32(m_packet, quint32(offset >> 32));
    Put32(m_packet, quint32(offset));
    Put32(m_packet, size);
    m_packet.append(data, size);
    // ssh_channel_write may take only part of the packet, so the loop sends the rest; any
    // non-positive return marks the channel failed.
    for (qsizetype done = 0; done < m_packet.size();) {
        const int n = ssh_channel_write(m_channel, m_packet.constData() + done, quint32(m_packet.size() - done));
        if (n <= 0) {
            m_channelFailed = true;
            m_message = QString::fromUtf8(ssh_get_error(m_file->sftp->session));
            return false;
        }
        done += n;
    }
    m_pending.push_back(id);
    return true;
}

bool TSftpPipelinedWriter::Finish()
{
    // Every reply is read even after a refusal, so that libssh finds the channel clean.
    bool ok = m_status == 0 && !m_channelFailed && !m_stopped;
    // The loop ends early only on a channel failure, after which no more replies can be read.
    while (!m_pending.empty() && !m_channelFailed)
        ok = ReadReply() && ok;
    return ok && m_status == 0 && !m_channelFailed;
}

bool TSftpPipelinedWriter::ReadExactly(char *data, quint32 size)
{
    while (size > 0) {
        const int n = ssh_channel_read(m_channel, data, size, 0);
        if (n <= 0) {
            m_channelFailed = true;
            m_message = QString::fromUtf8(ssh_get_error(m_file->sftp->session));
            return false;
        }
        data += n;
        size -= quint32(n);
    }
    return true;
}

bool TSftpPipelinedWriter::ReadReply()
{
    // Short waits, so that keepWaiting (an abort) is heard while the server is busy; once
    // stopped, a reply still due gets a little while before the channel is given up.
    for (int waitedAfterStop = 0;;) {
        const int available = ssh_channel_poll_timeout(m_channel, kPollMs, 0);
        if (available != 0)
            break;  // data, or an end that the read below reports
        if (m_stopped && (waitedAfterStop += kPollMs) >= kWaitAfterStopMs) {
            m_channelFailed = true;
            m_message = QStringLiteral("中止后服务器没有回应");
            return false;
        }
        if (!m_stopped && m_keepWaiting && !m_keepWaiting())
            m_stopped = true;
    }
    char header[4];
    if (!ReadExactly(header, 4))
        return false;
    const quint32 length = Get32(header);
    // A status reply needs at least 9 bytes (type, id, code); a length over 256 KiB is taken as a
    // broken stream.
    if (length < 9 || length > 256 * 1024) {
        m_channelFailed = true;
        m_message = QStringLiteral("SFTP 回应无效");
        return false;
    }
    QByteArray body(qsizetype(length), Qt::Uninitialized);
    if (!ReadExactly(body.data(), length))
        return false;
    const quint32 id = Get32(body.constData() + 1);
    // Only a status reply for the oldest pending id is accepted; anything else means the stream is
    // out of step.
    if (quint8(body[0]) != SSH_FXP_STATUS || length < 9 || m_pending.empty() || id != m_pending.front()) {
        m_channelFailed = true;
        m_message = QStringLiteral("SFTP 回应无效");
        return false;
    }
    m_pending.pop_front();
    const quint32 status = Get32(body.constData() + 5);
    // Only the first failing status and its message are kept; later replies are read but not
    // recorded.
    if (status != SSH_FX_OK && m_status == 0) {
        m_status = status;
        // Bytes 9 to 12 hold the message length, and the text is taken only if it fits within the
        // body.
        if (length >= 13) {
            const quint32 textLength = Get32(body.constData() + 9);
            if (13 + qint64(textLength) <= length)
                m_message = QString::fromUtf8(body.constData() + 13, qsizetype(textLength));
        }
    }
    // After a stop, even an OK reply returns false, so Write sends no more chunks.
    return status == SSH_FX_OK && !m_stopped;
}
