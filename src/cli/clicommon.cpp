/*
 * Holds the steps every server command of the CLI runs in order on one TCliRun: ParseRunArgs reads
 * the options and checks the argument count, PrepareRun then builds the workspace and opens the
 * log, RemoteArg turns each remote argument into a server path with the first one fixing the
 * server, and WithSession logs in, runs the command's work and disconnects. Each step returns -1
 * to go on or an exit code to stop with. The TCliRun destructor closes the workspace before the
 * run's statistics are added to the site file.
 */
#include "clicommon.h"

#include "escapedtext.h"
#include "exitcodes.h"
#include "tkeyring.h"
#include "tnamecodec.h"
#include "programfolders.h"
#include "tsitemanager.h"
#include "tclisession.h"
#include "tinterruptwatch.h"

#include <QtCore/QTextStream>

TCliRun::~TCliRun()
{
    // Its queue workers end first: they count into the statistics.
    Work.reset();
    // A failed save is only logged with the queue mark; the destructor cannot change the exit
    // code.
    if (!Sites.SaveStatistics())
        Log.Error(QStringLiteral("cannot add this run's statistics to the site file %1").arg(Sites.FileName()),
                  TCliLog::TFrom::Queue);
}

void Complain(const TCliRun &run, const QString &text)
{
    // Control characters in the text are escaped so server or file names cannot disturb the
    // terminal.
    QTextStream(stderr) << "tarnel-cli " << run.Command << ": " << EscapeControls(text) << '\n';
}

int ParseRunArgs(TCliRun &run, const char *command, const char *usage, const QStringList &args,
                 int minArgs, int maxArgs)
{
    run.Command = command;
    QString error;
    if (!ParseCliOptions(args, run.Cli, run.Args, &error)) {
        Complain(run, error);
        return ExitUsage;
    }
    // Help is checked before version, so with both given only the help is printed.
    if (run.Cli.Help) {
        QTextStream(stdout) << "Usage: tarnel-cli " << command << " [options] " << usage << "\n\nOptions:\n"
                            << CliOptionsHelp();
        return ExitSuccess;
    }
    if (run.Cli.Version) {
        QTextStream(stdout) << CliVersionLine();
        return ExitSuccess;
    }
    // A negative maxArgs means no upper limit: with minArgs 1 and maxArgs -1, one or more
    // arguments pass, none fails.
    if (run.Args.size() < minArgs || (maxArgs >= 0 && run.Args.size() > maxArgs)) {
        Complain(run, QStringLiteral("usage: tarnel-cli %1 [options] %2").arg(QString::fromUtf8(command),
                                                                              QString::fromUtf8(usage)));
        return ExitUsage;
    }
    // Exit codes are 0 or more, so -1 is free to mean "go on"; PrepareRun tests code >= 0 for that
    // reason.
    return -1;
}

int PrepareRun(TCliRun &run, const char *command, const char *usage, const QStringList &args,
               int minArgs, int maxArgs)
{
    if (const int code = ParseRunArgs(run, command, usage, args, minArgs, maxArgs); code >= 0)
        return code;
    {
        // The options' passwords come from the keyring; no question, so nothing moves there.
        TKeyring keyring(ProgramFolders().ProfileFolder);
        // The keyring lives only in this block, so the site store's pointer to it is set back to
        // nullptr before it is destroyed.
        run.Sites.SetKeyring(&keyring);
        run.Work = std::make_unique<TWorkspace>(run.Sites);
        run.Sites.SetKeyring(nullptr);
    }
    // Needs the workspace made above, since Options() goes through Work.
    ApplyCliOptions(run.Cli, run.Options());
    if (!run.Cli.TlsTrust.isEmpty())
        run.Work->Trust()->TrustForRun(run.Cli.TlsTrust);
    run.Log.Verbose = run.Cli.Verbose;
    // With no --log the file is never opened and the run goes on with standard error only.
    if (!run.Cli.LogFile.isEmpty() && !run.Log.Open(run.Cli.LogFile)) {
        Complain(run, QStringLiteral("cannot write the log file %1").arg(run.Cli.LogFile));
        return ExitFailure;
    }
    return -1;
}

int RemoteArg(TCliRun &run, const QString &text, bool first, QByteArray &path)
{
    TRemoteUrl url;
    QString error;
    if (!ParseRemoteUrl(text, !run.Cli.SiteName.isEmpty(), url, &error)) {
        Complain(run, error);
        return ExitUsage;
    }
    if (first) {
        // Only the first remote argument resolves the server and gives the session its site; later
        // arguments are checked against that server.
        const int code = ResolveTarget(run.Cli, run.Options(), url, run.Target, run.Sites);
        if (code != ExitSuccess)
            return code;
        run.Work->SetSessionSite(run.Target.SiteTag);
    } else if (!url.Host.isEmpty() && url.Host.compare(run.Target.Host, Qt::CaseInsensitive) != 0) {
        Complain(run, QStringLiteral("'%1' is on another server than the first URL").arg(text));
        return ExitUsage;
    }
    // Typed names are UTF-8 and reach the server in its character set; a percent escape that is
    // no UTF-8 stays the byte it names.
    path = Recode(AbsoluteRemote(run.Target, url.Path), TNameCodec(), TNameCodec(run.Target.Charset));
    return -1;
}

int WithSession(TCliRun &run, const QByteArray &initialDir, const std::function<int(TCliSession &)> &work)
{
    TCliSession session(run.Work->Session(), run.Target, run.Options(), run.Log, initialDir);
    // Only a positive --max-list-lines replaces the session's limit.
    if (run.Cli.MaxListLines > 0)
        session.Session().MaxListLines = run.Cli.MaxListLines;
    TInterruptWatch watch;
    // Ctrl-C is turned into a call to the session's Interrupt.
    QObject::connect(&watch, &TInterruptWatch::Interrupted, &session, &TCliSession::Interrupt);
    const int login = session.LogIn();
    if (login != ExitSuccess) {
        // The wording tells apart a log-in that never succeeded from a session that ended after
        // logging in.
        QString text = session.LoggedIn() ? QStringLiteral("logged in to %1, then the session ended").arg(run.Target.Host)
                                          : QStringLiteral("cannot log in to %1").arg(run.Target.Host);
        if (!session.Reason().isEmpty())
            text += QStringLiteral(": ") + session.Reason();
        if (login == ExitCertificate)
            text += QStringLiteral("; --tls-trust FINGERPRINT trusts it after you checked it");
        // After Ctrl-C only "interrupted" is printed, not the log-in failure text.
        Complain(run, session.Interrupted() ? QStringLiteral("interrupted") : text);
        return login;
    }
    const int code = work(session);
    // The session is disconnected whatever work returned.
    session.Session().Disconnect();
    if (run.Log.Failed()) {
        Complain(run, QStringLiteral("cannot write the log file %1").arg(run.Cli.LogFile));
        // A log file that could not be written turns success into ExitFailure but keeps any
        // earlier failure code.
        return code == ExitSuccess ? ExitFailure : code;
    }
    return code;
}
