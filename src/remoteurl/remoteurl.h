#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include "remotepath.h"

// A remote place named by an address: ftp://[user[:password]@]host[:port]/path (or ftps://),
// percent-decoded. The path stays bytes, so any name the server lists can be given.
struct TRemoteUrl {
    QString User;
    QString Password;
    bool HasUser = false;
    bool HasPassword = false;
    bool Secure = false;  // ftps://: TLS required
    QString Host;    // empty: a stored site supplies it
    QString Port;    // empty: the default port
    QByteArray Path; // "/" at least
};

// How the address's path is meant. tarnel-cli takes it as absolute on the server ("/" at
// least); the window as below the home folder, as RFC 1738 has it: the one "/" after the
// host only separates, so "ftp://h/pub" is "pub" in the home folder, "ftp://h/%2Fetc" is
// "/etc", and "ftp://h" is the home folder itself ("").
enum class TUrlPath { Absolute, HomeRelative };

// `siteMode`: a stored site stands in for the host, so the argument may also be a bare
// path ("/pub/x", "pub/x") or "ftp:///pub/x"; a bare relative path stays relative.
bool ParseRemoteUrl(const QString &text, bool siteMode, TRemoteUrl &url, QString *error,
                    TUrlPath paths = TUrlPath::Absolute);
