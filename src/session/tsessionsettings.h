#pragma once
#include "tconnection.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

// What the browsing session needs to know about the server and the user's options. The
// owner fills it before Connect; the session never reads the settings store itself.
// Connect does nothing while Host is empty; an empty Password asks OnPasswordNeeded.
struct TSessionSettings : TConnection {
    TSessionSettings()
    {
        Port = QStringLiteral("ftp");
        Password = QStringLiteral("tarnel@localhost");
        ProxyPort.clear();
    }
    QByteArray InitialDir;              // relative to the home folder unless it begins with "/"
    QByteArray ListExtraCmd;            // inserted into every LIST the session sends
    int NumRetry = 1;                   // 0: try until stopped
    int RetryDelay = 5;                 // ticks (seconds)
    int KeepAliveInterval = 0;          // idle ticks (seconds) before a keep-alive; 0: none
    bool UseNoop = false;               // NOOP instead of a random harmless command
};
