#pragma once
#include "clioptions.h"
#include "remoteurl.h"
#include "settingsrecords.h"
#include "sitetypes.h"
#include "tconnection.h"

#include <QtCore/QString>

class TSiteManager;

// The server, the log-in and the proxy of one run, from the URL, the stored site, the
// options and the password sources.
struct TCliTarget : TConnection {
    TSiteTag SiteTag;
    QByteArray SiteDir;  // the site's remote folder: relative paths start there
    // The transfer settings of a site that has its own (UseOwnTrans), else -1.
    int SiteTries = -1, SiteDelay = -1, SiteTimeOut = -1;
    TConnectLimits Limits;  // of the log-in: the command line's, the site's own or the options'
};

// Fills `target` for `url`. Returns an exit code: ExitSuccess, ExitUsage (unknown site,
// unreadable password file) or ExitFailure. Writes the warnings and reasons to stderr.
// --site's site is read into `sites` (the profile's site file).
int ResolveTarget(const TCliOptions &cli, const TOptions &options, const TRemoteUrl &url, TCliTarget &target,
                  TSiteManager &sites);

// A remote argument made absolute: relative paths are taken from the site's folder.
QByteArray AbsoluteRemote(const TCliTarget &target, const QByteArray &path);

// Overwrites, in the process's own argument memory, the passwords of URLs and of
// --proxy-pass, so that process listings no longer show them.
void HidePasswordsInArgv(int argc, char **argv);
