/*
 * Connects a libssh session from a TConnection and TSftpOptions, checks the server's host key,
 * logs in and starts SFTP, in that order. Any failure along the way tears everything down through
 * Disconnect. Errors go through Fail, which records a TSftpError and logs it. FailSftp decides
 * from libssh's state whether a failed request means the connection is lost, which disconnects, or
 * that the server refused. The session, SFTP handle and watchdog live in the shared TState.
 */
#include "sftpstate.h"

#include "truststore.h"

#include <QtCore/QDir>

TSftpClient::TSftpClient() : m_state(std::make_unique<TState>()) {}

// Destruction disconnects, so the open handles, the SFTP channel and the session are all released
// with the client.
TSftpClient::~TSftpClient() { Disconnect(); }

void TSftpClient::SetCallbacks(TSftpCallbacks callbacks) { m_callbacks = std::move(callbacks); }

void TSftpClient::Log(const QString &line) const
{
    if (m_callbacks.Log)
        m_callbacks.Log(line);
}

// It returns false so callers can write "return Fail(...)". The status is reset to 0; FailSftp
// sets it afterwards for remote refusals.
bool TSftpClient::Fail(TSftpFault fault, const QString &text)
{
    m_error = {fault, 0, text};
    Log(QStringLiteral("错误: ") + text);
    return false;
}

// Reports a Connection fault, and disconnects, when the session or channel is gone, the watchdog
// fired, or the status names a lost or garbled connection. Otherwise it reports a Remote fault and
// keeps the SFTP status.
bool TSftpClient::FailSftp(const QString &what)
{
    TState &s = *m_state;
    const int status = s.Sftp ? sftp_get_error(s.Sftp) : 0;
    // The session or just the SFTP channel may be gone; either way no request can follow.
    const bool channelOpen = s.Sftp && s.Sftp->channel && ssh_channel_is_open(s.Sftp->channel) &&
                             !ssh_channel_is_eof(s.Sftp->channel);
    // With no SFTP handle yet, as during log-in, only the session and the watchdog decide. Once
    // SFTP exists, its channel must also be open and not at EOF.
    const bool connected = s.Session && ssh_is_connected(s.Session) && !s.Watchdog.Fired() && (!s.Sftp || channelOpen);
    const bool lost = status == SSH_FX_NO_CONNECTION || status == SSH_FX_CONNECTION_LOST || status == SSH_FX_BAD_MESSAGE;
    if (!connected || lost) {
        // The timeout is shown in seconds with fractions: a TimeoutMs of 1500 prints 1.5.
        const QString why = s.Watchdog.Fired()
                                ? QStringLiteral("服务器 %1 秒内没有回应").arg(m_options.TimeoutMs / 1000.0)
                                : QString::fromUtf8(s.Session ? ssh_get_error(s.Session) : "");
        Fail(TSftpFault::Connection, what + QStringLiteral(": 连接已断开 (") + why + QLatin1Char(')'));
        // Disconnecting makes IsConnected false, so later calls stop at Ready instead of using a
        // dead session.
        Disconnect();
        return false;
    }
    // A refusal the server did not word as a status (status 0) is told in libssh's words.
    const QString why = status != SSH_FX_OK ? SftpStatusText(quint32(status)) : QString::fromUtf8(ssh_get_error(s.Session));
    Fail(TSftpFault::Remote, what + QStringLiteral(": ") + why);
    m_error.Status = quint32(status);
    return false;
}

// Only the SFTP handle counts. Connect creates it last and leaves it null on every failure.
bool TSftpClient::IsConnected() const { return m_state->Sftp != nullptr; }

bool TSftpClient::Ready()
{
    if (IsConnected())
        return true;
    return Fail(TSftpFault::Connection, QStringLiteral("未连接"));
}

// Works on a half-built or already closed state: each part is freed only when present and is
// nulled afterwards.
void TSftpClient::Disconnect()
{
    TState &s = *m_state;
    {
        // The wait is scoped to the handle closes, whose replies are awaited. Only after it ends
        // is the watchdog given -1 in place of the socket.
        TSftpWait wait(s.Watchdog, m_options.TimeoutMs);  // closing a handle waits for its reply
        s.CloseFile();
        s.CloseDir();
    }
    s.Watchdog.Watch(-1);
    if (s.Sftp) {
        sftp_free(s.Sftp);
        s.Sftp = nullptr;
    }
    if (s.Session) {
        ssh_disconnect(s.Session);
        ssh_free(s.Session);
        s.Session = nullptr;
    }
}

