// Installs the build into a temporary prefix and checks what a Linux desktop and a shell
// find there: the programs, a valid desktop entry with its icon, the man page and completion.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QImage>
#include <QtTest/QTest>

namespace {

// Turns a UTF-8 C string, including the non-ASCII literals further down, into a QString.
QString S(const char *text) { return QString::fromUtf8(text); }

// ExitCode stays -1 when the process never finished normally, so any check for 0 fails and Out and
// Err stay empty.
struct TRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Waits up to 60 s, then reads both streams at once and decodes them as UTF-8; a program that
// fails to start, times out or crashes gives the default TRun.
TRun Run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    TRun run;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return run;
    run.ExitCode = p.exitCode();
    run.Out = QString::fromUtf8(p.readAllStandardOutput());
    run.Err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// The commands of `tarnel-cli --help`: the first word of each line below "Commands:".
QStringList HelpCommands(const QString &help)
{
    QStringList commands;
    const QStringList lines = help.split(QLatin1Char('\n'));
    // indexOf gives -1 when there is no "Commands:" line, so i starts at 0 and the loop does not
    // run. Example: lines "Commands:", "  get  Download", "", "  ls  List" give get and ls. Every
    // later line counts up to the end of the text.
    for (qsizetype i = lines.indexOf(S("Commands:")) + 1; i > 0 && i < lines.size(); ++i) {
        // After trimming, the text before the first space is the command; blank lines give an
        // empty word and are dropped.
        const QString word = lines[i].trimmed().section(QLatin1Char(' '), 0, 0);
        if (!word.isEmpty())
            commands << word;
    }
    return commands;
}

// The option names of a command's help: "  -h, --help   text" gives -h and --help.
QStringList HelpOptions(const QString &help)
{
    QStringList options;
    for (const QString &line : help.split(QLatin1Char('\n'))) {
        if (!line.startsWith(S("  -")))
            continue;
        // The names column ends at the first run of two or more spaces. For example, "  -h, --help
        // Show help" gives "-h, --help", which splits into -h and --help. A value such as "<n>"
        // after a name is dropped by the dash test below.
        const QString names = line.trimmed().split(QRegularExpression(S("\\s{2,}"))).first();
        for (const QString &token : names.split(QRegularExpression(S("[ ,]+")), Qt::SkipEmptyParts)) {
            if (token.startsWith(QLatin1Char('-')))
                options << token;
        }
    }
    return options;
}

// Takes the list by value, so the caller's order is kept; comparisons use it to ignore order.
QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

}  // namespace

class TestCliInstall : public QObject {
    Q_OBJECT

    QTemporaryDir m_prefix;

    QString Path(const char *relative) const { return m_prefix.path() + QLatin1Char('/') + S(relative); }
    // Runs the installed program under the prefix, not the one in the build tree.
    TRun Cli(const QStringList &args) const { return Run(Path("bin/tarnel-cli"), args); }

    // What the completion offers for the words typed so far (the last one being completed).
    QStringList Complete(const QStringList &words) const
    {
        // With bash -c, the argument after the script becomes $0, here the installed completion
        // file. COMP_CWORD is the index of the last word. For example, {"tarnel-cli", ""} gives
        // COMP_WORDS=('tarnel-cli' '' ) and COMP_CWORD=1. The function then fills COMPREPLY, which
        // is printed one entry per line.
        QString script = S("source \"$0\"; COMP_WORDS=(");
        for (const QString &w : words)
            script += QLatin1Char('\'') + w + S("' ");
        script += S("); COMP_CWORD=%1; _tarnel_cli; printf '%s\\n' \"${COMPREPLY[@]}\"").arg(words.size() - 1);
        const TRun run = Run(S("bash"), {S("-c"), script, Path("share/bash-completion/completions/tarnel-cli")});
        // A failed bash run gives "<failed>" rather than an empty list, so it cannot match an
        // expected empty result.
        return run.ExitCode == 0 ? run.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList{S("<failed>")};
    }

private slots:
    // Runs once before the other slots. cmake --install with --prefix copies the build's installed
    // files into the temporary folder, which all later slots read.
    void initTestCase()
    {
        QVERIFY(m_prefix.isValid());
        const TRun run = Run(S(TARNEL_CMAKE), {S("--install"), S(TARNEL_BUILD_DIR), S("--prefix"), m_prefix.path()});
        QVERIFY2(run.ExitCode == 0, qPrintable(run.Out + run.Err));
    }

    void programs()
    {
        for (const char *name : {"bin/tarnel", "bin/tarnel-cli"})
            QVERIFY2(QFileInfo(Path(name)).isExecutable(), name);
        const TRun run = Cli({S("--version")});
        QCOMPARE(run.ExitCode, 0);
        // TARNEL_VERSION is joined to the literal, so the output must be exactly that one line
        // with its newline.
        QCOMPARE(run.Out, S("tarnel-cli " TARNEL_VERSION "\n"));
    }

