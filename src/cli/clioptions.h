#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>

struct TOptions;

// The options of the commands that talk to a server. Unset values (-1, empty) leave the
// stored settings of the profile in force.
struct TCliOptions {
    int Passive = -1;        // 1 passive, 0 active
    int MaxThread = -1;
    int Retries = -1;        // attempts; 0 without limit
    int RetryDelay = -1;     // seconds
    int TimeOut = -1;        // seconds
    int LimitDown = -1;      // KB per second
    int LimitUp = -1;
    int ReplaceMode = -1;    // 0 skip, 1 overwrite, 3 resume
    int TransferType = -1;   // 0 by extension, 1 ASCII, 2 binary
    bool Move = false;
    bool NoReuse = false;
    int Verify = -1;         // 1 check transfers by the server's digest where it tells one, 0 never
    bool Tls = false;          // explicit TLS required, as ftps:// URLs
    bool ImplicitTls = false;  // TLS from the first byte; port 990 unless given
    QString TlsTrust;          // a SHA-256 fingerprint trusted for this run, normalised
    int ProxyType = -1;
    QString ProxyHost;
    QString ProxyPort;
    QString ProxyUser;
    QString ProxyPass;
    bool ProxyPassGiven = false;
    QString LogFile;
    bool Verbose = false;
    QString SiteName;
    QString Charset;  // the standard name, empty for auto
    bool CharsetGiven = false;
    QString PasswordFile;
    bool Long = false;  // ls -l
    bool Json = false;  // ls: entries, get/put/mirror: events as JSON lines
    bool Reverse = false;    // mirror: local to remote
    bool Delete = false;     // mirror: remove what the source lacks
    bool OnlyNewer = false;  // mirror
    bool DryRun = false;     // mirror
    bool Checksum = false;   // mirror: files of equal size are compared by digest too
    QStringList Exclude;     // mirror: globs of names or relative paths
    int MaxListLines = -1;  // a longer listing fails
    QDate Today;            // parse-listing: decides the year of lines showing a time; invalid for today
    bool Help = false;
    bool Version = false;
};

// Parses the arguments after the command name. False with a message on a usage error.
bool ParseCliOptions(const QStringList &args, TCliOptions &options, QStringList &positional,
                     QString *error);
QString CliOptionsHelp();
QString CliVersionLine();  // "tarnel-cli VERSION" and a line break

// Finds the command in a command line without the program name. The options before it go
// to the command ahead of the arguments after it, so they work on either side. With no
// command, `command` is empty and `commandArgs` holds the options. False with a message
// when an option before the command is unknown.
bool SplitCommandLine(const QStringList &args, QString &command, QStringList &commandArgs, QString *error);

// The stored options with the command line's values applied.
void ApplyCliOptions(const TCliOptions &cli, TOptions &options);

struct TConnection;
// The TLS mode of the run: the stored site's unless the URL or the options ask for TLS;
// implicit TLS gets port 990 unless a port was given.
void ApplyCliTls(const TCliOptions &cli, bool secureUrl, bool portGiven, TConnection &connection);
