/*
 * Starts the built tarnel-cli with no server and no changed environment, and checks how each
 * argument list ends. exitCodes_data gives per row the arguments, the expected exit code, a text
 * standard output must contain and a whole line standard error must hold. exitCodes runs one
 * process per row and compares all of them. The rows fix 0 for version and help and 2 for usage
 * errors, and pin -V as the version and -v as something else on either side of a command.
 */
#include <QtCore/QProcess>
#include <QtTest/QTest>

namespace {
// Turns a brace list of UTF-8 literals into a QStringList, so each data row fits on one line; an
// empty brace list gives an empty list.
QStringList L(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *t : texts)
        list << QString::fromUtf8(t);
    return list;
}
}  // namespace

// Runs the built tarnel-cli as a user would.
class TestCliBasics : public QObject {
    Q_OBJECT

private slots:
    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stdoutHas");
        QTest::addColumn<QString>("stderrLine");  // a whole line of standard error
        // The trailing newline makes the rows check that the version text ends its line, not just
        // that it appears.
        const QString version = QStringLiteral("tarnel-cli " TARNEL_VERSION "\n");
        QTest::newRow("version") << L({"--version"}) << 0 << version << QString();
        QTest::newRow("-V") << L({"-V"}) << 0 << version << QString();
        QTest::newRow("-V of a command") << L({"ls", "-V"}) << 0 << version << QString();
        QTest::newRow("-V before parse-listing") << L({"-V", "parse-listing"}) << 0 << version << QString();
        QTest::newRow("help") << L({"--help"}) << 0 << QStringLiteral("Exit status") << QString();
        QTest::newRow("command help") << L({"get", "--help"}) << 0 << QStringLiteral("--limit-down KBPS") << QString();
        QTest::newRow("help before the command") << L({"-h", "put"}) << 0 << QStringLiteral("tarnel-cli put") << QString();
        // -v alone is no version request, so with no command it is a usage error with exit 2.
        QTest::newRow("-v is no version") << L({"-v"}) << 2 << QString() << QString();
        // An empty stdoutHas is contained in any output, and an empty stderrLine skips the error
        // check, so these rows test the exit code only.
        QTest::newRow("no command") << QStringList{} << 2 << QString() << QString();
        QTest::newRow("unknown command") << L({"frobnicate"}) << 2 << QString()
                                         << QStringLiteral("tarnel-cli: unknown command 'frobnicate'");
        QTest::newRow("unknown option") << L({"--no-such-option"}) << 2 << QString()
                                        << QStringLiteral("tarnel-cli: unknown option '--no-such-option'");
        QTest::newRow("unknown option before the command") << L({"-q", "get", "ftp://h/x"}) << 2 << QString()
                                                           << QStringLiteral("tarnel-cli: unknown option '-q'");
        QTest::newRow("mirror does not move") << L({"mirror", "--move", "ftp://h/x", "d"}) << 2 << QString()
                                              << QStringLiteral("tarnel-cli mirror: --move does not go with mirror");
        QTest::newRow("unknown option of a command") << L({"get", "ftp://h/x", "--passiv"}) << 2 << QString()
                                                     << QStringLiteral("tarnel-cli get: unknown option '--passiv'");
    }

    void exitCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, stdoutHas);
        QFETCH(QString, stderrLine);
        QProcess cli;
        // No environment or working folder is set: no row here reaches a server.
        cli.start(QStringLiteral(TARNEL_CLI_PATH), args);
        QVERIFY(cli.waitForFinished(10000));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), exitCode);
        QVERIFY(QString::fromUtf8(cli.readAllStandardOutput()).contains(stdoutHas));
        // Standard error is split on newlines and compared line by line, so the expected message
        // must be a whole line; the full error text becomes the failure message.
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        if (!stderrLine.isEmpty())
            QVERIFY2(err.split(QLatin1Char('\n')).contains(stderrLine), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TestCliBasics)
#include "tst_cli_basics.moc"
