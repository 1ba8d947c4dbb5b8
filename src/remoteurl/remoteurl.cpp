#include "remoteurl.h"

#include <QtNetwork/QHostAddress>

namespace {

// Checks that every '%' has two hex digits after it, then decodes the UTF-8 bytes; "a%4" fails
// because at i=1, i+2 is 3, the size.
bool Decode(const QString &text, QByteArray &out, QString *error)
{
    const QByteArray raw = text.toUtf8();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%')
            continue;
        if (i + 2 >= raw.size() || !isxdigit(uchar(raw[i + 1])) || !isxdigit(uchar(raw[i + 2]))) {
            *error = QStringLiteral("bad percent escape in '%1'").arg(text);
            return false;
        }
    }
    out = QByteArray::fromPercentEncoding(raw);
    // A line break or NUL would end the command it is sent in.
    if (out.contains('\r') || out.contains('\n') || out.contains('\0')) {
        *error = QStringLiteral("line break or NUL in '%1'").arg(text);
        return false;
    }
    return true;
}

bool DecodeText(const QString &text, QString &out, QString *error)
{
    QByteArray bytes;
    if (!Decode(text, bytes, error))
        return false;
    out = QString::fromUtf8(bytes);
    return true;
}

}  // namespace

bool ParseRemoteUrl(const QString &text, bool siteMode, TRemoteUrl &url, QString *error, TUrlPath paths)
{
    url = TRemoteUrl();
    url.Secure = text.startsWith(QLatin1String("ftps://"), Qt::CaseInsensitive);
    const QLatin1String scheme = url.Secure ? QLatin1String("ftps://") : QLatin1String("ftp://");
    if (!text.startsWith(scheme, Qt::CaseInsensitive)) {
        // In site mode a text without "://" is a bare path that is decoded as it stands, so
        // "/pub/x" and "pub/x" keep their form because the HomeRelative trim below is never
        // reached.
        if (siteMode && !text.isEmpty() && !text.contains(QLatin1String("://")))
            return Decode(text, url.Path, error);
        *error = QStringLiteral("'%1' is no ftp:// or ftps:// URL").arg(text);
        return false;
    }
    const QString rest = text.mid(scheme.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const QString authority = slash < 0 ? rest : rest.left(slash);
    const QString path = slash < 0 ? QStringLiteral("/") : rest.mid(slash);

    QString hostPort = authority;
    // The last '@' ends the user information, so in "a@b@h" the user part is "a@b" and the host is
    // "h".
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        hostPort = authority.mid(at + 1);
        // The first ':' splits user from password, so a password may itself hold ':'; "u:@h" sets
        // HasPassword with an empty password, while an empty user name is rejected below.
        const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
        url.HasUser = true;
        if (!DecodeText(colon < 0 ? userInfo : userInfo.left(colon), url.User, error))
            return false;
        if (colon >= 0) {
            url.HasPassword = true;
            if (!DecodeText(userInfo.mid(colon + 1), url.Password, error))
                return false;
        }
        if (url.User.isEmpty()) {
            *error = QStringLiteral("empty user name in '%1'").arg(text);
            return false;
        }
    }

    QString portText;
    if (hostPort.startsWith(QLatin1Char('['))) {
        const qsizetype close = hostPort.indexOf(QLatin1Char(']'));
        if (close < 0) {
            *error = QStringLiteral("unclosed '[' in '%1'").arg(text);
            return false;
        }
        // For "[::1]:2121" the host is "::1" and portText is "2121"; the bracketed text must parse
        // as IPv6, and only ':' may follow ']'.
        url.Host = hostPort.mid(1, close - 1);
        if (QHostAddress(url.Host).protocol() != QAbstractSocket::IPv6Protocol) {
            *error = QStringLiteral("'%1' in brackets is no IPv6 address").arg(url.Host);
            return false;
        }
        const QString after = hostPort.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(QLatin1Char(':'))) {
            *error = QStringLiteral("bad host in '%1'").arg(text);
            return false;
        }
        portText = after.mid(1);
        if (after.isEmpty())
            portText.clear();
    } else {
        // Without brackets the last ':' starts the port: "h:21" gives host "h" and port "21", and
        // "h:" leaves portText empty, which the check below rejects.
        const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
        url.Host = colon < 0 ? hostPort : hostPort.left(colon);
        if (colon >= 0)
            portText = hostPort.mid(colon + 1);
    }
    if (hostPort.contains(QLatin1Char(':')) && !hostPort.startsWith(QLatin1Char('[')) && portText.isEmpty()) {
        *error = QStringLiteral("empty port in '%1'").arg(text);
        return false;
    }
    if (!portText.isEmpty()) {
        bool ok = false;
        const int port = portText.toInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            *error = QStringLiteral("bad port '%1'").arg(portText);
            return false;
        }
        // Stored in normalised form, so "0021" becomes "21"; 0 and 65536 fail the range check.
        url.Port = QString::number(port);
    }
    if (url.Host.isEmpty() && !siteMode) {
        *error = QStringLiteral("no host in '%1' (and no --site)").arg(text);
        return false;
    }
    // The host is decoded only now, after the bracket and port splits have used its raw text.
    if (!DecodeText(url.Host, url.Host, error))
        return false;
    if (!Decode(path, url.Path, error))
        return false;
    if (paths == TUrlPath::HomeRelative)
        url.Path.remove(0, 1);
    return true;
}