// Everything about the previous connection is reset first, a pending Abort included.
bool TSftpClient::Connect(const TConnection &connection, const TSftpOptions &options)
{
    Disconnect();
    m_options = options;
    m_error = {};
    m_logInMethod.clear();
    m_fingerprint.clear();
    m_abort.store(false);
    bool portOk = false;
    // An empty or blank port means 22 and "2222" gives 2222. "0", "70000" or "ab" are refused
    // before any session is made.
    const uint portNumber = connection.Port.trimmed().isEmpty() ? 22 : connection.Port.trimmed().toUInt(&portOk);
    if (!connection.Port.trimmed().isEmpty() && (!portOk || portNumber == 0 || portNumber > 65535))
        return Fail(TSftpFault::Connection, QStringLiteral("端口无效: ") + connection.Port);
    const quint16 port = quint16(portNumber);
    if (m_options.KnownHostsFile.isEmpty())
        m_options.KnownHostsFile = QDir::homePath() + QStringLiteral("/.ssh/known_hosts");

    TState &s = *m_state;
    s.Session = ssh_new();
    if (!s.Session)
        return Fail(TSftpFault::Connection, QStringLiteral("无法创建 SSH 会话"));
    const QByteArray host = connection.Host.toUtf8();
    const QByteArray user = connection.UserName.toUtf8();
    const QByteArray knownHosts = QFile::encodeName(m_options.KnownHostsFile);
    const int portValue = port;
    // libssh takes whole seconds, rounded up and at least 1: 30000 ms gives 30, 1500 gives 2, and
    // 0 gives 1.
    const long timeoutSeconds = qMax(1, (m_options.TimeoutMs + 999) / 1000);
    const int noDelay = 1;  // without it every request that waits for a reply stalls on Nagle's delay
    const int noConfig = 0;
    ssh_options_set(s.Session, SSH_OPTIONS_HOST, host.constData());
    ssh_options_set(s.Session, SSH_OPTIONS_PORT, &portValue);
    ssh_options_set(s.Session, SSH_OPTIONS_USER, user.constData());
    ssh_options_set(s.Session, SSH_OPTIONS_KNOWNHOSTS, knownHosts.constData());
    ssh_options_set(s.Session, SSH_OPTIONS_TIMEOUT, &timeoutSeconds);
    ssh_options_set(s.Session, SSH_OPTIONS_NODELAY, &noDelay);
    ssh_options_set(s.Session, SSH_OPTIONS_PROCESS_CONFIG, &noConfig);  // ~/.ssh/config stays out of it

    Log(QStringLiteral("正在连接 %1:%2").arg(connection.Host).arg(port));
    // ssh_connect keeps to SSH_OPTIONS_TIMEOUT; the watchdog has a socket only once it returns.
    if (ssh_connect(s.Session) != SSH_OK) {
        // The error text is read before Disconnect frees the session it comes from.
        const QString why = QString::fromUtf8(ssh_get_error(s.Session));
        Disconnect();
        return Fail(TSftpFault::Connection,
                    QStringLiteral("无法连接到 %1:%2: %3").arg(connection.Host).arg(port).arg(why));
    }
    s.Watchdog.Watch(ssh_get_fd(s.Session));
    if (const char *banner = ssh_get_serverbanner(s.Session))
        Log(QStringLiteral("服务器: ") + QString::fromUtf8(banner));
    // This wait lasts until Connect returns and covers the host-key check, the log-in and the
    // start of SFTP.
    TSftpWait wait(s.Watchdog, m_options.TimeoutMs);
    // The host key is checked before any password or key is offered to the server.
    if (!CheckHostKey(connection, port) || !LogIn(connection)) {
        Disconnect();
        return false;
    }
    s.Sftp = sftp_new(s.Session);
    if (!s.Sftp || sftp_init(s.Sftp) != SSH_OK) {
        const QString why = QString::fromUtf8(ssh_get_error(s.Session));
        if (s.Sftp) {
            sftp_free(s.Sftp);
            s.Sftp = nullptr;
        }
        Disconnect();
        return Fail(TSftpFault::Connection, QStringLiteral("服务器未能启动 SFTP: ") + why);
    }
    Log(QStringLiteral("SFTP 会话已建立 (版本 %1)").arg(sftp_server_version(s.Sftp)));
    return true;
}

