#include "ftpurl.h"

#include "remoteurl.h"

bool ParseFtpUrl(const QString &text, const QString &anonymousPassword, TSessionSettings &connection)
{
    TRemoteUrl url;
    QString error;
    if (!ParseRemoteUrl(text, false, url, &error, TUrlPath::HomeRelative))
        return false;
    connection.Host = url.Host;
    connection.Port = url.Port.isEmpty() ? QStringLiteral("21") : url.Port;
    if (url.Secure)
        connection.Tls = url.Port == QLatin1String("990") ? TTlsMode::Implicit : TTlsMode::Required;
    if (url.User.isEmpty()) {
        connection.UserName = QStringLiteral("anonymous");
        connection.Password = anonymousPassword;
    } else {
        connection.UserName = url.User;
        connection.Password = url.Password;
    }
    connection.InitialDir = url.Path;
    return true;
}
