#pragma once
// What the client's files share: the libssh handles and the texts of SFTP failures.
#include "sftpclient.h"
#include "sftpwatchdog.h"

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <sys/socket.h>

struct TSftpClient::TState {
    ssh_session Session = nullptr;
    sftp_session Sftp = nullptr;
    // The handle a transfer or listing has open: libssh frees it only when it is closed, so a
    // dropped connection closes it before the session goes.
    sftp_file OpenFile = nullptr;
    sftp_dir OpenDir = nullptr;
    TSftpWatchdog Watchdog;

    // Runs a call of the caller's (a question to the user, a speed limit's pause) with no
    // deadline: only the server's silence is timed.
    template <typename Call>
    auto Unwatched(int timeoutMs, Call call)
    {
        Watchdog.Disarm();
        auto result = call();
        Watchdog.Arm(timeoutMs);
        return result;
    }

    // Ends the connection under libssh's feet: every wait on it fails at once.
    void Cut()
    {
        if (Session && ssh_get_fd(Session) >= 0)
            ::shutdown(ssh_get_fd(Session), SHUT_RDWR);
    }

    void CloseFile()
    {
        if (OpenFile)
            sftp_close(OpenFile);
        OpenFile = nullptr;
    }
    void CloseDir()
    {
        if (OpenDir)
            sftp_closedir(OpenDir);
        OpenDir = nullptr;
    }
};

// An SSH_FX_* status in words.
QString SftpStatusText(quint32 status);
// "SHA256:..." of a public key, as `ssh-keygen -l` prints it; the raw digest in `digest`.
QString SshFingerprint(ssh_key key, QByteArray *digest = nullptr);
// A fingerprint typed as "SHA256:base64" (or bare base64) as the SHA-256 digest; empty when none.
QByteArray SshFingerprintDigest(const QString &text);
