#include "tconnection.h"

bool TConnection::SameLogIn(const TConnection &other) const
{
    TConnection a = *this;
    a.Passive = other.Passive;  // a property of data connections, not of the log-in
    a.Verify = other.Verify;    // nor is checking what was moved
    return a == other;
}

bool IsDefaultFtpPort(const QString &port)
{
    return port.isEmpty() || port == QLatin1String("21") || port == QLatin1String("ftp");
}

QString HostWithPort(const QString &host, const QString &port)
{
    return IsDefaultFtpPort(port) ? host : host + QLatin1Char(':') + port;
}
