/*
 * Authenticates the SSH user for Connect. LogIn sends "none" to learn which methods the server
 * offers, then runs up to four rounds. In each round TryMethods tries password,
 * keyboard-interactive, the agent and then key files. Accepted records each success into
 * m_logInMethod and sets m_partial when the server still wants another method, which starts a
 * further round. Prompts and passphrases go to the caller's callbacks through Unwatched with the
 * configured timeout.
 */
#include "sftpstate.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

namespace {
// Key files are never opened with a passphrase prompt of libssh's own on the terminal.
int NoPassphrase(const char *, char *, size_t, int, int, void *) { return -1; }

// Any code other than success, partial or denied, such as SSH_AUTH_ERROR, gets the generic error
// wording.
QString AuthText(int rc)
{
    switch (rc) {
    case SSH_AUTH_SUCCESS: return QStringLiteral("成功");
    case SSH_AUTH_PARTIAL: return QStringLiteral("部分成功, 还需其他方式");
    case SSH_AUTH_DENIED: return QStringLiteral("被拒绝");
    default: return QStringLiteral("出错");
    }
}
}  // namespace

bool TSftpClient::LogIn(const TConnection &connection)
{
    TState &s = *m_state;
    // "none" tells which methods the server offers (and rarely lets one in).
    int rc = ssh_userauth_none(s.Session, nullptr);
    if (rc == SSH_AUTH_SUCCESS) {
        m_logInMethod = QStringLiteral("none");
        Log(QStringLiteral("已登录 (无需验证)"));
        return true;
    }
    // An error here, as opposed to a denial, means the connection itself failed. FailSftp judges
    // it from the session and watchdog alone, since no SFTP handle exists yet.
    if (rc == SSH_AUTH_ERROR)
        return FailSftp(QStringLiteral("登录"));
    // A server may want several methods in turn (a key, then a code): each partial success
    // starts another round with what it still accepts.
    for (int round = 0; round < 4; ++round) {
        // The methods are re-read each round, because after a partial success the server offers
        // only what it still requires.
        const int offered = ssh_userauth_list(s.Session, nullptr);
        QStringList names;
        if (offered & SSH_AUTH_METHOD_PASSWORD)
            names << QStringLiteral("password");
        if (offered & SSH_AUTH_METHOD_INTERACTIVE)
            names << QStringLiteral("keyboard-interactive");
        if (offered & SSH_AUTH_METHOD_PUBLICKEY)
            names << QStringLiteral("publickey");
        Log(QStringLiteral("服务器提供的登录方式: ") + names.join(QStringLiteral(", ")));
        // m_partial is cleared per round so that only this round decides whether another follows;
        // a plain denial ends the loop.
        m_partial = false;
        if (TryMethods(connection, offered))
            return true;
        if (!m_partial)
            break;
    }
    // A dead session or a fired watchdog after the rounds is reported as a Connection fault rather
    // than a LogIn one.
    if (!ssh_is_connected(s.Session) || m_state->Watchdog.Fired())
        return FailSftp(QStringLiteral("登录"));
    return Fail(TSftpFault::LogIn,
                QStringLiteral("用户 %1 登录失败: 没有被服务器接受的登录方式").arg(connection.UserName));
}

// Returns true only on full success. A partial success stops the round at once and returns false
// with m_partial set, so that LogIn asks again.
bool TSftpClient::TryMethods(const TConnection &connection, int offered)
{
    if ((offered & SSH_AUTH_METHOD_PASSWORD) && (TryPassword(connection) || m_partial))
        return !m_partial;
    if ((offered & SSH_AUTH_METHOD_INTERACTIVE) && (TryKeyboardInteractive(connection) || m_partial))
        return !m_partial;
    if (!(offered & SSH_AUTH_METHOD_PUBLICKEY))
        return false;
    if (m_options.UseAgent && (TryAgent() || m_partial))
        return !m_partial;
    // A configured key file replaces the three defaults. The defaults are tried only where they
    // exist, while a configured file is always tried, so its failure is logged.
    QStringList files;
    if (!m_options.KeyFile.isEmpty())
        files << m_options.KeyFile;
    else
        for (const char *name : {"id_ed25519", "id_ecdsa", "id_rsa"})
            files << QDir::homePath() + QStringLiteral("/.ssh/") + QLatin1String(name);
    for (const QString &file : std::as_const(files))
        if ((file == m_options.KeyFile || QFile::exists(file)) && (TryKeyFile(file) || m_partial))
            return !m_partial;
    return false;
}

// Example: a partial publickey followed by a full password gives "publickey+password". A denial or
// an error changes nothing.
bool TSftpClient::Accepted(int rc, const QString &method)
{
    if (rc != SSH_AUTH_SUCCESS && rc != SSH_AUTH_PARTIAL)
        return false;
    m_logInMethod += (m_logInMethod.isEmpty() ? QString() : QStringLiteral("+")) + method;
    m_partial = rc == SSH_AUTH_PARTIAL;
    return rc == SSH_AUTH_SUCCESS;
}

bool TSftpClient::TryPassword(const TConnection &connection)
{
    if (connection.Password.isEmpty())
        return false;
    Log(QStringLiteral("以密码登录 (password)"));
    const int rc = ssh_userauth_password(m_state->Session, nullptr, connection.Password.toUtf8().constData());
    Log(QStringLiteral("密码登录") + AuthText(rc));
    return Accepted(rc, QStringLiteral("password"));
}

