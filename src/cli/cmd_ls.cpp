// tarnel-cli ls: the parsed listing of a remote folder.
#include "clicommon.h"
#include "commands.h"
#include "escapedtext.h"
#include "exitcodes.h"
#include "listing.h"
#include "listjson.h"
#include "tclisession.h"

#include <algorithm>
#include <cstdio>

namespace {

// Pads attributes to 10, right-aligns the size to 12 and pads the time to 16; an unknown size or
// time shows "-", missing attributes show "d" or "-", and folders end in '/'.
QByteArray LongLine(const TFtpDirInfo &info)
{
    QByteArray attributes = info.Attributes;
    if (attributes.isEmpty())
        attributes = info.IsDir ? "d" : "-";
    const QByteArray size = info.Size >= 0 ? QByteArray::number(info.Size) : QByteArray("-");
    QByteArray when = DateTimeText(info.ModTime);
    if (when.isEmpty())
        when = "-";
    QByteArray line = attributes.leftJustified(10) + ' ' + size.rightJustified(12) + ' ' +
                      when.leftJustified(16) + ' ' + EscapeControls(info.Name);
    if (info.IsDir)
        line += '/';
    return line + '\n';
}

}  // namespace

int RunLs(const QStringList &args)
{
    TCliRun run;
    // A non-negative code from PrepareRun or RemoteArg is an exit code to return at once.
    int code = PrepareRun(run, "ls", "URL", args, 1, 1);
    if (code >= 0)
        return code;
    QByteArray path;
    if ((code = RemoteArg(run, run.Args[0], true, path)) >= 0)
        return code;
    return WithSession(run, path, [&](TCliSession &session) {
        // Fails with ExitTransfer when the start folder could not be entered or no listing
        // arrived, adding the session's reason when it has one.
        if (session.InitialDirFailed() || !session.ListReceived()) {
            QString text = QStringLiteral("cannot list %1").arg(session.Session().Names().Decode(path));
            if (!session.Reason().isEmpty())
                text += QStringLiteral(": ") + session.Reason();
            Complain(run, text);
            return int(ExitTransfer);
        }
        QByteArray out;
        const TNameCodec &names = session.Session().Names();
        const TListing &listing = *session.Session().Listing();
        // Each entry is copied, so recoding its name to UTF-8 leaves the session's listing
        // untouched.
        for (TFtpDirInfo info : listing.Entries) {
            info.Name = Recode(info.Name, names, TNameCodec());  // the terminal's UTF-8
            if (run.Cli.Json)
                AppendEntry(out, true, info);
            else if (run.Cli.Long)
                out += LongLine(info);
            else
                out += EscapeControls(info.Name) + (info.IsDir ? "/\n" : "\n");
        }
        if (run.Cli.Json) {
            // The JSON summary counts as skipped only the unreadable lines that are not frame
            // lines.
            const auto skipped = std::count_if(listing.Unreadable.begin(), listing.Unreadable.end(),
                                               [](const QByteArray &line) { return !IsListingFrameLine(line); });
            AppendListSummary(out, qsizetype(listing.Entries.size()), qsizetype(skipped));
        }
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        // A failing flush of standard output turns success into ExitFailure.
        return std::fflush(stdout) == 0 ? int(ExitSuccess) : int(ExitFailure);
    });
}
