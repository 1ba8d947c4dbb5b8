// tarnel-cli parse-listing: listing lines on standard input, one JSON object per line out.
#include "clicommon.h"
#include "commands.h"
#include "exitcodes.h"
#include "listjson.h"
#include "listparser.h"
#include "textlines.h"
#include "tnamecodec.h"

#include <QtCore/QByteArrayView>

#include <cstdio>

namespace {

// One JSON object per line, an empty line included; names in the terminal's UTF-8 where the
// character set reads them.
void ParseLines(QByteArray &out, QByteArrayView text, QDate today, const TNameCodec &names)
{
    ForEachLine(text, [&](QByteArrayView line) {
        TFtpDirInfo info;
        const bool ok = ParseDirLine(line.data(), line.size(), info, today);
        info.Name = Recode(info.Name, names, TNameCodec());
        AppendEntry(out, ok, info);
        return true;
    });
}

}  // namespace

int RunParseListing(const QStringList &args)
{
    TCliRun run;
    if (const int code = ParseRunArgs(run, "parse-listing", "< LISTING", args, 0, 0); code >= 0)
        return code;
    const TNameCodec names(run.Cli.Charset);

    QByteArray pending;  // a line not yet ended by LF
    QByteArray out;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        pending.append(buffer, qsizetype(got));
        const qsizetype ended = pending.lastIndexOf('\n') + 1;
        ParseLines(out, QByteArrayView(pending).first(ended), run.Cli.Today, names);
        pending.remove(0, ended);
        std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
        out.clear();
    }
    if (!pending.isEmpty())
        ParseLines(out, pending, run.Cli.Today, names);
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdin) ? ExitSuccess : ExitFailure;
}