bool TSftpClient::TryKeyboardInteractive(const TConnection &connection)
{
    ssh_session session = m_state->Session;
    const bool ask = bool(m_callbacks.KeyboardInteractive);
    // With no callback the stored password is the only possible answer, so with neither there is
    // nothing to try.
    if (!ask && connection.Password.isEmpty())
        return false;
    Log(QStringLiteral("以键盘交互方式登录 (keyboard-interactive)"));
    bool passwordGiven = false;
    int rc;
    // SSH_AUTH_INFO means the server wants answers to another set of prompts; any other result
    // ends the loop.
    while ((rc = ssh_userauth_kbdint(session, nullptr, nullptr)) == SSH_AUTH_INFO) {
        const QString name = QString::fromUtf8(ssh_userauth_kbdint_getname(session));
        const QString instruction = QString::fromUtf8(ssh_userauth_kbdint_getinstruction(session));
        const int count = ssh_userauth_kbdint_getnprompts(session);
        QList<TSftpPrompt> prompts;
        for (int i = 0; i < count; ++i) {
            char echo = 0;
            const char *text = ssh_userauth_kbdint_getprompt(session, unsigned(i), &echo);
            prompts.append({QString::fromUtf8(text), echo != 0});
            Log(QStringLiteral("服务器提问: ") + prompts.back().Text);
        }
        QStringList answers;
        // A set with no prompts is answered with nothing, and the exchange simply continues.
        if (count > 0) {
            if (ask) {
                // A refused callback clears the answers, so the check below cancels the attempt.
                if (!m_state->Unwatched(m_options.TimeoutMs, [&] {
                        return m_callbacks.KeyboardInteractive(name, instruction, prompts, answers);
                    }))
                    answers.clear();
            } else if (count == 1 && !prompts[0].Echo && !passwordGiven) {
                // Without someone to ask, the one hidden question is taken to be the password.
                answers << connection.Password;
                // The password goes out at most once, so a repeated hidden prompt, such as after a
                // wrong password, cancels instead of looping.
                passwordGiven = true;
            }
            if (answers.size() < count || answers.contains(QString())) {
                Log(QStringLiteral("键盘交互登录已取消"));
                return false;
            }
        }
        for (int i = 0; i < count; ++i)
            if (ssh_userauth_kbdint_setanswer(session, unsigned(i), answers[i].toUtf8().constData()) < 0)
                return false;
    }
    Log(QStringLiteral("键盘交互登录") + AuthText(rc));
    return Accepted(rc, QStringLiteral("keyboard-interactive"));
}

bool TSftpClient::TryAgent()
{
    if (qEnvironmentVariableIsEmpty("SSH_AUTH_SOCK"))
        return false;
    Log(QStringLiteral("以 ssh-agent 中的密钥登录"));
    const int rc = ssh_userauth_agent(m_state->Session, nullptr);
    Log(QStringLiteral("ssh-agent 登录") + AuthText(rc));
    return Accepted(rc, QStringLiteral("agent"));
}

bool TSftpClient::TryKeyFile(const QString &file)
{
    ssh_session session = m_state->Session;
    const QByteArray path = QFile::encodeName(file);
    Log(QStringLiteral("以密钥文件 %1 登录").arg(file));
    // The public half, where there is one, asks the server first: no passphrase for a key it would refuse.
    ssh_key publicKey = nullptr;
    // Without a readable .pub file this check is skipped and the private key is loaded directly.
    if (ssh_pki_import_pubkey_file((path + ".pub").constData(), &publicKey) == SSH_OK) {
        const int offer = ssh_userauth_try_publickey(session, nullptr, publicKey);
        ssh_key_free(publicKey);
        if (offer != SSH_AUTH_SUCCESS) {
            Log(QStringLiteral("服务器不接受密钥 ") + file);
            return false;
        }
    }
    ssh_key key = nullptr;
    // The first load uses no passphrase. NoPassphrase makes an encrypted key fail instead of
    // prompting on the terminal, and that failure leads into the loop below.
    int rc = ssh_pki_import_privkey_file(path.constData(), nullptr, NoPassphrase, nullptr, &key);
    // Up to three passphrases are asked for. A missing file, no callback, a cancel or an empty
    // passphrase ends the attempt at once.
    for (int attempt = 0; rc != SSH_OK && attempt < 3; ++attempt) {
        QString passphrase;
        const auto ask = [&] { return m_callbacks.Passphrase(file, passphrase); };
        if (!QFile::exists(file) || !m_callbacks.Passphrase || !m_state->Unwatched(m_options.TimeoutMs, ask) ||
            passphrase.isEmpty()) {
            Log(QStringLiteral("无法读取密钥文件 %1 (需要口令或文件无效)").arg(file));
            return false;
        }
        rc = ssh_pki_import_privkey_file(path.constData(), passphrase.toUtf8().constData(), NoPassphrase, nullptr, &key);
        if (rc != SSH_OK)
            Log(QStringLiteral("密钥文件 %1 的口令不对").arg(file));
    }
    if (rc != SSH_OK)
        return false;
    rc = ssh_userauth_publickey(session, nullptr, key);
    ssh_key_free(key);
    Log(QStringLiteral("密钥登录") + AuthText(rc));
    return Accepted(rc, QStringLiteral("publickey"));
}