    void desktopEntry()
    {
        const QString file = Path("share/applications/tarnel.desktop");
        const QString validator = QStandardPaths::findExecutable(S("desktop-file-validate"));
        QVERIFY2(!validator.isEmpty(), "desktop-file-validate is missing (Debian package desktop-file-utils)");
        const TRun check = Run(validator, {file});
        // Any output counts as a failure, so hints and warnings fail the check as well as errors.
        QVERIFY2(check.ExitCode == 0 && check.Out.isEmpty() && check.Err.isEmpty(), qPrintable(check.Out + check.Err));

        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // For a key that appears in more than one group, the last value wins. Lines without '=',
        // or starting with it, are skipped.
        QMap<QString, QString> keys;
        for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (equals > 0)
                keys.insert(line.left(equals), line.mid(equals + 1));
        }
        QCOMPARE(keys.value(S("Exec")), S("tarnel %u"));
        QVERIFY(keys.value(S("MimeType")).split(QLatin1Char(';')).contains(S("x-scheme-handler/ftp")));
        QCOMPARE(keys.value(S("Name")), S("Tarnel"));
        QVERIFY(keys.value(S("Name[zh_CN]")).contains(S("文件传输")));

        // The icon it names is in the hicolor theme, as an SVG document.
        QFile icon(Path("share/icons/hicolor/scalable/apps/") + keys.value(S("Icon")) + S(".svg"));
        QVERIFY2(icon.open(QIODevice::ReadOnly), qPrintable(icon.fileName()));
        // The first element must be svg. The loop below then reads to the end, so a badly formed
        // document anywhere in the file shows up through hasError.
        QXmlStreamReader svg(&icon);
        QVERIFY(svg.readNextStartElement());
        QCOMPARE(svg.name(), u"svg");
        while (!svg.atEnd())
            svg.readNext();
        QVERIFY2(!svg.hasError(), qPrintable(svg.errorString()));

        // And in the theme's fixed sizes, each a picture of its size.
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            // Both %1 take the size; for example, 48 gives "48x48".
            const QString png = Path("share/icons/hicolor/%1x%1/apps/").arg(size) + keys.value(S("Icon")) + S(".png");
            const QImage image(png);
            QVERIFY2(!image.isNull(), qPrintable(png));
            QCOMPARE(image.size(), QSize(size, size));
        }
    }

    // The man page formats without warnings and names every command and every option.
    void manPage()
    {
        const QString page = Path("share/man/man1/tarnel-cli.1");
        // -ww turns on all warnings and -z discards the output, so stderr holds only warnings.
        const TRun lint = Run(S("groff"), {S("-man"), S("-ww"), S("-z"), page});
        QVERIFY2(lint.ExitCode == 0 && lint.Err.isEmpty(), qPrintable(lint.Err));
        // -P-cbou makes grotty print plain characters without overstrikes or underlining, so
        // contains() finds the words.
        TRun text = Run(S("groff"), {S("-man"), S("-Tascii"), S("-P-cbou"), page});
        QCOMPARE(text.ExitCode, 0);
        const QStringList commands = HelpCommands(Cli({S("--help")}).Out);
        // Guards against an empty list, which would make the loop below pass without checking
        // anything.
        QVERIFY(commands.contains(S("get")));
        for (const QString &command : commands)
            QVERIFY2(text.Out.contains(command), qPrintable(command));
        for (const QString &option : HelpOptions(Cli({S("get"), S("--help")}).Out))
            QVERIFY2(text.Out.contains(option), qPrintable(option));
    }

    // The completion offers exactly the commands and options the program knows.
    void completion()
    {
        const QStringList commands = HelpCommands(Cli({S("--help")}).Out);
        QCOMPARE(Sorted(Complete({S("tarnel-cli"), S("")})), Sorted(commands));
        // COMP_CWORD is 3. The first "g" is the value of --site and must not be completed as a
        // command; only the last "g" completes, to get.
        QCOMPARE(Complete({S("tarnel-cli"), S("--site"), S("g"), S("g")}), QStringList{S("get")});  // the first "g" is the site

        const QStringList options = HelpOptions(Cli({S("get"), S("--help")}).Out);
        QVERIFY(options.contains(S("--parallel")));
        QCOMPARE(Sorted(Complete({S("tarnel-cli"), S("-v"), S("get"), S("-")})), Sorted(options));
        // The parentheses keep the braces' comma from splitting the macro's arguments.
        QCOMPARE(Sorted(Complete({S("tarnel-cli"), S("--li")})), (QStringList{S("--limit-down"), S("--limit-up")}));
    }
};

QTEST_GUILESS_MAIN(TestCliInstall)
#include "tst_cliinstall.moc"
