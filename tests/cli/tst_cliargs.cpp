/*
 * Tests the parsing that turns tarnel-cli's command line into URLs, options and settings, calling
 * it directly with no process and no server. URL and option tests are data-driven: each row gives
 * an input and whether it parses, and the test also requires an error message exactly when parsing
 * fails. The option tests follow the raw strings into TCliOptions and then, through
 * ApplyCliOptions, into the TOptions fields the transfers use. They also check that an empty
 * TCliOptions leaves those fields untouched, and that passwords in argv are masked in place.
 */
#include "clioptions.h"
#include "clitarget.h"
#include "remoteurl.h"
#include "settingsrecords.h"

#include <QtTest/QTest>

#include <cstring>

namespace {
QString S(const char *text) { return QString::fromUtf8(text); }
// L builds one-line QStringList rows from UTF-8 literals, through S.
QStringList L(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *t : texts)
        list << S(t);
    return list;
}
}  // namespace

class TestCliArgs : public QObject {
    Q_OBJECT

private slots:
    void url_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("siteMode");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");  // "-" when none was given
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        // The path is compared as bytes because percent-decoding can give bytes that are not valid
        // UTF-8, as in the percent-decoded row.
        QTest::addColumn<QByteArray>("path");

        // A URL with no path gets "/", and a missing port stays empty rather than getting a
        // default.
        QTest::newRow("host only") << S("ftp://example.org") << false << true << S("") << S("-") << S("example.org") << S("") << QByteArray("/");
        // The scheme matches in any case.
        QTest::newRow("full") << S("FTP://bob:pw@example.org:2121/pub/a.txt") << false << true << S("bob") << S("pw")
                              << S("example.org") << S("2121") << QByteArray("/pub/a.txt");
        // Escapes are decoded in the user, password and path, so an escaped @, : or / there is
        // data, not a separator.
        QTest::newRow("percent-decoded") << S("ftp://b%40x:p%3Aw%2F@h/a%20b/%E6%96%87%ff") << false << true << S("b@x")
                                         << S("p:w/") << S("h") << S("") << QByteArray("/a b/\xE6\x96\x87\xff");
        // With more than one @, the host starts after the last one and the password keeps the
        // earlier @.
        QTest::newRow("@ in password") << S("ftp://u:a@b@h/") << false << true << S("u") << S("a@b") << S("h") << S("") << QByteArray("/");
        // An empty password after ":" still counts as given (HasPassword true), unlike a URL with
        // no ":" at all.
        QTest::newRow("empty password") << S("ftp://u:@h/") << false << true << S("u") << S("") << S("h") << S("") << QByteArray("/");
        // Brackets are removed from an IPv6 host, and the port after them is kept as text.
        QTest::newRow("ipv6") << S("ftp://[::1]:21/x/") << false << true << S("") << S("-") << S("::1") << S("21") << QByteArray("/x/");
        QTest::newRow("ipv6 without port") << S("ftp://u@[2001:db8::7]/") << false << true << S("u") << S("-") << S("2001:db8::7") << S("") << QByteArray("/");
        // Brackets pass only when they are closed, hold an IPv6 address and are followed by a port
        // or the path.
        QTest::newRow("ipv6 unclosed") << S("ftp://[::1/") << false << false << S("") << S("-") << S("") << S("") << QByteArray();
        QTest::newRow("name in brackets") << S("ftp://[localhost]/") << false << false << S("") << S("-") << S("") << S("") << QByteArray();
        QTest::newRow("ipv4 in brackets") << S("ftp://[127.0.0.1]/") << false << false << S("") << S("-") << S("") << S("") << QByteArray();
        QTest::newRow("junk after brackets") << S("ftp://[::1]x/") << false << false << S("") << S("-") << S("") << S("") << QByteArray();
        QTest::newRow("site path") << S("/pub/x") << true << true << S("") << S("-") << S("") << S("") << QByteArray("/pub/x");
        QTest::newRow("site relative") << S("pub/x") << true << true << S("") << S("-") << S("") << S("") << QByteArray("pub/x");
        QTest::newRow("site url") << S("ftp:///pub/") << true << true << S("") << S("-") << S("") << S("") << QByteArray("/pub/");
        QTest::newRow("no host") << S("ftp:///pub/") << false << false << S("") << S("-") << S("") << S("") << QByteArray();
        QTest::newRow("not ftp") << S("http://h/") << false << false << S("") << S("-") << S("") << S("") << QByteArray();
        QTest::newRow("bare path without site") << S("/pub") << false << false << S("") << S("-") << S("") << S("") << QByteArray();
        // The port must be a number from 1 to 65535 and must not be empty.
        QTest::newRow("port 0") << S("ftp://h:0/") << false << false << S("") << S("-") << S("") << S("") << QByteArray();
        QTest::newRow("port too big") << S("ftp://h:65536/") << false << false << S("") << S("-") << S("") << S("") << QByteArray();
        QTest::newRow("port empty") << S("ftp://h:/") << false << false << S("") << S("-") << S("") << S("") << QByteArray();
        // "%zz" is no hex escape and fails the whole URL instead of passing through as it is.
        QTest::newRow("bad escape") << S("ftp://h/a%zz") << false << false << S("") << S("-") << S("") << S("") << QByteArray();
        // A decoded CR or LF in the path is refused, so the path cannot end one FTP command and
        // begin another.
        QTest::newRow("line break") << S("ftp://h/a%0d%0aDELE%20x") << false << false << S("") << S("-") << S("") << S("") << QByteArray();
        // An empty user before ":" is refused, although an empty password is not.
        QTest::newRow("empty user") << S("ftp://:pw@h/") << false << false << S("") << S("-") << S("") << S("") << QByteArray();
    }

    void url()
    {
        QFETCH(QString, text);
        QFETCH(bool, siteMode);
        QFETCH(bool, ok);
        TRemoteUrl url;
        QString error;
        QCOMPARE(ParseRemoteUrl(text, siteMode, url, &error), ok);
        // A failure must come with a message and a success with none.
        QCOMPARE(error.isEmpty(), ok);
        if (!ok)
            return;
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QByteArray, path);
        QCOMPARE(url.User, user);
        QCOMPARE(url.HasPassword, password != S("-"));
        // The password is compared only when the URL carries one.
        if (url.HasPassword)
            QCOMPARE(url.Password, password);
        QCOMPARE(url.Host, host);
        QCOMPARE(url.Port, port);
        QCOMPARE(url.Path, path);
    }

    void remotePaths_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("parent");
        // RemoteBaseName drops a folder's trailing "/", and RemoteParent keeps its own trailing
        // "/": "/a/b/" gives "b" and "/a/", and "/a" gives "a" and "/".
        QTest::newRow("file") << QByteArray("/a/b.txt") << QByteArray("b.txt") << QByteArray("/a/");
        QTest::newRow("folder") << QByteArray("/a/b/") << QByteArray("b") << QByteArray("/a/");
        QTest::newRow("top") << QByteArray("/a") << QByteArray("a") << QByteArray("/");
    }

    void remotePaths()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, parent);
        QCOMPARE(RemoteBaseName(path), base);
        QCOMPARE(RemoteParent(path), parent);
    }

    void options_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("positional");

        const QStringList none;
        // Positional arguments come back in rest in their order.
        QTest::newRow("plain") << L({"ftp://h/x", "out"}) << true << L({"ftp://h/x", "out"});
        // Every option here, with its value, is consumed, which leaves only "x" as positional; -l
        // and --json are accepted together.
        QTest::newRow("all set") << L({"--active", "--parallel", "3", "--retries", "0", "--retry-delay", "7",
                                                "--timeout", "9", "--limit-down", "100", "--limit-up", "50", "--skip",
                                                "--ascii", "--move", "--proxy-type", "2", "--proxy", "px:2100",
                                                "--proxy-user", "pu", "-v", "--log", "l.txt", "-l", "--json", "x"})
                                 << true << L({"x"});
        // Options of one group exclude each other: one connection mode, one replace mode, one
        // transfer type.
        QTest::newRow("two modes") << L({"--active", "--passive"}) << false << none;
        QTest::newRow("two replace modes") << L({"--resume", "--skip"}) << false << none;
        QTest::newRow("two types") << L({"--ascii", "--auto"}) << false << none;
        // Numeric values are checked: parallel 0, non-numeric retries, a negative delay and proxy
        // type 11 each fail.
        QTest::newRow("parallel 0") << L({"--parallel", "0"}) << false << none;
        QTest::newRow("retries text") << L({"--retries", "many"}) << false << none;
        QTest::newRow("negative delay") << L({"--retry-delay", "-1"}) << false << none;
        QTest::newRow("proxy type 11") << L({"--proxy-type", "11", "--proxy", "p:1"}) << false << none;
        // A proxy type needs a proxy host, and the port after ":" must be numeric.
        QTest::newRow("proxy without host") << L({"--proxy-type", "1"}) << false << none;
        QTest::newRow("proxy bad port") << L({"--proxy", "p:x"}) << false << none;
        QTest::newRow("unknown option") << L({"--frobnicate"}) << false << none;
        // An option that takes a value fails when nothing follows it.
        QTest::newRow("value missing") << L({"--parallel"}) << false << none;
    }

    void options()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, ok);
        QFETCH(QStringList, positional);
        TCliOptions o;
        QStringList rest;
        QString error;
        // rest receives the positional arguments, and it is compared only when parsing succeeds.
        QCOMPARE(ParseCliOptions(args, o, rest, &error), ok);
        QCOMPARE(error.isEmpty(), ok);
        if (ok)
            QCOMPARE(rest, positional);
    }

    // Options before the command go to it as if written after it.
    void commandLine_data()
    {
        // The first word that is neither an option nor an option's value is the command, and the
        // options before it move to the front of its arguments, in their order.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");  // empty when the line splits
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("commandArgs");

        QTest::newRow("command first") << L({"get", "-v", "ftp://h/x"}) << S("") << S("get") << L({"-v", "ftp://h/x"});
        QTest::newRow("flag before") << L({"--passive", "get", "ftp://h/x", "--skip"}) << S("") << S("get")
                                     << L({"--passive", "ftp://h/x", "--skip"});
        // --parallel takes 4, --log=l.txt is one word and -site takes "get" as its value, so "put"
        // is the command and "get" stays among its arguments.
        QTest::newRow("values before") << L({"-v", "--parallel", "4", "--log=l.txt", "-site", "get", "put", "a"})
                                       << S("") << S("put") << L({"-v", "--parallel", "4", "--log=l.txt", "-site", "get", "a"});
        // The first "ls" is the value of --site; the second one is the command.
        QTest::newRow("value that looks like a command") << L({"--site", "ls", "ls", "/pub/"}) << S("") << S("ls")
                                                         << L({"--site", "ls", "/pub/"});
        // Only one "--" reaches the command's arguments, and it stays in front of "-x".
        QTest::newRow("end of options") << L({"-v", "--", "ls", "--", "-x"}) << S("") << S("ls") << L({"-v", "--", "-x"});
        // With no command word the arguments come back unchanged and the command is empty; this is
        // no error, so -V alone can still print the version.
        QTest::newRow("no command") << L({"-V"}) << S("") << S("") << L({"-V"});
        QTest::newRow("nothing") << QStringList() << S("") << S("") << QStringList();
        // An unknown option before the command fails the split; for "--frob=1" the message names
        // only the part before "=".
        QTest::newRow("unknown long") << L({"--frobnicate", "get"}) << S("unknown option '--frobnicate'") << S("") << QStringList();
        QTest::newRow("unknown short") << L({"-x", "get"}) << S("unknown option '-x'") << S("") << QStringList();
        QTest::newRow("unknown with value") << L({"--frob=1", "get"}) << S("unknown option '--frob'") << S("") << QStringList();
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        QString gotCommand, message;
        QStringList gotArgs;
        // The return value must be true exactly when no message is expected, and the message must
        // match word for word; after an error nothing else is checked.
        QCOMPARE(SplitCommandLine(args, gotCommand, gotArgs, &message), error.isEmpty());
        QCOMPARE(message, error);
        if (!error.isEmpty())
            return;
        QFETCH(QString, command);
        QFETCH(QStringList, commandArgs);
        QCOMPARE(gotCommand, command);
        QCOMPARE(gotArgs, commandArgs);
    }

    // -v is the trace and -V the version, on either side of the command.
    void verboseAndVersion()
    {
        // One TCliOptions is reused across the calls below, and the second call clears the Verbose
        // set by the first, so each parse starts from a fresh state.
        TCliOptions o;
        QStringList rest;
        QString error;
        QVERIFY(ParseCliOptions(L({"-v", "x"}), o, rest, &error));
        QVERIFY(o.Verbose && !o.Version);
        QVERIFY(ParseCliOptions(L({"x", "--version"}), o, rest, &error));
        QVERIFY(o.Version && !o.Verbose);
        QVERIFY(ParseCliOptions(L({"-V", "--verbose"}), o, rest, &error));
        QVERIFY(o.Version && o.Verbose);
        // At this level the message has no program or command prefix.
        QVERIFY(!ParseCliOptions(L({"x", "--passiv"}), o, rest, &error));
        QCOMPARE(error, S("unknown option '--passiv'"));
    }

    // The options land in the settings fields the queue and the session read.
    void optionsMapToSettings()
    {
        TCliOptions cli;
        QStringList rest;
        QString error;
        QVERIFY(ParseCliOptions(L({"--active", "--parallel", "3", "--retries", "0", "--retry-delay", "7", "--timeout",
                                 "9", "--limit-down", "100", "--limit-up", "50", "--resume", "--binary",
                                 "--proxy-type", "2", "--proxy", "px:2100", "--proxy-user", "pu"}),
                                cli, rest, &error));
        TOptions o;
        // PassiveMode and ReplaceMode start at values the options must change, so the checks show
        // the options were applied and not just left at their old values.
        o.PassiveMode = 1;
        o.ReplaceMode = 0;
        ApplyCliOptions(cli, o);
        // --active gives PassiveMode 0.
        QCOMPARE(o.PassiveMode, 0);
        QCOMPARE(o.MaxThread, 3);
        // --retries sets both TransRetry and NumRetry.
        QCOMPARE(o.TransRetry, 0);
        QCOMPARE(o.NumRetry, 0);
        QCOMPARE(o.TransDelay, 7);
        QCOMPARE(o.TransTimeout, 9);
        // A speed limit also turns on its flag.
        QVERIFY(o.DownloadLimitOn && o.UploadLimitOn);
        QCOMPARE(o.DownloadSpeedLimit, 100);
        QCOMPARE(o.UploadSpeedLimit, 50);
        // --resume gives ReplaceMode 3 and --binary gives TransferType 2.
        QCOMPARE(o.ReplaceMode, 3);
        QCOMPARE(o.TransferType, 2);
        QCOMPARE(o.FtpProxyType, 2);
        // "px:2100" is split at the colon into the host and the numeric port.
        QCOMPARE(o.FtpProxyHost, QStringLiteral("px"));
        QCOMPARE(o.FtpProxyPort, 2100);
        QCOMPARE(o.FtpProxyUsername, QStringLiteral("pu"));

        // Nothing given: the stored settings stay.
        const TOptions before = o;
        // A default TCliOptions means no option given, and == compares every field of TOptions.
        ApplyCliOptions(TCliOptions(), o);
        QVERIFY(o == before);
    }

    void passwordsHiddenInArgv()
    {
        // The arguments sit in QByteArrays so HidePasswordsInArgv can overwrite their bytes in
        // place, as it does with the real argv.
        QByteArray a0("tarnel-cli"), a1("get"), a2("ftp://bob:s3cret@h:21/a@b"), a3("--proxy-pass"), a4("pp"),
            a5("--proxy-pass=qq"), a6("ftp://h/p:x@y");
        char *argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), a6.data()};
        HidePasswordsInArgv(7, argv);
        // Each password is replaced in place by the same number of asterisks, so no argument
        // changes length: "s3cret" becomes six asterisks, and the "@" in the path stays.
        QCOMPARE(QByteArray(argv[2]), QByteArray("ftp://bob:******@h:21/a@b"));
        QCOMPARE(QByteArray(argv[4]), QByteArray("**"));
        // Both the separate value after --proxy-pass and the "--proxy-pass=" form are masked.
        QCOMPARE(QByteArray(argv[5]), QByteArray("--proxy-pass=**"));
        QCOMPARE(QByteArray(argv[6]), QByteArray("ftp://h/p:x@y"));  // "@" in the path is no user part
    }
};

QTEST_GUILESS_MAIN(TestCliArgs)
#include "tst_cliargs.moc"
