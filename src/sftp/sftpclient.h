#pragma once
#include "listing.h"
#include "tconnection.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <functional>
#include <memory>

class TTrustStore;

// What an SSH connection needs beyond TConnection's host, port, user and password.
struct TSftpOptions {
    QString KeyFile;             // tried first; empty: ~/.ssh/id_ed25519, id_ecdsa, id_rsa
    QString KnownHostsFile;      // empty: ~/.ssh/known_hosts
    bool UseAgent = true;        // the agent at SSH_AUTH_SOCK
    TTrustStore *TrustStore = nullptr;  // host keys the user accepted; also where new ones go
    QStringList HostKeysForRun;  // "SHA256:..." fingerprints trusted for this run only
    int TimeoutMs = 30000;       // the longest wait for the server, at every step
};

// A host key that neither known_hosts nor the trust store vouches for.
struct TSftpHostKey {
    QString Host;
    quint16 Port = 22;
    QString KeyType;      // "ssh-ed25519"
    QString Fingerprint;  // "SHA256:..." as `ssh-keygen -l` prints it
    bool Changed = false; // another key was trusted for this server: possibly an attack
};
enum class TSftpHostKeyAnswer { Refuse, AcceptOnce, AcceptAndStore };

struct TSftpPrompt {
    QString Text;
    bool Echo = false;  // the answer may be shown as it is typed
};

// Everything the client asks of its caller, on the calling thread. Unset callbacks refuse
// (host keys), cancel (prompts and passphrases) or stay silent (log).
struct TSftpCallbacks {
    std::function<void(const QString &line)> Log;  // each step; never a password or passphrase
    std::function<TSftpHostKeyAnswer(const TSftpHostKey &key)> HostKey;
    // One keyboard-interactive round: false or an empty answer ends the attempt.
    std::function<bool(const QString &name, const QString &instruction, const QList<TSftpPrompt> &prompts,
                       QStringList &answers)> KeyboardInteractive;
    // false cancels this key file.
    std::function<bool(const QString &keyFile, QString &passphrase)> Passphrase;
};

enum class TSftpFault {
    None,
    Remote,      // the server refused (no such file, permission denied, ...)
    Local,       // the local file: cannot open or write it, disk full
    Connection,  // dropped, timed out, or never made
    HostKey,     // the server's key was not trusted
    LogIn,       // every log-in method failed
    Aborted,     // Abort() or the progress callback ended it
};

struct TSftpError {
    TSftpFault Fault = TSftpFault::None;
    quint32 Status = 0;  // SSH_FX_* of a Remote fault
    QString Text;
};

// Called after each chunk of a transfer with the bytes of the file so far (a resume's offset
// included) and its size (the remote file's for a download, -1 unknown; the local file's for an
// upload); false ends the transfer (TSftpFault::Aborted).
using TSftpProgress = std::function<bool(qint64 done, qint64 total)>;

struct TSftpTransferHooks {
    TSftpProgress Progress;
    // Called with the bytes moved so far after each chunk; may pause the thread (speed limit).
    std::function<void(qint64 bytesSoFar)> Throttle;
};

// A blocking SFTP client over libssh, used from one thread at a time; only Abort() may be called
// from another. Paths are the server's bytes. Each failing call leaves LastError().
class TSftpClient {
public:
    TSftpClient();
    ~TSftpClient();
    TSftpClient(const TSftpClient &) = delete;
    TSftpClient &operator=(const TSftpClient &) = delete;

    void SetCallbacks(TSftpCallbacks callbacks);

    // Connects, checks the host key, logs in (password, keyboard-interactive, agent, key files)
    // and starts SFTP. An empty port is 22.
    bool Connect(const TConnection &connection, const TSftpOptions &options = {});
    void Disconnect();
    bool IsConnected() const;
    // "password", "keyboard-interactive", "agent", "publickey", or a chain: "publickey+password".
    QString LogInMethod() const { return m_logInMethod; }
    QString HostKeyFingerprint() const { return m_fingerprint; }
    const TSftpError &LastError() const { return m_error; }

    // From any thread: ends the running transfer (or the next one) within moments; when the server
    // stays silent after it, the connection is given up.
    void Abort() { m_abort.store(true); }

    QByteArray HomePath();  // empty on failure
    bool RealPath(const QByteArray &path, QByteArray &real);
    bool List(const QByteArray &folder, TListing &listing);
    // followLinks: stat, else lstat. Name is the last part of the path.
    bool Stat(const QByteArray &path, TFtpDirInfo &info, bool followLinks = true);
    bool MakeDir(const QByteArray &path, int mode = 0755);
    bool RemoveDir(const QByteArray &path);
    bool Remove(const QByteArray &path);
    bool Rename(const QByteArray &from, const QByteArray &to);  // fails where `to` exists (SFTP 3)
    bool Chmod(const QByteArray &path, int mode);
    bool SetModTime(const QByteArray &path, qint64 utcSeconds);  // the access time too

    // Writes the remote file from `offset` into the local file at the same place, cutting the
    // local file there first (refused when it is shorter); what arrived stays when it fails.
    bool Download(const QByteArray &remote, const QString &local, qint64 offset = 0, const TSftpTransferHooks &hooks = {});
    enum class TUploadMode { Replace, Resume, Append };
    // Replace: the whole file. Resume: the local file from `offset` to the same place remotely,
    // the remote file cut there first (refused when it is shorter). Append: the local file from
    // `offset` after the end of the remote file.
    bool Upload(const QString &local, const QByteArray &remote, TUploadMode mode = TUploadMode::Replace,
                qint64 offset = 0, const TSftpTransferHooks &hooks = {});

private:
    struct TState;

    bool CheckHostKey(const TConnection &connection, quint16 port);
    bool LogIn(const TConnection &connection);
    bool TryMethods(const TConnection &connection, int offered);
    bool Accepted(int rc, const QString &method);  // notes a success or a partial one
    bool TryPassword(const TConnection &connection);
    bool TryKeyboardInteractive(const TConnection &connection);
    bool TryAgent();
    bool TryKeyFile(const QString &file);
    void Log(const QString &line) const;
    bool Fail(TSftpFault fault, const QString &text);
    bool FailSftp(const QString &what);  // from libssh's SFTP or session error
    bool Ready();
    bool ForgetAbort();

    std::unique_ptr<TState> m_state;
    TSftpCallbacks m_callbacks;
    TSftpOptions m_options;
    TSftpError m_error;
    QString m_logInMethod;
    QString m_fingerprint;
    bool m_partial = false;  // the last method was accepted, yet another is wanted
    std::atomic<bool> m_abort{false};
};
