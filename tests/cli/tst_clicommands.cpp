// Runs the built tarnel-cli against a real server (pyftpdlib), as scripts would.
#include "clifixture.h"
#include "rawnames.h"
#include "tfilesizelimit.h"
#include "tsitemanager.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimeZone>

#include <csignal>

// Each test runs tarnel-cli as a child process against the fixture's pyftpdlib server and checks
// exit codes, output and the files on both sides. initTestCase starts the server once. init
// empties the server home and the local folder before every test function and data row, so no test
// sees another's files.
class TestCliCommands : public QObject, TCliServerFixture {
    Q_OBJECT

private slots:
    // m_server stays null when the profile is not valid, hence the check before reading its error
    // text.
    void initTestCase() { QVERIFY2(Setup(), qPrintable(m_server ? m_server->ErrorText() : QString())); }
    void init() { Reset(); }

    void listing()
    {
        // The 1234-byte size is checked in the long listing, and the non-ASCII name with a space
        // is checked in the output.
        QVERIFY(WriteFile(Home("/pub/a.bin"), RandomBytes(1234)));
        QVERIFY(WriteFile(Home("/pub/文件 1.dat"), "x"));
        QVERIFY(QDir().mkpath(Home("/pub/sub")));

        TRun run = Cli({S("ls"), Url("/pub/")});
        QCOMPARE(run.ExitCode, 0);
        // The plain listing prints one name per line, with folders marked by a trailing "/";
        // sorting makes the check independent of the server's order.
        QStringList names = QString::fromUtf8(run.Out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        names.sort();
        QCOMPARE(names, (QStringList{S("a.bin"), S("sub/"), S("文件 1.dat")}));

        run = Cli({S("ls"), S("-l"), Url("/pub/")});
        QCOMPARE(run.ExitCode, 0);
        // -l prints a Unix-style mode string and the size between spaces.
        QVERIFY(run.Out.contains("-rw"));
        QVERIFY(run.Out.contains(" 1234 "));

        run = Cli({S("ls"), S("--json"), Url("/p%75b")});  // percent-decoded, no trailing "/"
        QCOMPARE(run.ExitCode, 0);
        QMap<QString, QJsonObject> entries;
        QList<QJsonObject> summaries;
        // --json writes one object per line: one per entry, without "event", and one summary with
        // "event" as the last line.
        for (const QByteArray &line : run.Out.split('\n')) {
            if (line.isEmpty())
                continue;
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
            QVERIFY2(error.error == QJsonParseError::NoError && doc.isObject(), line.constData());
            if (doc.object().contains(u"event"))
                summaries << doc.object();
            else
                entries.insert(doc.object()[u"name"].toString(), doc.object());
        }
        QCOMPARE(entries.size(), 3);
        QCOMPARE(summaries.size(), 1);
        QVERIFY(run.Out.endsWith("{\"event\":\"summary\",\"entries\":3,\"skipped\":0}\n"));
        QCOMPARE(entries[S("a.bin")][u"size"].toInteger(), 1234);
        QCOMPARE(entries[S("a.bin")][u"dir"].toBool(), false);
        // In JSON a folder's name has no trailing "/", unlike the plain listing.
        QCOMPARE(entries[S("sub")][u"dir"].toBool(), true);
        QVERIFY(!entries[S("文件 1.dat")][u"date"].toString().isEmpty());

        run = Cli({S("ls"), Url("/nothere/")});
        // A missing remote folder exits with 4, prints nothing to standard output and reports on
        // standard error.
        QCOMPARE(run.ExitCode, 4);
        QVERIFY(run.Out.isEmpty());  // never the home folder in its place
        QVERIFY(!run.Err.isEmpty());
    }

    // The server gives times in UTC; the long listing shows them in the local zone.
    void localTimes()
    {
        QVERIFY(WriteFile(Home("/t/f.txt"), "x"));
        QFile f(Home("/t/f.txt"));
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Asia/Shanghai is UTC+8 with no daylight saving, so 03:04:05 UTC lists as 11:04 the same
        // day, with the seconds dropped.
        QVERIFY(f.setFileTime(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone::utc()),
                              QFileDevice::FileModificationTime));
        QProcessEnvironment env = Environment();
        // TZ is set only in the child's environment, so the zone of the test process does not
        // matter.
        env.insert(S("TZ"), S("Asia/Shanghai"));
        const TRun run = Cli({S("ls"), S("-l"), Url("/t/")}, env);
        QCOMPARE(run.ExitCode, 0);
        QVERIFY2(run.Out.contains(" 2024-01-02 11:04 "), run.Out.constData());
    }

