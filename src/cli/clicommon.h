#pragma once
#include "clilog.h"
#include "clioptions.h"
#include "clitarget.h"
#include "remoteurl.h"
#include "tsitemanager.h"
#include "workspace.h"

#include <QtCore/QStringList>

#include <functional>
#include <memory>

// What every server command needs: its options, the log, the server made from the first URL
// argument, and the workspace with the settings in force, the session and the queue.
struct TCliRun {
    const char *Command = "";
    TCliOptions Cli;
    QStringList Args;  // the positional arguments
    TCliLog Log;
    TCliTarget Target;
    // --site's site store (empty without): the run counts its statistics, which are added to
    // the site file when the run ends.
    TSiteManager Sites;
    // The profile's options with the command line's, its accepted certificates with the one
    // of --tls-trust; made by PrepareRun.
    std::unique_ptr<TWorkspace> Work;

    TOptions &Options() { return Work->Options(); }
    const TOptions &Options() const { return Work->Options(); }

    TCliRun() = default;
    TCliRun(const TCliRun &) = delete;
    TCliRun &operator=(const TCliRun &) = delete;
    ~TCliRun();
};

// Parses options and checks the argument count; returns -1 to go on, else the exit code
// (help printed, or a usage error reported).
int ParseRunArgs(TCliRun &run, const char *command, const char *usage, const QStringList &args,
                 int minArgs, int maxArgs);
// ParseRunArgs, then the workspace (the profile's options, the trust store) and the log file.
int PrepareRun(TCliRun &run, const char *command, const char *usage, const QStringList &args,
               int minArgs, int maxArgs);
// Parses a remote argument and, for the first, resolves the server. -1 to go on, else the
// exit code. The path is made absolute.
int RemoteArg(TCliRun &run, const QString &text, bool first, QByteArray &path);

// One line to standard error: "tarnel-cli CMD: text".
void Complain(const TCliRun &run, const QString &text);

class TCliSession;
// Logs in with a browsing session (opening `initialDir`), runs `work` and disconnects.
// Ctrl-C stops the session. Returns the log-in's failure code or what `work` returns.
int WithSession(TCliRun &run, const QByteArray &initialDir, const std::function<int(TCliSession &)> &work);
