/*
 * Entry point of the command-line client. It splits the command line into a command name and that
 * command's arguments. With no command it handles help and version itself. Otherwise it hands the
 * arguments to the matching entry of a fixed command table, and that entry's return value becomes
 * the exit status. Usage errors go to standard error with exit status 2.
 */
#include "clioptions.h"
#include "clitarget.h"
#include "commands.h"
#include "exitcodes.h"
#include "tthreaditem.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTextStream>

namespace {
const char kDescription[] =
    "Tarnel command-line client.\n"
    "\n"
    "Exit status: 0 success, 1 local input/output failure, 2 usage error,\n"
    "3 connection or log-in failure, 4 transfer failure.\n"
    "\n"
    "URLs are ftp://[user@]host[:port]/path (percent-encoded); with --site NAME a stored site\n"
    "stands in for the host and a bare path will do. Passwords come from --password-file,\n"
    "the TARNEL_PASSWORD variable, the stored site or a prompt; a password in the URL works\n"
    "but is visible to other users. 'tarnel-cli COMMAND --help' lists the options.";

// The order here is the order of the help listing; names are matched exactly, and the first match
// runs.
const TCliCommand kCommands[] = {
    {"ls", "List a remote folder (-l long, --json one object per entry).", RunLs},
    {"get", "Download files, or folders given with a trailing /.", RunGet},
    {"put", "Upload files and folders.", RunPut},
    {"mirror", "Keep a local folder in line with a remote one (--reverse: the other way).", RunMirror},
    {"rm", "Delete remote files, and folders given with a trailing /.", RunRm},
    {"mkdir", "Create a remote folder.", RunMkdir},
    {"mv", "Rename or move a remote file or folder.", RunMv},
    {"chmod", "Change the permissions of a remote file (SITE CHMOD).", RunChmod},
    {"quote", "Send raw commands and print the replies.", RunQuote},
    {"parse-listing", "Parse listing lines from standard input into JSON lines.", RunParseListing},
};

QString Help()
{
    QString text = QStringLiteral("Usage: tarnel-cli [options] COMMAND [options] ARGUMENTS\n\n%1\n\n"
                                  "Options (before or after the command):\n"
                                  "  -h, --help     Show this help; with a command, the command's options.\n"
                                  "  -V, --version  Show the version.\n"
                                  "  -v, --verbose  Trace commands and replies on standard error.\n"
                                  "\nCommands:\n")
                       .arg(QString::fromUtf8(kDescription));
    for (const TCliCommand &c : kCommands) {
        // Names are padded to 16 characters so that the summaries line up in one column.
        text += QStringLiteral("  %1  %2\n")
                    .arg(QString::fromUtf8(c.Name).leftJustified(16), QString::fromUtf8(c.Summary));
    }
    return text;
}
}  // namespace

int main(int argc, char *argv[])
{
    TThreadItem::UsePlainThreadEventLoops();
    QCoreApplication app(argc, argv);
    // The list drops the program name and is taken before argv goes to HidePasswordsInArgv, so
    // later changes to argv do not reach it.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    HidePasswordsInArgv(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnel-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNEL_VERSION));

    QString name;
    QStringList args;
    QString error;
    TCliOptions options;
    QStringList positional;
    // With a command name, top-level options are not parsed here: args goes unchanged to that
    // command's Run.
    if (!SplitCommandLine(arguments, name, args, &error)
        || (name.isEmpty() && !ParseCliOptions(args, options, positional, &error))) {
        QTextStream(stderr) << "tarnel-cli: " << error << "\nTry 'tarnel-cli --help'.\n";
        return ExitUsage;
    }
    if (name.isEmpty()) {
        // Help and version go to standard output with success; with neither, the help goes to
        // standard error as a usage error.
        if (options.Help) {
            QTextStream(stdout) << Help();
            return ExitSuccess;
        }
        if (options.Version) {
            QTextStream(stdout) << CliVersionLine();
            return ExitSuccess;
        }
        QTextStream(stderr) << Help();
        return ExitUsage;
    }
    for (const TCliCommand &c : kCommands) {
        if (name == QLatin1String(c.Name))
            return c.Run(args);
    }
    // A name that matches no table entry is a usage error.
    QTextStream(stderr) << "tarnel-cli: unknown command '" << name << "'\nTry 'tarnel-cli --help'.\n";
    return ExitUsage;
}
