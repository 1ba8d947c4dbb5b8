/*
 * Declares each CLI option once in AllOptions and uses that list three ways: ParseCliOptions turns
 * a command's arguments into TCliOptions, CliOptionsHelp prints the help table, and
 * SplitCommandLine finds where the leading options end and the command name begins. Number options
 * are checked against the inclusive ranges of kNumbers, and each group of flags that exclude each
 * other becomes an index through OneOf. ApplyCliTls and ApplyCliOptions then copy only what was
 * given onto a connection and the profile's options, leaving the rest as the profile had it.
 */
#include "clioptions.h"

#include "settingsrecords.h"
#include "tnamecodec.h"
#include "tconnection.h"
#include "truststore.h"

#include <QtCore/QCommandLineParser>

namespace {

// The member pointer lets one loop in ParseCliOptions check and store any int field of
// TCliOptions.
struct TNumberOption {
    const char *Name;
    int TCliOptions::*Field;
    int Min;
    int Max;
};

// Min and Max are inclusive: "--parallel 64" is accepted, "--parallel 65" and "--parallel 0" are
// refused.
const TNumberOption kNumbers[] = {
    {"parallel", &TCliOptions::MaxThread, 1, 64},
    {"retries", &TCliOptions::Retries, 0, 1000},
    {"retry-delay", &TCliOptions::RetryDelay, 0, 86400},
    {"timeout", &TCliOptions::TimeOut, 1, 86400},
    {"limit-down", &TCliOptions::LimitDown, 1, 2000000},
    {"limit-up", &TCliOptions::LimitUp, 1, 2000000},
    {"proxy-type", &TCliOptions::ProxyType, 0, 10},
    {"max-list-lines", &TCliOptions::MaxListLines, 1, 100000000},
};

QList<QCommandLineOption> AllOptions()
{
    auto flag = [](const QStringList &names, const char *text) {
        return QCommandLineOption(names, QString::fromUtf8(text));
    };
    // Options made here take a value; the value name is shown in the help and tells
    // SplitCommandLine that the next argument belongs to the option.
    auto value = [](const char *name, const char *text, const char *valueName) {
        return QCommandLineOption(QString::fromUtf8(name), QString::fromUtf8(text), QString::fromUtf8(valueName));
    };
    return {
        flag({QStringLiteral("h"), QStringLiteral("help")}, "Show this help."),
        flag({QStringLiteral("V"), QStringLiteral("version")}, "Show the version."),
        flag({QStringLiteral("passive")}, "Passive data connections (PASV)."),
        flag({QStringLiteral("active")}, "Active data connections (PORT)."),
        value("parallel", "Transfers at a time (MaxThread).", "N"),
        value("retries", "Attempts per transfer and per log-in; 0 without limit.", "N"),
        value("retry-delay", "Seconds between attempts.", "S"),
        value("timeout", "Seconds without any progress before a request fails.", "S"),
        value("limit-down", "Download speed limit in KB/s.", "KBPS"),
        value("limit-up", "Upload speed limit in KB/s.", "KBPS"),
        flag({QStringLiteral("overwrite")}, "Replace existing files."),
        flag({QStringLiteral("resume")}, "Continue existing files where they end."),
        flag({QStringLiteral("skip")}, "Leave existing files alone."),
        flag({QStringLiteral("ascii")}, "ASCII transfers."),
        flag({QStringLiteral("binary")}, "Binary transfers."),
        flag({QStringLiteral("auto")}, "ASCII or binary by the file's extension."),
        flag({QStringLiteral("move")}, "Delete the source after a completed transfer."),
        flag({QStringLiteral("no-reuse")}, "Log in anew for every file instead of keeping connections."),
        flag({QStringLiteral("verify")}, "Check every binary transfer by the server's digest where it tells one "
                                         "(the default unless the profile or site turned it off)."),
        flag({QStringLiteral("no-verify")}, "Do not check transfers by digest."),
        flag({QStringLiteral("tls")}, "Require TLS (AUTH TLS) for ftp:// URLs, as ftps:// does."),
        flag({QStringLiteral("implicit-tls")},
             "TLS from the first byte (implicit FTPS), port 990 unless given; ftps:// URLs to port 990 use it."),
        value("tls-trust", "Trust the server certificate with this SHA-256 fingerprint "
                           "(as 'openssl x509 -fingerprint -sha256' prints it).", "FINGERPRINT"),
        value("proxy-type", "Proxy log-in scheme 0..10 (0 none).", "N"),
        value("proxy", "The proxy or firewall.", "HOST:PORT"),
        value("proxy-user", "The proxy's user name.", "U"),
        value("proxy-pass", "The proxy's password (visible to other users; avoid).", "P"),
        value("log", "Append the command and reply log to FILE.", "FILE"),
        flag({QStringLiteral("v"), QStringLiteral("verbose")}, "Trace commands and replies on standard error."),
        value("site", "Use the stored site NAME for host, user, password and proxy.", "NAME"),
        value("charset", "Character set of the server's names: auto (UTF-8), GB18030, GBK, Big5, Shift_JIS, "
                         "EUC-KR, windows-1250, windows-1251, windows-1252 or ISO-8859-1.",
              "NAME"),
        value("password-file", "Read the password from the first line of FILE.", "FILE"),
        flag({QStringLiteral("l"), QStringLiteral("long")}, "ls: long listing."),
        value("max-list-lines", "ls: fail on a listing of more lines (default 2000000).", "N"),
        flag({QStringLiteral("json")}, "ls: one JSON object per entry; get, put, mirror: one per event."),
        flag({QStringLiteral("reverse")}, "mirror: the local folder onto the server."),
        flag({QStringLiteral("delete")}, "mirror: delete what the source side does not hold."),
        flag({QStringLiteral("only-newer")}, "mirror: transfer missing and newer files only."),
        flag({QStringLiteral("dry-run")}, "mirror: print what would be done, change nothing."),
        flag({QStringLiteral("checksum")}, "mirror: compare files of equal size by the server's digest too."),
        value("exclude", "mirror: leave out names or relative paths matching GLOB (repeatable).", "GLOB"),
        value("today", "parse-listing: the date that decides the year of lines showing a time (default: today).",
              "YYYY-MM-DD"),
    };
}

// "-x" for a one-letter name, else "--name".
QString Dashed(const QString &name)
{
    // "v" gives "-v" and "verbose" gives "--verbose", matching how the help lists the names.
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

QString UnknownOption(const QString &name)
{
    return QStringLiteral("unknown option '%1'").arg(Dashed(name));
}

// The one of `names` that is set; -1 none, -2 more than one.
int OneOf(const QCommandLineParser &p, const QStringList &names)
{
    // The result is the position in names: for {skip, overwrite, resume} with only --resume set it
    // is 2; --skip with --resume gives -2.
    int found = -1;
    for (int i = 0; i < names.size(); ++i) {
        if (!p.isSet(names[i]))
            continue;
        if (found >= 0)
            return -2;
        found = i;
    }
    return found;
}

}  // namespace

QString CliVersionLine()
{
    // TARNEL_VERSION is a macro that must be defined when building.
    return QStringLiteral("tarnel-cli %1\n").arg(QStringLiteral(TARNEL_VERSION));
}

QString CliOptionsHelp()
{
    QString text;
    for (const QCommandLineOption &o : AllOptions()) {
        QStringList names;
        for (const QString &n : o.names())
            names << Dashed(n);
        QString left = names.join(QStringLiteral(", "));
        if (!o.valueName().isEmpty())
            left += QLatin1Char(' ') + o.valueName();
        // The left column is padded to 24 characters; leftJustified does not cut longer ones, so
        // their description just starts further right.
        text += QStringLiteral("  %1  %2\n").arg(left.leftJustified(24), o.description());
    }
    return text;
}

bool ParseCliOptions(const QStringList &args, TCliOptions &o, QStringList &positional, QString *error)
{
    // Starts from defaults so nothing from an earlier parse survives into o.
    o = TCliOptions();
    QCommandLineParser p;
    // With this mode "-json" is read as --json, not as the letters j, s, o and n.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    p.addOptions(AllOptions());
    // A program name is put in front because the parser takes the first element as the program,
    // not as an argument.
    if (!p.parse(QStringList{QStringLiteral("tarnel-cli")} + args)) {
        const QStringList unknown = p.unknownOptionNames();
        *error = unknown.isEmpty() ? p.errorText() : UnknownOption(unknown.first());
        return false;
    }
    o.Help = p.isSet(QStringLiteral("help"));
    o.Version = p.isSet(QStringLiteral("version"));
    for (const TNumberOption &n : kNumbers) {
        const QString name = QString::fromUtf8(n.Name);
        if (!p.isSet(name))
            continue;
        bool ok = false;
        const int v = p.value(name).toInt(&ok);
        // toInt fails on text and on numbers too large for an int, which are then reported like
        // any value out of range.
        if (!ok || v < n.Min || v > n.Max) {
            *error = QStringLiteral("--%1 wants a whole number from %2 to %3").arg(name).arg(n.Min).arg(n.Max);
            return false;
        }
        // Stores through the member pointer, e.g. into MaxThread for "parallel".
        o.*n.Field = v;
    }
    const int mode = OneOf(p, {QStringLiteral("active"), QStringLiteral("passive")});
    const int replace = OneOf(p, {QStringLiteral("skip"), QStringLiteral("overwrite"), QStringLiteral("resume")});
    const int type = OneOf(p, {QStringLiteral("auto"), QStringLiteral("ascii"), QStringLiteral("binary")});
    const int verify = OneOf(p, {QStringLiteral("no-verify"), QStringLiteral("verify")});
    // Two flags of one group are refused, e.g. --skip with --resume, or --ascii with --binary.
    if (mode == -2 || replace == -2 || type == -2 || verify == -2) {
        *error = QStringLiteral("conflicting options: choose one of --passive/--active, "
                                "--overwrite/--resume/--skip, --ascii/--binary/--auto, --verify/--no-verify");
        return false;
    }
    // Passive holds the OneOf index: --active 0, --passive 1, neither -1.
    o.Passive = mode;
    // Skip and overwrite keep their indexes 0 and 1; --resume, index 2, is stored as replace mode
    // 3; none stays -1.
    o.ReplaceMode = replace == 2 ? 3 : replace;
    // TransferType: --auto 0, --ascii 1, --binary 2, none -1.
    o.TransferType = type;
    o.Move = p.isSet(QStringLiteral("move"));
    o.NoReuse = p.isSet(QStringLiteral("no-reuse"));
    // Verify: --no-verify 0, --verify 1, neither -1 so the profile's setting stays.
    o.Verify = verify;
    o.Checksum = p.isSet(QStringLiteral("checksum"));
    o.Tls = p.isSet(QStringLiteral("tls"));
    o.ImplicitTls = p.isSet(QStringLiteral("implicit-tls"));
    if (p.isSet(QStringLiteral("tls-trust"))) {
        // An empty result from NormalizeFingerprint means the text was not a fingerprint.
        o.TlsTrust = NormalizeFingerprint(p.value(QStringLiteral("tls-trust")));
        if (o.TlsTrust.isEmpty()) {
            *error = QStringLiteral("--tls-trust wants a SHA-256 fingerprint: 64 hex digits, colons optional");
            return false;
        }
    }
    if (p.isSet(QStringLiteral("proxy"))) {
        const QString proxy = p.value(QStringLiteral("proxy"));
        // The last colon splits host and port: "fw:8021" gives host "fw" and port "8021"; "fw"
        // alone gets port "21".
        const qsizetype colon = proxy.lastIndexOf(QLatin1Char(':'));
        o.ProxyHost = colon < 0 ? proxy : proxy.left(colon);
        o.ProxyPort = colon < 0 ? QStringLiteral("21") : proxy.mid(colon + 1);
        bool ok = false;
        const int port = o.ProxyPort.toInt(&ok);
        // The port must be a number from 1 to 65535 and the host must not be empty, so ":8021" is
        // refused.
        if (o.ProxyHost.isEmpty() || !ok || port < 1 || port > 65535) {
            *error = QStringLiteral("--proxy wants HOST:PORT");
            return false;
        }
    }
    o.ProxyUser = p.value(QStringLiteral("proxy-user"));
    // Kept apart from the value so an explicitly empty proxy password can be told from none given.
    o.ProxyPassGiven = p.isSet(QStringLiteral("proxy-pass"));
    o.ProxyPass = p.value(QStringLiteral("proxy-pass"));
    // Every proxy type above 0 needs --proxy except types 9 and 10.
    if (o.ProxyType > 0 && o.ProxyHost.isEmpty() && !(o.ProxyType == 9 || o.ProxyType == 10)) {
        *error = QStringLiteral("--proxy-type %1 needs --proxy HOST:PORT").arg(o.ProxyType);
        return false;
    }
    o.LogFile = p.value(QStringLiteral("log"));
    o.Verbose = p.isSet(QStringLiteral("verbose"));
    o.SiteName = p.value(QStringLiteral("site"));
    if (p.isSet(QStringLiteral("charset"))) {
        const QString name = p.value(QStringLiteral("charset"));
        // FindCharset fills o.Charset when the name is known; CharsetGiven marks that --charset
        // was used.
        if (!TNameCodec::FindCharset(name, &o.Charset)) {
            *error = QStringLiteral("unknown character set '%1'; known: auto, %2")
                         .arg(name, TNameCodec::CharsetNames().join(QStringLiteral(", ")));
            return false;
        }
        o.CharsetGiven = true;
    }
    o.PasswordFile = p.value(QStringLiteral("password-file"));
    o.Long = p.isSet(QStringLiteral("long"));
    o.Json = p.isSet(QStringLiteral("json"));
    o.Reverse = p.isSet(QStringLiteral("reverse"));
    o.Delete = p.isSet(QStringLiteral("delete"));
    o.OnlyNewer = p.isSet(QStringLiteral("only-newer"));
    o.DryRun = p.isSet(QStringLiteral("dry-run"));
    // --exclude can repeat; all its values are kept in the order given.
    o.Exclude = p.values(QStringLiteral("exclude"));
    if (p.isSet(QStringLiteral("today"))) {
        // The date must be in ISO form and valid; otherwise the value is reported back.
        o.Today = QDate::fromString(p.value(QStringLiteral("today")), Qt::ISODate);
        if (!o.Today.isValid()) {
            *error = QStringLiteral("--today wants a date YYYY-MM-DD, not '%1'").arg(p.value(QStringLiteral("today")));
            return false;
        }
    }
    // What remains after the options are taken out, in their order.
    positional = p.positionalArguments();
    return true;
}

// Walks the leading options and stops at the first argument not starting with '-': ["-v", "--log",
// "f", "get", "x"] gives command "get" and commandArgs ["-v", "--log", "f", "x"], the command's
// own arguments following the options.
bool SplitCommandLine(const QStringList &args, QString &command, QStringList &commandArgs, QString *error)
{
    const QList<QCommandLineOption> known = AllOptions();
    auto find = [&](const QString &name) -> const QCommandLineOption * {
        for (const QCommandLineOption &o : known) {
            if (o.names().contains(name))
                return &o;
        }
        return nullptr;
    };
    command.clear();
    commandArgs.clear();
    qsizetype i = 0;
    for (; i < args.size(); ++i) {
        const QString &arg = args[i];
        // "--" ends the options; the argument after it is the command even when it starts with
        // '-'.
        if (arg == QLatin1String("--")) {
            ++i;
            break;
        }
        // A lone "-" or any word without a dash ends the options and becomes the command.
        if (arg.size() < 2 || !arg.startsWith(QLatin1Char('-')))
            break;
        // Read as the commands read them: "-name" is a long option too, "--name=value" carries its value.
        const QString body = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = body.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? body : body.left(equals);
        const QCommandLineOption *option = find(name);
        if (!option) {
            *error = UnknownOption(name);
            return false;
        }
        commandArgs << arg;
        // A value option written without "=" takes the next argument as its value; when it is the
        // last argument nothing is taken and the command stays empty.
        if (!option->valueName().isEmpty() && equals < 0 && i + 1 < args.size())
            commandArgs << args[++i];
    }
    if (i < args.size())
        command = args[i++];
    commandArgs += args.mid(i);
    return true;
}

void ApplyCliTls(const TCliOptions &cli, bool secureUrl, bool portGiven, TConnection &c)
{
    if (secureUrl || cli.Tls)
        c.Tls = TTlsMode::Required;
    const bool implicit990 = c.Tls != TTlsMode::Off && portGiven && c.Port == QLatin1String("990");
    if (cli.ImplicitTls || implicit990)
        c.Tls = TTlsMode::Implicit;
    // --implicit-tls keeps a port given in the URL and uses 990 only when none was.
    if (cli.ImplicitTls && !portGiven)
        c.Port = QStringLiteral("990");
}

void ApplyCliOptions(const TCliOptions &cli, TOptions &options)
{
    // Each value replaces the profile's only when given; the tests are >= 0 or > 0 depending on
    // the option.
    if (cli.Passive >= 0)
        options.PassiveMode = cli.Passive;
    if (cli.MaxThread > 0)
        options.MaxThread = cli.MaxThread;
    // One --retries sets both the per-transfer and the log-in retry count, and --retry-delay both
    // delays below.
    if (cli.Retries >= 0) {
        options.TransRetry = cli.Retries;
        options.NumRetry = cli.Retries;
    }
    if (cli.RetryDelay >= 0) {
        options.TransDelay = cli.RetryDelay;
        options.RetryDelay = cli.RetryDelay;
    }
    // One --timeout covers both the transfer and the connection timeout.
    if (cli.TimeOut > 0) {
        options.TransTimeout = cli.TimeOut;
        options.ConnTimeout = cli.TimeOut;
    }
    // A speed limit also switches limiting on, so it applies even when the profile had it off.
    if (cli.LimitDown > 0) {
        options.DownloadLimitOn = true;
        options.DownloadSpeedLimit = cli.LimitDown;
    }
    if (cli.LimitUp > 0) {
        options.UploadLimitOn = true;
        options.UploadSpeedLimit = cli.LimitUp;
    }
    if (cli.ReplaceMode >= 0)
        options.ReplaceMode = cli.ReplaceMode;
    if (cli.TransferType >= 0)
        options.TransferType = cli.TransferType;
    // Without --no-reuse the profile's setting stays; the option can only turn reuse off.
    if (cli.NoReuse)
        options.ReuseConnections = 0;
    if (cli.Verify >= 0)
        options.VerifyTransfers = cli.Verify;
    // With --proxy-type every proxy field is replaced, so one not given on the command line clears
    // the profile's.
    if (cli.ProxyType >= 0) {
        options.FtpProxyType = cli.ProxyType;
        options.FtpProxyHost = cli.ProxyHost;
        options.FtpProxyPort = cli.ProxyPort.toInt();
        options.FtpProxyUsername = cli.ProxyUser;
        options.FtpProxyPassword = cli.ProxyPass;
    }
}
