#pragma once
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <deque>
#include <functional>

// Writes to an open SFTP file with several requests unanswered at once. libssh 0.10 offers
// only sftp_write, which waits for each reply; this sends SSH_FXP_WRITE on the SFTP channel
// itself (libssh 0.11's sftp_aio_begin_write would replace the inside of this class alone).
// Nothing else may use the SFTP session until Finish() has returned.
class TSftpPipelinedWriter {
public:
    // keepWaiting is asked between short waits for a reply; false stops the writer.
    TSftpPipelinedWriter(sftp_file file, int inFlight, std::function<bool()> keepWaiting);
    ~TSftpPipelinedWriter();

    // Sends one request, after the oldest reply when `inFlight` are unanswered.
    bool Write(const char *data, quint32 size, quint64 offset);
    // Waits for every reply; false when one refused a write or the channel failed.
    bool Finish();

    quint32 Status() const { return m_status; }  // SSH_FX_* of a refused write, else 0
    bool Stopped() const { return m_stopped; }   // keepWaiting said no
    bool ChannelFailed() const { return m_channelFailed; }
    QString Message() const { return m_message; }

private:
    bool ReadReply();
    bool ReadExactly(char *data, quint32 size);

    sftp_file m_file;
    ssh_channel m_channel;
    int m_inFlight;
    std::function<bool()> m_keepWaiting;
    QByteArray m_handle;
    QByteArray m_packet;
    std::deque<quint32> m_pending;  // request ids, oldest first
    quint32 m_status = 0;
    bool m_stopped = false;
    bool m_channelFailed = false;
    QString m_message;
};
