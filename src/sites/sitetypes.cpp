/*
 * Helpers around a single site entry. NewSiteInfo seeds a site from the options. ConnectLimits and
 * the proxy functions choose between a site's own settings and the options when a connection is
 * set up. TSiteCounts copies a site's statistics out and back, and merges them with counts another
 * program wrote to the file in the meantime.
 */
#include "sitetypes.h"

#include <algorithm>

TFtpSiteInfo NewSiteInfo(const TOptions &options)
{
    TFtpSiteInfo site;
    // The password starts as the user's e-mail, to match TSiteDetail's default anonymous user.
    site.Detail.Password = options.UserEmail;
    site.ConnTimeout = options.ConnTimeout;
    site.ConnRetries = options.NumRetry;
    site.ConnDelay = options.RetryDelay;
    site.TransTimeout = options.TransTimeout;
    site.TransRetries = options.TransRetry;
    site.TransDelay = options.TransDelay;
    return site;
}

TConnectLimits ConnectLimits(const TFtpSiteInfo *site, const TOptions &options)
{
    // Example: UseOwnConn 1 with ConnTimeout 0, ConnRetries -2 and ConnDelay 10 gives {30, 0, 10}.
    // A null site, or any UseOwnConn other than 1, takes the options unchanged.
    if (site && site->UseOwnConn == 1)  // the site manager shows a time-out below 1 as 30
        return {site->ConnTimeout >= 1 ? site->ConnTimeout : 30, qMax(site->ConnRetries, 0), qMax(site->ConnDelay, 0)};
    return {options.ConnTimeout, options.NumRetry, options.RetryDelay};
}

void UseOptionsProxy(TConnection &c, const TOptions &options)
{
    c.ProxyType = options.FtpProxyType;
    c.ProxyHost = options.FtpProxyHost;
    // The connection keeps the port as text.
    c.ProxyPort = QString::number(options.FtpProxyPort);
    c.ProxyUser = options.FtpProxyUsername;
    c.ProxyPassword = options.FtpProxyPassword;
}

void UseSiteProxy(TConnection &c, const TFtpSiteInfo &site, const TOptions &options)
{
    // Only the value 1 selects the site's own proxy; anything else takes the options.
    if (site.Proxy.UseOwnProxy != 1) {
        UseOptionsProxy(c, options);
        return;
    }
    c.ProxyType = site.Proxy.ProxyType;
    c.ProxyHost = site.Proxy.ProxyHost;
    c.ProxyPort = QString::number(site.Proxy.ProxyPort);
    c.ProxyUser = site.Proxy.ProxyUser;
    c.ProxyPassword = site.Proxy.ProxyPassword;
}

void UseSiteConnectionExtras(TConnection &c, const TSiteDetail &detail)
{
    // These are the fields that the site file keeps in its extension record.
    c.Protocol = detail.Protocol;
    c.KeyFile = detail.KeyFile;
    c.Tls = detail.Tls;
    c.Charset = detail.Charset;
    c.Verify = detail.Verify;
}

void ResetTransferStats(TFtpSiteInfo &site)
{
    site.UpFiles = 0;
    site.UpBytes = 0;
    site.UpSpare = 0;
    site.UpSeconds = 0;
    site.DownFiles = 0;
    site.DownBytes = 0;
    site.DownSpare = 0;
    site.DownSeconds = 0;
}

void ResetConnectStats(TFtpSiteInfo &site)
{
    site.Connects = 0;
    site.ConnectTries = 0;
    site.ConnectSeconds = 0;
    // -1 marks a site that never connected, the same as the default.
    site.LastConnect = -1.0;
}

TSiteCounts TSiteCounts::Of(const TFtpSiteInfo &site)
{
    // The Spare fields and the run-only fields are left out of the counts.
    return {site.UpFiles,   site.DownFiles,   site.Connects,       site.ConnectTries, site.UpBytes,
            site.DownBytes, site.UpSeconds,   site.DownSeconds,    site.ConnectSeconds, site.LastConnect};
}

void TSiteCounts::CopyTo(TFtpSiteInfo &site) const
{
    site.UpFiles = UpFiles;
    site.DownFiles = DownFiles;
    site.Connects = Connects;
    site.ConnectTries = ConnectTries;
    site.UpBytes = UpBytes;
    site.DownBytes = DownBytes;
    site.UpSeconds = UpSeconds;
    site.DownSeconds = DownSeconds;
    site.ConnectSeconds = ConnectSeconds;
    site.LastConnect = LastConnect;
}

// Example: base UpFiles 10, now 13 and stored 15 (another program added 5) give 15 + 13 - 10 = 18.
// If now were 2, below the base of 10, the transfer group was reset here and keeps now's values.
// Seconds play no part in the reset test.
TSiteCounts TSiteCounts::Merged(const TSiteCounts &stored, const TSiteCounts &now, const TSiteCounts &base)
{
    TSiteCounts m = now;
    const bool transfersReset = now.UpFiles < base.UpFiles || now.DownFiles < base.DownFiles ||
                                now.UpBytes < base.UpBytes || now.DownBytes < base.DownBytes;
    if (!transfersReset) {
        m.UpFiles = stored.UpFiles + now.UpFiles - base.UpFiles;
        m.DownFiles = stored.DownFiles + now.DownFiles - base.DownFiles;
        m.UpBytes = stored.UpBytes + now.UpBytes - base.UpBytes;
        m.DownBytes = stored.DownBytes + now.DownBytes - base.DownBytes;
        m.UpSeconds = stored.UpSeconds + now.UpSeconds - base.UpSeconds;
        m.DownSeconds = stored.DownSeconds + now.DownSeconds - base.DownSeconds;
    }
    // The connection group is judged on its own. LastConnect takes the later date, so -1 loses to
    // any real date.
    if (now.Connects >= base.Connects && now.ConnectTries >= base.ConnectTries) {
        m.Connects = stored.Connects + now.Connects - base.Connects;
        m.ConnectTries = stored.ConnectTries + now.ConnectTries - base.ConnectTries;
        m.ConnectSeconds = stored.ConnectSeconds + now.ConnectSeconds - base.ConnectSeconds;
        m.LastConnect = std::max(stored.LastConnect, now.LastConnect);
    }
    return m;
}
