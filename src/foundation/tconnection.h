#pragma once
#include <QtCore/QString>

// The proxy log-in schemes by the numbers that the site file, the queue file and the options
// store. 9 and 10 are never offered and connect directly.
enum TProxyScheme : qint32 {
    psNone = 0,
    psUserAfterLogon = 1,         // proxy log-in, then USER user@host
    psSiteHost = 2,               // proxy log-in, then SITE host
    psProxyOpen = 3,              // OPEN host
    psTransparent = 4,            // proxy log-in, then the server's log-in
    psUserAtHost = 5,             // USER user@host
    psProxyUserAtHost = 6,        // USER proxy-user@host, then the server's log-in
    psUserAtProxyUserAtHost = 7,  // USER user@proxy-user@host
    psUserAtHostProxyUser = 8,    // USER user@host proxy-user, then ACCT
    psHttp = 9,
    psCustom = 10,
};

// How a connection uses TLS. Required never falls back to plain text; implicit TLS starts
// with the handshake (port 990).
enum class TTlsMode : quint8 { Off = 0, IfAvailable = 1, Required = 2, Implicit = 3 };
constexpr quint8 kTlsModeCount = 4;

// The protocol spoken with the server: FTP (with TLS as its mode says) or SFTP over SSH.
enum class TProtocol : quint8 { Ftp = 0, Sftp = 1 };
constexpr quint8 kProtocolCount = 2;

// One server connection as every part of the program describes it: where the server is,
// who logs in, and the proxy or firewall in between.
struct TConnection {
    QString Host;
    QString Port = QStringLiteral("21");  // a number, or "ftp"
    QString UserName = QStringLiteral("anonymous");
    QString Password;
    bool Passive = false;
    TProtocol Protocol = TProtocol::Ftp;
    QString KeyFile;  // SFTP: the private key to log in with, empty = the user's usual keys
    TTlsMode Tls = TTlsMode::Off;
    QString Charset;  // of the server's names: a standard name (see TNameCodec), empty = auto
    // Binary transfers are checked by the server's digest where it tells one (and the options allow).
    bool Verify = true;
    qint32 ProxyType = psNone;  // a TProxyScheme
    QString ProxyHost;
    QString ProxyPort = QStringLiteral("21");
    QString ProxyUser;
    QString ProxyPassword;

    bool operator==(const TConnection &) const = default;

    // Names go as UTF-8 (auto), so the server may be asked to use UTF-8 for them.
    bool UsesUtf8Names() const { return Charset.isEmpty(); }

    // The same server, log-in and proxy: one logged-in control connection serves both.
    bool SameLogIn(const TConnection &other) const;
};

// An empty port, "21" and "ftp" all mean the FTP port.
bool IsDefaultFtpPort(const QString &port);
// "host", or "host:port" when the port is not the FTP port.
QString HostWithPort(const QString &host, const QString &port);