// Checks known_hosts first, then the fingerprints trusted for this run, then the trust store. The
// HostKey callback is asked only when none of them vouches for the key.
bool TSftpClient::CheckHostKey(const TConnection &connection, quint16 port)
{
    TState &s = *m_state;
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(s.Session, &key) != SSH_OK)
        return Fail(TSftpFault::HostKey, QStringLiteral("服务器没有出示主机密钥"));
    TSftpHostKey question{connection.Host, port, QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(key))), {}, false};
    QByteArray digest;
    question.Fingerprint = SshFingerprint(key, &digest);
    ssh_key_free(key);
    m_fingerprint = question.Fingerprint;
    const QString shown = question.KeyType + QLatin1Char(' ') + question.Fingerprint;
    // The trust store is keyed on the digest as colon-separated upper-case hex: bytes 0xab 0x01
    // become "AB:01".
    const QString hex = QString::fromLatin1(digest.toHex(':').toUpper());
    const QString serverKey = TTrustStore::SshServerKey(connection.Host, port);

    const ssh_known_hosts_e known = ssh_session_is_known_server(s.Session);
    if (known == SSH_KNOWN_HOSTS_OK) {
        Log(QStringLiteral("主机密钥 %1 已列于 %2").arg(shown, m_options.KnownHostsFile));
        return true;
    }
    for (const QString &forRun : std::as_const(m_options.HostKeysForRun))
        if (SshFingerprintDigest(forRun) == digest) {
            Log(QStringLiteral("主机密钥 %1 在本次运行中受信任").arg(shown));
            return true;
        }
    TTrustStore::TVerdict stored = TTrustStore::tvUnknown;
    if (m_options.TrustStore)
        stored = m_options.TrustStore->CheckServer(serverKey, hex);
    if (stored == TTrustStore::tvTrusted) {
        Log(QStringLiteral("主机密钥 %1 已被接受过").arg(shown));
        return true;
    }
    // Changed means known_hosts holds a different key for this host, or one of another type, or
    // the trust store holds a different key for it.
    question.Changed =
        known == SSH_KNOWN_HOSTS_CHANGED || known == SSH_KNOWN_HOSTS_OTHER || stored == TTrustStore::tvChanged;
    if (question.Changed)
        Log(QStringLiteral("警告: 服务器 %1:%2 的主机密钥已改变! 新密钥 %3。可能有人在截听连接。")
                .arg(connection.Host).arg(port).arg(shown));
    else
        Log(QStringLiteral("未知的主机密钥 %1").arg(shown));
    // Without a HostKey callback the answer is Refuse, so an unvouched key never connects without
    // the user being asked.
    const TSftpHostKeyAnswer answer = m_callbacks.HostKey
                                          ? s.Unwatched(m_options.TimeoutMs, [&] { return m_callbacks.HostKey(question); })
                                          : TSftpHostKeyAnswer::Refuse;
    if (answer == TSftpHostKeyAnswer::Refuse)
        return Fail(TSftpFault::HostKey, question.Changed
                                             ? QStringLiteral("主机密钥已改变, 连接被拒绝 (%1)").arg(shown)
                                             : QStringLiteral("主机密钥未被信任, 连接被拒绝 (%1)").arg(shown));
    // AcceptOnce, or AcceptAndStore with no trust store, accepts the key for this connection only.
    // A failed save is logged but still lets the connection go on.
    if (answer == TSftpHostKeyAnswer::AcceptAndStore && m_options.TrustStore) {
        if (!m_options.TrustStore->AcceptServer(serverKey, hex))
            Log(QStringLiteral("无法保存主机密钥"));
        else
            Log(QStringLiteral("主机密钥 %1 已保存").arg(shown));
    } else {
        Log(QStringLiteral("主机密钥 %1 本次接受").arg(shown));
    }
    return true;
}
