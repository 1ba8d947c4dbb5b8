#pragma once
#include "clilog.h"
#include "clioptions.h"
#include "clitarget.h"
#include "remoteurl.h"
#include "truststore.h"

class TSiteManager;
class TSiteStatistics;

#include <memory>

#include <QtCore/QList>

#include <functional>
#include <QtCore/QStringList>

// What every server command needs: its options, the settings in force, the log and the
// server, made from the first URL argument.
struct TCliRun {
    const char *Command = "";
    TCliOptions Cli;
    TOptions Options;
    QStringList Args;  // the positional arguments
    TCliLog Log;
    TCliTarget Target;
    // The profile's accepted certificates and the one of --tls-trust; shared by the session
    // and the queue workers of the run.
    std::shared_ptr<TTrustStore> Trust;
    // The store of --site's site, whose statistics the run counts; they are added to the
    // site file when the run ends.
    std::shared_ptr<TSiteManager> Sites;
    std::shared_ptr<TSiteStatistics> Statistics;

    TCliRun() = default;
    TCliRun(const TCliRun &) = delete;
    TCliRun &operator=(const TCliRun &) = delete;
    ~TCliRun();
};

// Parses options and checks the argument count; returns -1 to go on, else the exit code
// (help printed, or a usage error reported).
int ParseRunArgs(TCliRun &run, const char *command, const char *usage, const QStringList &args,
                 int minArgs, int maxArgs);
// ParseRunArgs, then the profile's options, the trust store and the log file.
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