    // A server whose names are GBK: with --charset GBK they list as text, a Chinese path given
    // on the command line reaches the server as GBK, and downloads and uploads keep the names;
    // without it the bytes come out as they are. An unknown name is a usage error.
    void charset()
    {
        // The names are made as raw bytes through encodeName, so no Qt decoding of names takes
        // part.
        const QByteArray home = QFile::encodeName(m_server->Home()) + '/';
        const TRawCleanup cleanup{home};  // QDir cannot name these to remove them
        QVERIFY(MakeRawFolder(home + "\xd6\xd0"));                        // 中
        QVERIFY(MakeRawFile(home + "\xd6\xd0/\xce\xc4.txt", "inner"));  // 中/文.txt
        QVERIFY(MakeRawFile(home + "\xb1\xa8.txt", "report"));           // 报.txt
        const QString gbk = S("--charset=GBK");

        // With GBK the names come out as UTF-8 text, folders with their trailing "/".
        TRun run = Cli({S("ls"), gbk, Url("/")});
        QCOMPARE(run.ExitCode, 0);
        QStringList names = QString::fromUtf8(run.Out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        names.sort();
        QCOMPARE(names, (QStringList{S("中/"), S("报.txt")}));
        // Without --charset the name's bytes are written as the server sent them.
        run = Cli({S("ls"), Url("/")});
        QVERIFY(run.Out.contains("\xb1\xa8.txt\n"));

        // The server finds the folder only if the UTF-8 name from the command line is sent as GBK,
        // while the -v trace shows the command as UTF-8 text.
        run = Cli({S("ls"), S("-v"), gbk, Url("/中/")});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(run.Out, QByteArray("文.txt\n"));
        QVERIFY(run.Err.contains(S("CWD /中").toUtf8()));

        // A local folder as target keeps the remote name, written locally in UTF-8.
        run = Cli({S("get"), gbk, Url("/报.txt"), Local("/")});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(ReadFile(Local("/报.txt")), QByteArray("report"));
        // A remote folder is downloaded as a subfolder of the target, so "/中/" lands in "into/中".
        run = Cli({S("get"), gbk, Url("/中/"), Local("/into")});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(ReadFile(Local("/into/中/文.txt")), QByteArray("inner"));

        QVERIFY(WriteFile(Local("/新.txt"), "new"));
        // The local UTF-8 name goes to the server in GBK, and ReadRaw reads the file back by those
        // bytes.
        run = Cli({S("put"), gbk, Local("/新.txt"), Url("/")});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(ReadRaw(home + "\xd0\xc2.txt"), QByteArray("new"));  // 新 in GBK

        run = Cli({S("ls"), S("--charset"), S("KOI8-R"), Url("/")});
        // An unknown character set is a usage error with exit 2.
        QCOMPARE(run.ExitCode, 2);
        QVERIFY(run.Err.contains("unknown character set 'KOI8-R'"));
    }

    void download()
    {
        const QByteArray data = RandomBytes(700 * 1024 + 3);
        QVERIFY(WriteFile(Home("/d/big.bin"), data));
        QVERIFY(WriteFile(Home("/d/tree/x/y.bin"), "inner"));
        QVERIFY(WriteFile(Home("/d/tree/z.bin"), "top"));

        // With no local target the file goes to the working folder, which Start sets to the local
        // folder.
        TRun run = Cli({S("get"), Url("/d/big.bin")});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(ReadFile(Local("/big.bin")), data);
        // The summary line counts completed, skipped and failed items.
        QVERIFY(run.Out.contains("1 completed, 0 skipped, 0 failed"));

        // Two transfers at once; the remote tree is rebuilt under "into" with its own name as the
        // top folder.
        run = Cli({S("get"), S("--parallel"), S("2"), Url("/d/tree/"), Local("/into")});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(ReadFile(Local("/into/tree/x/y.bin")), QByteArray("inner"));
        QCOMPARE(ReadFile(Local("/into/tree/z.bin")), QByteArray("top"));

        // An existing file is skipped on request, and a skip counts as done.
        QVERIFY(WriteFile(Local("/keep.bin"), "mine"));
        // --skip leaves keep.bin as it was, and the run still exits with 0.
        run = Cli({S("get"), S("--skip"), Url("/d/big.bin"), Local("/keep.bin")});
        QCOMPARE(run.ExitCode, 0);
        QVERIFY(run.Out.contains("1 skipped"));
        QCOMPARE(ReadFile(Local("/keep.bin")), QByteArray("mine"));

        // --overwrite replaces the local file, and --move deletes the remote one after the
        // download.
        run = Cli({S("get"), S("--overwrite"), S("--move"), Url("/d/big.bin"), Local("/keep.bin")});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(ReadFile(Local("/keep.bin")), data);
        QVERIFY(!QFileInfo::exists(Home("/d/big.bin")));

        // A folder moved: its files, then its emptied folders, leave the server.
        run = Cli({S("get"), S("--move"), Url("/d/tree/"), Local("/moved")});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(ReadFile(Local("/moved/tree/x/y.bin")), QByteArray("inner"));
        // Only the moved folder goes; its parent "d" stays even though it is now empty.
        QVERIFY(!QFileInfo::exists(Home("/d/tree")));
        QVERIFY(QFileInfo(Home("/d")).isDir());
    }

    // Options work before the command as after it; -v is the trace wherever it stands.
    void optionsOnEitherSide_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        // The rows put -v and --overwrite after the command, before it, or split over both, with
        // value options in both the separate and the "=" form.
        QTest::newRow("after") << QStringList() << QStringList{S("-v"), S("--overwrite")};
        QTest::newRow("before") << QStringList{S("--verbose"), S("--overwrite")} << QStringList();
        QTest::newRow("both, with values") << QStringList{S("-v"), S("--parallel"), S("2")}
                                           << QStringList{S("--overwrite"), S("--timeout=20")};
    }

