#pragma once
#include "settingsrecords.h"
#include "tconnection.h"

#include <QtCore/QString>

// The identity of a site-tree entry; it also heads every queue item.
struct TSiteTag {
    qint32 SiteId = 0;  // unique in one run, 0 for folders and unnumbered sites; never stored
    bool IsFolder = false;
    qint32 Level = 0;   // depth in the tree, 0 = under the root
    QString Name;       // the key by which statistics and queue settings find a site
    QString AuxText;    // kept unchanged, shown nowhere

    bool operator==(const TSiteTag &) const = default;
};

struct TSiteDetail {
    QString Host;
    qint32 Port = 21;
    QString UserName = QStringLiteral("anonymous");
    QString Password;  // in clear; enciphered in the file
    QString RemoteDir;
    QString LocalDir;
    bool Anonymous = true;
    bool AskPassword = false;
    bool Passive = false;
    // These are kept in the site file's extension record.
    TTlsMode Tls = TTlsMode::Off;
    QString Charset;  // a standard name, empty = auto
    bool Verify = true;  // transfers are checked by the server's digest where it tells one
    TProtocol Protocol = TProtocol::Ftp;
    QString KeyFile;  // SFTP: empty = the user's usual keys

    bool operator==(const TSiteDetail &) const = default;
};

struct TSiteProxy {
    qint32 UseOwnProxy = 0;  // 1: these fields, anything else: the proxy options
    qint32 ProxyType = 0;    // log-in scheme number, 0 = none
    QString ProxyHost;
    qint32 ProxyPort = 21;
    QString ProxyUser;
    QString ProxyPassword;

    bool operator==(const TSiteProxy &) const = default;
};

// One entry of the site store: a site or a folder.
struct TFtpSiteInfo {
    TSiteTag Tag;
    TSiteDetail Detail;

    // Connection and transfer settings, seconds; used when UseOwnConn / UseOwnTrans is 1.
    qint32 UseOwnConn = 0;
    qint32 ConnTimeout = 0;
    qint32 ConnRetries = 0;
    qint32 ConnDelay = 0;
    qint32 UseOwnTrans = 0;
    qint32 TransTimeout = 0;
    qint32 TransRetries = 0;
    qint32 TransDelay = 0;

    TSiteProxy Proxy;

    // Statistics. Only the low 32 bits of the byte counters are stored; the Active,
    // StartTick and RunBytes fields live for one run only.
    qint32 UpFiles = 0;
    qint64 UpBytes = 0;
    qint32 UpSpare = 0;
    double UpSeconds = 0;
    qint32 UpActive = 0;
    quint32 UpStartTick = 0;
    qint64 UpRunBytes = 0;
    qint32 DownFiles = 0;
    qint64 DownBytes = 0;
    qint32 DownSpare = 0;
    double DownSeconds = 0;
    qint32 DownActive = 0;
    quint32 DownStartTick = 0;
    qint64 DownRunBytes = 0;
    qint32 Connects = 0;
    qint32 ConnectTries = 0;
    double ConnectSeconds = 0;
    double LastConnect = -1.0;  // days since 1899-12-30, local time; -1 = never

    bool operator==(const TFtpSiteInfo &) const = default;
};

// A new site: the defaults above, with the password and settings taken from the options.
TFtpSiteInfo NewSiteInfo(const TOptions &options);

// The proxy of the options, or, for a site with a proxy of its own (UseOwnProxy 1), that one:
// the one place that chooses. Only the proxy fields of `connection` change.
void UseOptionsProxy(TConnection &connection, const TOptions &options);
void UseSiteProxy(TConnection &connection, const TFtpSiteInfo &site, const TOptions &options);
// How long a log-in may stay silent, how many attempts it gets (0: until stopped) and the
// pause between them: the site's own where its 连接 page says so (UseOwnConn 1), else the
// options'. `site` may be null: an address typed or opened.
struct TConnectLimits {
    int TimeoutSeconds = 60;
    int Retries = 1;
    int DelaySeconds = 5;
    bool operator==(const TConnectLimits &) const = default;
};
TConnectLimits ConnectLimits(const TFtpSiteInfo *site, const TOptions &options);
// The site's protocol, key file, TLS mode, character set and digest check.
void UseSiteConnectionExtras(TConnection &connection, const TSiteDetail &detail);

void ResetTransferStats(TFtpSiteInfo &site);
void ResetConnectStats(TFtpSiteInfo &site);

// A site's stored counters. Both programs count, so a save adds what this one counted since
// it read the file to what the file holds by then.
struct TSiteCounts {
    qint32 UpFiles = 0, DownFiles = 0, Connects = 0, ConnectTries = 0;
    qint64 UpBytes = 0, DownBytes = 0;
    double UpSeconds = 0, DownSeconds = 0, ConnectSeconds = 0, LastConnect = -1.0;

    static TSiteCounts Of(const TFtpSiteInfo &site);
    void CopyTo(TFtpSiteInfo &site) const;
    // `stored` with what `now` counted since `base` added. A group (transfers, connections)
    // that went down was reset here, and the reset holds: that group is `now`'s.
    static TSiteCounts Merged(const TSiteCounts &stored, const TSiteCounts &now, const TSiteCounts &base);
    bool operator==(const TSiteCounts &) const = default;
};
