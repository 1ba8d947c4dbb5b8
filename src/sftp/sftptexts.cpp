/*
 * Turns libssh and SFTP values into text: SFTP status codes into messages, public keys into SHA256
 * fingerprints, and typed fingerprints back into their 32-byte digests for comparison.
 */
#include "sftpstate.h"

QString SftpStatusText(quint32 status)
{
    switch (status) {
    case SSH_FX_OK: return QStringLiteral("成功");
    case SSH_FX_EOF: return QStringLiteral("已到文件末尾");
    case SSH_FX_NO_SUCH_FILE: return QStringLiteral("没有该文件或目录");
    case SSH_FX_PERMISSION_DENIED: return QStringLiteral("权限不足");
    case SSH_FX_FAILURE: return QStringLiteral("服务器操作失败");
    case SSH_FX_BAD_MESSAGE: return QStringLiteral("服务器收到错误的消息");
    case SSH_FX_NO_CONNECTION: return QStringLiteral("没有连接");
    case SSH_FX_CONNECTION_LOST: return QStringLiteral("连接已断开");
    case SSH_FX_OP_UNSUPPORTED: return QStringLiteral("服务器不支持该操作");
    case SSH_FX_INVALID_HANDLE: return QStringLiteral("无效的文件句柄");
    case SSH_FX_NO_SUCH_PATH: return QStringLiteral("路径不存在");
    case SSH_FX_FILE_ALREADY_EXISTS: return QStringLiteral("文件已存在");
    case SSH_FX_WRITE_PROTECT: return QStringLiteral("介质写保护");
    case SSH_FX_NO_MEDIA: return QStringLiteral("没有介质");
    // An unknown code keeps its number in the message.
    default: return QStringLiteral("SFTP 错误 %1").arg(status);
    }
}

QString SshFingerprint(ssh_key key, QByteArray *digest)
{
    unsigned char *hash = nullptr;
    size_t length = 0;
    // A key that cannot be hashed gives an empty string and leaves digest untouched.
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != SSH_OK)
        return {};
    char *text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
    if (digest)
        *digest = QByteArray(reinterpret_cast<const char *>(hash), qsizetype(length));
    const QString fingerprint = QString::fromLatin1(text);
    ssh_string_free_char(text);
    ssh_clean_pubkey_hash(&hash);
    return fingerprint;
}

QByteArray SshFingerprintDigest(const QString &text)
{
    QString base64 = text.trimmed();
    // mid(7) drops the seven characters of the prefix.
    if (base64.startsWith(QLatin1String("SHA256:")))
        base64 = base64.mid(7);
    QByteArray padded = base64.toLatin1();
    while (padded.size() % 4)  // ssh-keygen leaves the padding out
        padded += '=';
    const auto decoded = QByteArray::fromBase64Encoding(padded, QByteArray::AbortOnBase64DecodingErrors);
    // Input that is not valid base64, or does not decode to exactly 32 bytes, yields an empty
    // array. The 43 characters ssh-keygen prints are padded to 44 and decode to 32 bytes.
    return decoded && decoded.decoded.size() == 32 ? decoded.decoded : QByteArray();
}
