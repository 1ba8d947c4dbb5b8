// tarnel-cli rm, mkdir, mv, chmod, quote: remote operations through the browsing session.
#include "clicommon.h"
#include "commands.h"
#include "escapedtext.h"
#include "exitcodes.h"
#include "tclisession.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTextStream>

namespace {

// Turns an operation's result into the exit code: success gives ExitSuccess, and a failure is
// reported with the session's reason appended when it has one, then always gives ExitTransfer.
int Outcome(const TCliRun &run, TCliSession &session, bool ok, const QString &what)
{
    if (ok)
        return ExitSuccess;
    Complain(run, session.Reason().isEmpty() ? what : what + QStringLiteral(": ") + session.Reason());
    return ExitTransfer;
}

}  // namespace

int RunRm(const QStringList &args)
{
    TCliRun run;
    // At least one URL and no upper limit on how many.
    int code = PrepareRun(run, "rm", "URL... (a folder URL ending in / is removed with all it holds)", args, 1, -1);
    if (code >= 0)
        return code;
    QList<QByteArray> paths;
    for (int i = 0; i < run.Args.size(); ++i) {
        QByteArray path;
        if ((code = RemoteArg(run, run.Args[i], i == 0, path)) >= 0)
            return code;
        // Checked on the path as RemoteArg gives it, so the refusal comes before any session is
        // opened.
        if (path == "/") {
            Complain(run, QStringLiteral("refusing to remove the root folder"));
            return ExitUsage;
        }
        paths << path;
    }
    return WithSession(run, QByteArray(), [&](TCliSession &session) {
        // All paths go in one DeleteList call, so a failure anywhere gives the single complaint
        // below for the whole command.
        const bool ok = session.Run([&](TFtpMainThread &s) { s.DeleteList(paths, true); });
        return Outcome(run, session, ok, QStringLiteral("cannot remove everything"));
    });
}

int RunMkdir(const QStringList &args)
{
    TCliRun run;
    int code = PrepareRun(run, "mkdir", "URL", args, 1, 1);
    if (code >= 0)
        return code;
    QByteArray path;
    if ((code = RemoteArg(run, run.Args[0], true, path)) >= 0)
        return code;
    return WithSession(run, QByteArray(), [&](TCliSession &session) {
        const bool ok = session.Run([&](TFtpMainThread &s) {
            // The folder is made from its parent: the current folder becomes the parent and only
            // the last name is sent.
            s.SetCurrentDir(RemoteParent(path));
            s.MakeDir(RemoteBaseName(path), true);
        });
        return Outcome(run, session, ok, QStringLiteral("cannot create %1").arg(session.Session().Names().Decode(path)));
    });
}

int RunMv(const QStringList &args)
{
    TCliRun run;
    int code = PrepareRun(run, "mv", "URL NEW (a URL, an absolute path, or a name in the same folder)", args, 2, 2);
    if (code >= 0)
        return code;
    QByteArray from, to;
    if ((code = RemoteArg(run, run.Args[0], true, from)) >= 0)
        return code;
    const QString target = run.Args[1];
    if (target.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive)) {
        if ((code = RemoteArg(run, target, false, to)) >= 0)
            return code;
    } else {
        TRemoteUrl url;
        QString error;
        if (!ParseRemoteUrl(target, true, url, &error)) {
            Complain(run, error);
            return ExitUsage;
        }
        to = url.Path.startsWith('/') ? url.Path : RemoteParent(from) + url.Path;
    }
    return WithSession(run, QByteArray(), [&](TCliSession &session) {
        const bool ok = session.Run([&](TFtpMainThread &s) { s.Rename(from, to); });
        return Outcome(run, session, ok, QStringLiteral("cannot rename %1").arg(session.Session().Names().Decode(from)));
    });
}

int RunChmod(const QStringList &args)
{
    TCliRun run;
    int code = PrepareRun(run, "chmod", "MODE URL", args, 2, 2);
    if (code >= 0)
        return code;
    const QString mode = run.Args[0];
    // Static, so the pattern is built once; 755 or 0644 pass, while 8 or 07777 are usage errors,
    // found before any connection.
    static const QRegularExpression octal(QStringLiteral("^[0-7]{3,4}$"));
    if (!octal.match(mode).hasMatch()) {
        Complain(run, QStringLiteral("MODE must be three or four octal digits, not '%1'").arg(mode));
        return ExitUsage;
    }
    QByteArray path;
    if ((code = RemoteArg(run, run.Args[1], true, path)) >= 0)
        return code;
    return WithSession(run, QByteArray(), [&](TCliSession &session) {
        const bool ok = session.Run([&](TFtpMainThread &s) {
            s.SetCurrentDir(RemoteParent(path));
            // The mode goes to the server as the digits given.
            s.SetAttributes({RemoteBaseName(path)}, mode.toUtf8(), true);
        });
        return Outcome(run, session, ok, QStringLiteral("cannot change %1").arg(session.Session().Names().Decode(path)));
    });
}

int RunQuote(const QStringList &args)
{
    TCliRun run;
    int code = PrepareRun(run, "quote", "URL CMD... (with --site the URL may be left out)", args, 1, -1);
    if (code >= 0)
        return code;
    const bool urlGiven = run.Args[0].startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive) ||
                          run.Cli.SiteName.isEmpty();
    QByteArray path;
    if ((code = RemoteArg(run, urlGiven ? run.Args[0] : QStringLiteral("ftp:///"), true, path)) >= 0)
        return code;
    const QStringList commands = urlGiven ? run.Args.mid(1) : run.Args;
    if (commands.isEmpty()) {
        Complain(run, QStringLiteral("no command to send"));
        return ExitUsage;
    }
    // The session is opened at the URL's path.
    return WithSession(run, path, [&](TCliSession &session) {
        for (const QString &command : commands) {
            // Each command is put into the server's character set and its replies printed, control
            // characters escaped, before the next one is sent; the first failure stops the rest.
            const bool ok = session.Run([&](TFtpMainThread &s) { s.SendCommand(s.Names().Encode(command)); });
            QTextStream out(stdout);
            for (const QString &line : session.Replies())
                out << EscapeControls(line) << '\n';
            out.flush();
            if (!ok)
                return Outcome(run, session, false, QStringLiteral("'%1' failed").arg(command));
        }
        // Cast to int so that every return in the lambda has the same type as Outcome's.
        return int(ExitSuccess);
    });
}
