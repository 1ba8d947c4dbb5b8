#pragma once
#include "tsessionsettings.h"

#include <QtCore/QString>

// "ftp://user[:password]@host[:port]/path" into the connection fields of a session, read by
// ParseRemoteUrl with the path below the home folder ("%2F" at its start makes it absolute).
// Without a user the log-in is anonymous with `anonymousPassword`. "ftps://" requires
// explicit TLS, or implicit TLS at port 990. False for anything else.
bool ParseFtpUrl(const QString &text, const QString &anonymousPassword, TSessionSettings &connection);