    void optionsOnEitherSide()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QVERIFY(WriteFile(Home("/o/a.txt"), "fresh"));
        QVERIFY(WriteFile(Local("/a.txt"), "stale"));
        // The local a.txt already exists with other content, so only a working --overwrite makes
        // it "fresh".
        TRun run = Cli(before + QStringList{S("get"), Url("/o/a.txt")} + after);
        QVERIFY2(run.ExitCode == 0, run.Err.constData());
        QCOMPARE(ReadFile(Local("/a.txt")), QByteArray("fresh"));  // --overwrite took effect

        run = Cli(before + QStringList{S("ls"), Url("/o/")} + after);
        QVERIFY2(run.ExitCode == 0, run.Err.constData());
        QCOMPARE(run.Out, QByteArray("a.txt\n"));
        // "USER tester" on standard error shows the trace is on, whichever side -v or --verbose
        // stood on.
        QVERIFY2(run.Err.contains("USER tester"), run.Err.constData());
    }

    void upload()
    {
        QVERIFY(WriteFile(Local("/src/one.bin"), "1"));
        QVERIFY(WriteFile(Local("/src/deep/er/two.bin"), "22"));
        // A hidden folder is left out of the upload, while a dot file in the uploaded folder is
        // sent.
        QVERIFY(WriteFile(Local("/src/.hidden/no.bin"), "no"));
        QVERIFY(WriteFile(Local("/src/.dotfile"), "yes"));
        QVERIFY(WriteFile(Local("/loose.bin"), "loose"));
        QVERIFY(QDir().mkpath(Home("/up")));

        // Several sources go into one remote folder: a local folder arrives as a subfolder with
        // its own name, and a file keeps its name.
        TRun run = Cli({S("put"), Local("/src"), Local("/loose.bin"), Url("/up/")});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(ReadFile(Home("/up/src/one.bin")), QByteArray("1"));
        QCOMPARE(ReadFile(Home("/up/src/deep/er/two.bin")), QByteArray("22"));
        QCOMPARE(ReadFile(Home("/up/src/.dotfile")), QByteArray("yes"));
        QCOMPARE(ReadFile(Home("/up/loose.bin")), QByteArray("loose"));
        QVERIFY(!QFileInfo::exists(Home("/up/src/.hidden")));

        // Again: the folders exist already, the files are replaced.
        QVERIFY(WriteFile(Local("/src/one.bin"), "one"));
        // The second upload meets the folders already made and replaces one.bin.
        run = Cli({S("put"), S("--overwrite"), Local("/src"), Url("/up/")});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(ReadFile(Home("/up/src/one.bin")), QByteArray("one"));

        // One file to a new name, moved.
        run = Cli({S("put"), S("--move"), Local("/loose.bin"), Url("/up/renamed.bin")});
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(ReadFile(Home("/up/renamed.bin")), QByteArray("loose"));
        // --move removes the local source after the upload.
        QVERIFY(!QFileInfo::exists(Local("/loose.bin")));
    }

    void remoteOperations()
    {
        QVERIFY(WriteFile(Home("/r/f.txt"), "f"));
        QVERIFY(WriteFile(Home("/r/tree/in/deep.txt"), "d"));

        QCOMPARE(Cli({S("mkdir"), Url("/r/new")}).ExitCode, 0);
        QVERIFY(QFileInfo(Home("/r/new")).isDir());
        // mkdir on an existing folder fails with 4.
        QCOMPARE(Cli({S("mkdir"), Url("/r/new")}).ExitCode, 4);  // exists

        // A bare target name renames within the same folder, and a target starting with "/" moves
        // to that path.
        QCOMPARE(Cli({S("mv"), Url("/r/f.txt"), S("g.txt")}).ExitCode, 0);
        QVERIFY(QFileInfo::exists(Home("/r/g.txt")));
        QCOMPARE(Cli({S("mv"), Url("/r/g.txt"), S("/r/new/h.txt")}).ExitCode, 0);
        QVERIFY(QFileInfo::exists(Home("/r/new/h.txt")));
        QCOMPARE(Cli({S("mv"), Url("/r/gone.txt"), S("x.txt")}).ExitCode, 4);

        QCOMPARE(Cli({S("chmod"), S("640"), Url("/r/new/h.txt")}).ExitCode, 0);
        // Mode 640 gives user read and write and group read; the 0x0777 mask keeps QFileDevice's
        // user, group and other flags and drops the owner flags.
        QCOMPARE(QFileInfo(Home("/r/new/h.txt")).permissions() & 0x0777,
                 QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup);
        QCOMPARE(Cli({S("chmod"), S("640"), Url("/r/none.txt")}).ExitCode, 4);
        // A mode that is not a number is a usage error, exit 2.
        QCOMPARE(Cli({S("chmod"), S("abc"), Url("/r/new/h.txt")}).ExitCode, 2);

        // rm takes several targets, and a folder given with a trailing "/" goes with everything in
        // it.
        QCOMPARE(Cli({S("rm"), Url("/r/tree/"), Url("/r/new/h.txt")}).ExitCode, 0);
        QVERIFY(!QFileInfo::exists(Home("/r/tree")));
        QVERIFY(!QFileInfo::exists(Home("/r/new/h.txt")));
        const TRun missing = Cli({S("rm"), Url("/r/nothing.txt")});
        QCOMPARE(missing.ExitCode, 4);
        // The server's 550 reply is passed on to standard error.
        QVERIFY(missing.Err.contains("550"));

        // quote sends each argument after the URL as a raw command and prints each reply: 215 for
        // SYST first, then 200 for NOOP on a later line.
        TRun run = Cli({S("quote"), Url("/"), S("SYST"), S("NOOP")});
        QCOMPARE(run.ExitCode, 0);
        QVERIFY(run.Out.startsWith("215 "));
        QVERIFY(run.Out.contains("\n200 "));
        run = Cli({S("quote"), Url("/"), S("NOSUCHCOMMAND")});
        // A reply the server gives as an error is printed and ends the run with 4.
        QCOMPARE(run.ExitCode, 4);
        QVERIFY(run.Out.startsWith("500 "));
        // A line break would smuggle a second command onto the control connection.
        QVERIFY(WriteFile(Home("/r/keep.txt"), "k"));
        run = Cli({S("quote"), Url("/"), S("NOOP\r\nDELE /r/keep.txt")});
        // Exit 4 and keep.txt still present show the DELE part was never run.
        QCOMPARE(run.ExitCode, 4);
        QVERIFY(QFileInfo::exists(Home("/r/keep.txt")));
    }

    // The local disk fills up during a download: a local failure, and only that item fails.
    void localDiskFull()
    {
        QVERIFY(WriteFile(Home("/big.bin"), RandomBytes(256 * 1024)));
        TRun run;
        {
            // The limit is held only while the child runs, and is gone before the checks.
            TFileSizeLimit full(64 * 1024);
            run = Cli({S("get"), S("--retries"), S("1"), Url("/big.bin"), m_local.path() + S("/big.bin")});
        }
        // A local write failure exits with 1, and the summary counts the item as failed, not
        // skipped.
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(run.Err.contains("failed: /big.bin"), run.Err.constData());
        QVERIFY(run.Out.contains("0 completed, 0 skipped, 1 failed"));
    }

    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("exitCode");
        const QString good = QString::fromUtf8(TPyFtpdServer::Password());
        // The rows cover each exit code: 2 for usage, 3 for a refused log-in or no connection, 4
        // for a missing remote item, 1 for a local failure. In exitCodes "@" stands for the server
        // URL and "#" for the local folder.
        QTest::newRow("usage: no URL") << QStringList{S("get")} << good << 2;
        QTest::newRow("usage: bad URL") << QStringList{S("ls"), S("ftp://h:99999/")} << good << 2;
        QTest::newRow("usage: conflicting") << QStringList{S("get"), S("--skip"), S("--resume"), S("ftp://h/x")} << good << 2;
        QTest::newRow("usage: unknown site") << QStringList{S("ls"), S("--site"), S("nosuchsite"), S("/")} << good << 2;
        QTest::newRow("refused log-in: ls") << QStringList{S("ls"), S("@/")} << S("wrong") << 3;
        QTest::newRow("refused log-in: get") << QStringList{S("get"), S("@/a.bin")} << S("wrong") << 3;
        QTest::newRow("no server") << QStringList{S("ls"), S("ftp://127.0.0.1:1/")} << good << 3;
        QTest::newRow("missing remote file") << QStringList{S("get"), S("@/none.bin")} << good << 4;
        // a.bin is a local file, so nothing can be made below it.
        QTest::newRow("local write failure") << QStringList{S("get"), S("@/a.bin"), S("#/a.bin/below/x")} << good << 1;
        QTest::newRow("missing local file") << QStringList{S("put"), S("#/none"), S("@/")} << good << 1;
    }

    void exitCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, password);
        QFETCH(int, exitCode);
        QVERIFY(WriteFile(Home("/a.bin"), "a"));
        QVERIFY(WriteFile(Local("/a.bin"), "local"));
        // "@/a.bin" becomes the server URL followed by "/a.bin", and "#/none" a path inside the
        // local folder.
        for (QString &arg : args) {
            if (arg.startsWith(QLatin1Char('@')))
                arg = Url("") + arg.mid(1);
            else if (arg.startsWith(QLatin1Char('#')))
                arg = m_local.path() + arg.mid(1);
        }
        QProcessEnvironment env = Environment();
        // The row's password replaces the one from Environment; the wrong one makes the log-in
        // rows end with 3.
        env.insert(QStringLiteral("TARNEL_PASSWORD"), password);
        const TRun run = Cli(args, env);
        QCOMPARE(run.ExitCode, exitCode);
        QVERIFY(!run.Err.isEmpty());
        if (exitCode == 4)  // one line per failed item
            QVERIFY2(run.Err.contains("failed: /none.bin: 550"), run.Err.constData());
    }

    void storedSite()
    {
        QVERIFY(WriteFile(Home("/site/s.bin"), "stored"));
        {
            // The site is saved and its manager destroyed before the CLI reads the site list.
            TSiteManager sites;
            auto site = std::make_unique<TFtpSiteInfo>();
            site->Tag.Name = S("测试站点");
            site->Detail.Host = S("127.0.0.1");
            site->Detail.Port = m_server->Port();
            site->Detail.UserName = QString::fromUtf8(TPyFtpdServer::User());
            site->Detail.Password = QString::fromUtf8(TPyFtpdServer::Password());
            site->Detail.Anonymous = false;
            site->Detail.RemoteDir = S("/site");
            sites.AddSite(std::move(site));
            QVERIFY(sites.SaveSites());
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("TARNEL_PASSWORD"));  // the site's own password is used
        // --site picks the stored site by name, and the argument after it is a path on that site.
        TRun run = Cli({S("ls"), S("--site"), S("测试站点"), S("/site/")}, env);
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(run.Out, QByteArray("s.bin\n"));
        run = Cli({S("get"), S("--site"), S("测试站点"), S("s.bin"), Local("/")}, env);  // relative to the site's folder
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(ReadFile(Local("/s.bin")), QByteArray("stored"));

        // The runs count in the site's statistics, as the window's log-ins and transfers do.
        TSiteManager sites;
        // A fresh TSiteManager loads the saved sites again, so it sees what the CLI runs wrote.
        QCOMPARE(sites.LoadSites(TOptions()), TSiteFileResult::Loaded);
        const TFtpSiteInfo site = sites.GetSite(0);
        QCOMPARE(site.Detail.RemoteDir, S("/site"));
        // One file of 6 bytes ("stored") came down; both runs logged in, so at least two connects,
        // every try a success.
        QCOMPARE(site.DownFiles, 1);
        QCOMPARE(site.DownBytes, 6);
        QVERIFY2(site.Connects >= 2 && site.Connects == site.ConnectTries,
                 qPrintable(QStringLiteral("%1 of %2").arg(site.Connects).arg(site.ConnectTries)));
        QVERIFY(site.LastConnect > 0);
    }

    // Neither the log nor the echo shows a password; a URL password is warned about.
    void passwordsStayHidden()
    {
        const QString passwordFile = Local("/pw");
        // The file's trailing newline must not end up in the password, or the log-in would fail.
        QVERIFY(WriteFile(passwordFile, TPyFtpdServer::Password() + "\n"));
        const QString log = Local("/session.log");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("TARNEL_PASSWORD"));
        TRun run = Cli({S("ls"), S("-v"), S("--log"), log, S("--password-file"), passwordFile, Url("/")}, env);
        QCOMPARE(run.ExitCode, 0);
        const QByteArray written = ReadFile(log);
        // The log marks sent lines with ">" and replies with "<", with PASS masked.
        QVERIFY(written.contains(">\t PASS ********\n"));
        QVERIFY(written.contains(">\t USER tester\n"));
        QVERIFY(written.contains("<\t 230 "));
        QVERIFY(!written.contains(TPyFtpdServer::Password()));
        QVERIFY(run.Err.contains("PASS ********"));
        QVERIFY(!run.Err.contains(TPyFtpdServer::Password()));

        const QString inUrl = QStringLiteral("ftp://tester:%1@127.0.0.1:%2/")
                                  .arg(QString::fromUtf8(TPyFtpdServer::Password()), m_server->PortText());
        // A password in the URL still logs in, but the run warns on standard error.
        run = Cli({S("ls"), inUrl}, env);
        QCOMPARE(run.ExitCode, 0);
        QVERIFY(run.Err.contains("warning"));
    }

    // A download stopped half way (Ctrl-C, or the server gone) is not reported as done,
    // keeps its part, and --resume completes it.
    void resumeAfterInterruption_data()
    {
        QTest::addColumn<bool>("killServer");
        QTest::newRow("ctrl-c") << false;
        QTest::newRow("server killed") << true;
    }

    void resumeAfterInterruption()
    {
        QFETCH(bool, killServer);
        // 3 MiB at a 256 KB/s limit takes about 12 seconds, which leaves time to stop the transfer
        // half way.
        const QByteArray data = RandomBytes(3 * 1024 * 1024);
        QVERIFY(WriteFile(Home("/slow.bin"), data));
        const QString target = Local("/slow.bin");
        // The password is in the URL so the process listing can be checked for it.
        const QString inUrl = QStringLiteral("ftp://tester:%1@127.0.0.1:%2/slow.bin")
                                  .arg(QString::fromUtf8(TPyFtpdServer::Password()), m_server->PortText());

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("TARNEL_PASSWORD"));
        // Start instead of Cli, so the test can act while the process runs.
        Start(p, {S("get"), S("--limit-down"), S("256"), inUrl, target}, env);
        QVERIFY(p.waitForStarted(10000));
        // Waits until the first bytes are on disk, so the stop comes during the transfer.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(target).size() > 0, 15000);

        // While it runs, the process listing does not show the password.
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(p.processId()));
        // /proc/<pid>/cmdline holds the process's argv bytes as they are now, after any masking.
        QVERIFY(cmdline.open(QIODevice::ReadOnly));
        const QByteArray shown = cmdline.readAll();
        QVERIFY(shown.contains("slow.bin"));
        QVERIFY(!shown.contains(TPyFtpdServer::Password()));

        // Either the server dies under the transfer or the process gets SIGINT, as Ctrl-C would
        // send.
        if (killServer)
            m_server->Kill();
        else
            ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(20000));
        // SIGINT must end the program through a normal exit with code 4, not kill it by the
        // signal.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 4);
        const QByteArray out = p.readAllStandardOutput();
        // Neither a per-file "downloaded" line nor a completed count may show the cut item as
        // done.
        QVERIFY2(!out.contains("downloaded "), out.constData());
        QVERIFY(out.contains("0 completed"));
        const qint64 part = QFileInfo(target).size();
        // The partial file stays, longer than 0 and shorter than the whole.
        QVERIFY(part > 0 && part < data.size());

        if (killServer)
            QVERIFY(m_server->Restart());
        // --resume continues the partial file, and the result must equal the original bytes.
        const TRun run = Cli({S("get"), S("--resume"), Url("/slow.bin"), target});
        QCOMPARE(run.ExitCode, 0);
        QVERIFY(run.Out.contains("1 completed"));
        QCOMPARE(ReadFile(target), data);
    }
};

QTEST_GUILESS_MAIN(TestCliCommands)
#include "tst_clicommands.moc"
