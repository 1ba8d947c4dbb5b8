// tarnel-cli get and put: items of the transfer queue, worked off by the thread manager as
// in the window.
#include "clicommon.h"
#include "cliqueue.h"
#include "commands.h"
#include "escapedtext.h"
#include "exitcodes.h"
#include "helpers.h"
#include "remotepath.h"
#include "tclisession.h"
#include "transferitems.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace {

// Runs the items through the queue, reporting as --json asks, prints the summary and returns the
// queue's exit code.
int RunTransfers(TCliRun &run, const std::vector<TFtpInfo> &items, bool upload)
{
    TCliEvents events(run.Cli.Json);
    const TQueueResult result = RunQueue(run, events, items, upload);
    events.Summary(result.Summary);
    return result.ExitCode;
}

// Removes the emptied remote folders of a folder download with --move.
int RemoveMovedFolders(TCliRun &run, const QList<QByteArray> &folders)
{
    // No folders means no session is opened.
    if (folders.isEmpty())
        return ExitSuccess;
    return WithSession(run, QByteArray(), [&](TCliSession &session) {
        // All folders go in one DeleteList call; a failure gives ExitTransfer with the session's
        // reason.
        if (session.Run([&](TFtpMainThread &s) { s.DeleteList(folders, true); }))
            return int(ExitSuccess);
        Complain(run, QStringLiteral("cannot remove the moved folders: ") + session.Reason());
        return int(ExitTransfer);
    });
}

bool WritableFolder(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

}  // namespace

int RunGet(const QStringList &args)
{
    TCliRun run;
    int code = PrepareRun(run, "get", "URL [LOCAL] (a URL ending in / downloads the folder with all it holds)",
                          args, 1, 2);
    if (code >= 0)
        return code;
    QByteArray path;
    if ((code = RemoteArg(run, run.Args[0], true, path)) >= 0)
        return code;
    // Without LOCAL the file or folder goes into the current folder.
    const QString local = run.Args.size() > 1 ? run.Args[1] : QStringLiteral(".");
    // A trailing slash makes this a folder download; the root itself is refused.
    const bool folder = path.endsWith('/');
    if (folder && path == "/") {
        Complain(run, QStringLiteral("name a folder below the root"));
        return ExitUsage;
    }

    TFtpInfo info = NewQueueItem(run);
    info.RemoteFile = path;
    info.RemoteBase = RemoteParent(path);
    if (folder) {
        const QString target = QFileInfo(local).absoluteFilePath();
        // The target folder is made with its parents if need be, then must be a folder that can be
        // written.
        if (!QDir().mkpath(target) || !WritableFolder(target)) {
            Complain(run, QStringLiteral("cannot write into %1").arg(local));
            return ExitFailure;
        }
        info.IsDir = true;
        // The trailing slash marks LocalFile as a folder for the queue item.
        info.LocalFile = IncludeTrailingChar(target, QLatin1Char('/'));
    } else {
        const QFileInfo given(local);
        // The server's name is used when LOCAL is an existing folder or ends in a slash; only then
        // can control characters from the server reach a local name, so they are refused.
        const bool nameFromServer = given.isDir() || local.endsWith(QLatin1Char('/'));
        if (nameFromServer && HasControls(RemoteBaseName(path))) {
            Complain(run, QStringLiteral("refusing %1 as a local file name: it holds control characters; "
                                         "name the local file")
                              .arg(info.Names().LocalName(RemoteBaseName(path))));
            return ExitUsage;
        }
        QString file = nameFromServer ? IncludeTrailingChar(given.absoluteFilePath(), QLatin1Char('/')) +
                                            info.Names().LocalName(RemoteBaseName(path))
                                      : given.absoluteFilePath();
        const QFileInfo target(file);
        // Refused when the parent folder cannot be written, the file exists but cannot be written,
        // or a folder stands at that path.
        if (!WritableFolder(target.absolutePath()) || (target.exists() && !target.isWritable()) ||
            target.isDir()) {
            Complain(run, QStringLiteral("cannot write %1").arg(file));
            return ExitFailure;
        }
        info.LocalFile = file;
    }
    code = RunTransfers(run, {info}, false);
    // Only after a fully successful folder download with --move is the remote folder itself
    // removed.
    if (code == ExitSuccess && folder && run.Cli.Move)
        code = RemoveMovedFolders(run, {path});
    return code;
}

int RunPut(const QStringList &args)
{
    TCliRun run;
    int code = PrepareRun(run, "put", "LOCAL... URL (folders are uploaded with all they hold)", args, 2, -1);
    if (code >= 0)
        return code;
    QByteArray target;
    if ((code = RemoteArg(run, run.Args.last(), true, target)) >= 0)
        return code;
    // Every argument but the last is a local file or folder.
    const QStringList locals = run.Args.mid(0, run.Args.size() - 1);

    // As the window does it: the folder of the first item is the local base; every folder
    // is created on the server (parents first) before any file is queued.
    for (const QString &name : locals) {
        // All locals are checked before anything is planned; the first missing one ends the run
        // with ExitFailure.
        if (!QFileInfo::exists(name)) {
            Complain(run, QStringLiteral("no such file: %1").arg(name));
            return ExitFailure;
        }
    }
    const TUploadPlan plan = PlanUpload(locals);
    // A single file sent to a URL without a trailing slash goes to exactly that path; in every
    // other case each file keeps its path relative to the plan below the remote base.
    const bool intoFolder = locals.size() > 1 || !plan.Folders.isEmpty() || target.endsWith('/');
    const QByteArray remoteBase = WithSlash(target);
    const TNameCodec names(run.Target.Charset);
    auto relative = [&](const QString &path) { return RelativeRemotePath(plan, path, names); };

    if (!plan.Folders.isEmpty()) {
        // The folder results are ignored; only an interruption stops the creation and the upload.
        code = WithSession(run, QByteArray(), [&](TCliSession &session) {
            for (const QString &folder : plan.Folders) {
                // A folder that exists already is refused by the server; the uploads into
                // it still go ahead, and fail on their own if it is really missing.
                session.Run([&](TFtpMainThread &s) { s.MakeDir(remoteBase + relative(folder), true); });
                if (session.Interrupted())
                    return int(ExitTransfer);
            }
            return int(ExitSuccess);
        });
        if (code != ExitSuccess)
            return code;
    }

    std::vector<TFtpInfo> items;
    for (const TUploadFile &file : plan.Files) {
        TFtpInfo info = NewQueueItem(run);
        info.LocalFile = file.Path;
        info.LocalSize = file.Size;
        info.RemoteFile = intoFolder ? remoteBase + relative(file.Path) : target;
        items.push_back(info);
    }
    return RunTransfers(run, items, true);
}
