// tarnel-cli parse-listing: listing lines on standard input, one JSON object per line out.
#include "clioptions.h"
#include "commands.h"
#include "exitcodes.h"
#include "listjson.h"
#include "listparser.h"
#include "textlines.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QCommandLineParser>
#include <QtCore/QTextStream>

#include <cstdio>

namespace {

// One JSON object per line, an empty line included.
void ParseLines(QByteArray &out, QByteArrayView text, QDate today)
{
    ForEachLine(text, [&](QByteArrayView line) {
        TFtpDirInfo info;
        const bool ok = ParseDirLine(line.data(), line.size(), info, today);
        AppendEntry(out, ok, info);
        return true;
    });
}

}  // namespace

int RunParseListing(const QStringList &args)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Reads listing lines (the text a server sends for LIST) on standard input and writes one\n"
        "JSON object per line: ok, name, size, dir, link, attributes, owner, date, time.\n"
        "Texts that are no UTF-8 are shown as Latin-1."));
    parser.addHelpOption();
    const QCommandLineOption todayOption(
        QStringLiteral("today"),
        QStringLiteral("Date that decides the year of lines showing a time (default: today)."),
        QStringLiteral("yyyy-mm-dd"));
    parser.addOption(todayOption);
    const QCommandLineOption versionOption({QStringLiteral("V"), QStringLiteral("version")},
                                           QStringLiteral("Show the version."));
    parser.addOption(versionOption);
    if (!parser.parse(QStringList{QStringLiteral("tarnel-cli parse-listing")} + args)) {
        QTextStream(stderr) << "tarnel-cli parse-listing: " << parser.errorText() << '\n';
        return ExitUsage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        return ExitSuccess;
    }
    if (parser.isSet(versionOption)) {
        QTextStream(stdout) << CliVersionLine();
        return ExitSuccess;
    }
    if (!parser.positionalArguments().isEmpty()) {
        QTextStream(stderr) << "tarnel-cli parse-listing: unexpected argument '"
                            << parser.positionalArguments().first() << "'\n";
        return ExitUsage;
    }
    QDate today;
    if (parser.isSet(todayOption)) {
        today = QDate::fromString(parser.value(todayOption), Qt::ISODate);
        if (!today.isValid()) {
            QTextStream(stderr) << "tarnel-cli parse-listing: bad date '" << parser.value(todayOption) << "'\n";
            return ExitUsage;
        }
    }

    QByteArray pending;  // a line not yet ended by LF
    QByteArray out;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        pending.append(buffer, qsizetype(got));
        const qsizetype ended = pending.lastIndexOf('\n') + 1;
        ParseLines(out, QByteArrayView(pending).first(ended), today);
        pending.remove(0, ended);
        std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
        out.clear();
    }
    if (!pending.isEmpty())
        ParseLines(out, pending, today);
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdin) ? ExitSuccess : ExitFailure;
}
