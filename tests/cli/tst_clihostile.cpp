// Runs the built tarnel-cli against scripted servers that misbehave: short transfers, endless
// replies, failures half-way. Each case checks the exit code, the message and that nothing
// was lost or reported done.
#include "cliprocess.h"
#include "tfakeftpserver.h"
#include "tfilesizelimit.h"
#include "tsitemanager.h"
#include "ttempprofile.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <algorithm>
#include <optional>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

QByteArray FileLine(qint64 size, const QByteArray &name)
{
    return "-rw-r--r--   1 u g " + QByteArray::number(size) + " Jan 01  2020 " + name + "\r\n";
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A server that logs in with `userReply` and answers what a download asks before its RETR.
void ScriptLogIn(TFakeFtpServer &server, const TFakeReply &userReply = TFakeReply("230 in\r\n"))
{
    server.Script("USER", userReply);
    server.Script("TYPE", "200 ok\r\n");
    server.Script("REST", "350 ok\r\n");
    server.Script("QUIT", TFakeReply("221 bye\r\n", true));
}

TFakeReply Listing(const QByteArray &lines)
{
    return TFakeReply::Send("150 here\r\n", lines, "226 ok\r\n");
}

// A file a download worker fetches: sized by SIZE (its own LIST is refused), then sent.
void ScriptFile(TFakeFtpServer &server, const QByteArray &path, const QByteArray &bytes)
{
    server.Script("LIST " + path, "550 no\r\n");
    server.Script("SIZE " + path, "213 " + QByteArray::number(bytes.size()) + "\r\n");
    server.Script("RETR " + path, TFakeReply::Send("150 go\r\n", bytes, "226 ok\r\n"));
}

}  // namespace

class TestCliHostile : public QObject {
    Q_OBJECT

    TTempProfile m_profile;
    QTemporaryDir m_local;

    QString Url(const TFakeFtpServer &server, const char *path) const
    {
        return QStringLiteral("ftp://u@127.0.0.1:%1%2").arg(server.PortText(), S(path));
    }
    QString Local(const char *name) const { return m_local.filePath(S(name)); }

    TRun Cli(const QStringList &args) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TARNEL_PASSWORD"), QStringLiteral("p"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_local.path());
        p.start(S(TARNEL_CLI_PATH), args + QStringList{S("--passive"), S("--retry-delay"), S("0")});
        return Collect(p, 60000);
    }

private slots:
    void initTestCase() { QVERIFY(m_profile.IsValid() && m_local.isValid()); }

    void init()
    {
        QDir(m_local.path()).removeRecursively();
        QDir().mkpath(m_local.path());
    }

    // The server announces 1000 bytes (by LIST or by SIZE) and ends every transfer early with
    // a 226: each attempt fails, the next resumes where the last stopped, none is reported done.
    // An attempt that got nothing leaves no empty file behind.
    void shortDownloadFails_data()
    {
        QTest::addColumn<bool>("bySize");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("LIST, short") << false << QByteArray(400, 'a');
        QTest::newRow("LIST, empty") << false << QByteArray();
        QTest::newRow("SIZE, short") << true << QByteArray(400, 'a');
        QTest::newRow("SIZE, empty") << true << QByteArray();
    }
    void shortDownloadFails()
    {
        QFETCH(bool, bySize);
        QFETCH(QByteArray, payload);
        TFakeFtpServer server;
        ScriptLogIn(server);
        if (bySize) {
            server.Script("LIST", "550 no\r\n");
            server.Script("SIZE", "213 1000\r\n");
        } else {
            server.Script("LIST", TFakeReply::Send("150 here\r\n", FileLine(1000, "f.bin"), "226 ok\r\n"));
        }
        server.Script("RETR", TFakeReply::Send("150 go\r\n", payload, "226 ok\r\n"));
        server.Script("RETR", TFakeReply::Send("150 go\r\n", QByteArray(), "226 ok\r\n"));
        const TRun run = Cli({S("get"), S("--binary"), S("--retries"), S("2"), Url(server, "/f.bin"), Local("f.bin")});
        QCOMPARE(run.ExitCode, 4);
        QVERIFY2(run.Err.contains("failed: /f.bin: " + QByteArray("下载不完整: 收到 ") +
                                  QByteArray::number(payload.size())),
                 run.Err.constData());
        QVERIFY2(run.Out.contains("0 completed, 0 skipped, 1 failed"), run.Out.constData());
        const QList<QByteArray> sent = server.Commands();
        QCOMPARE(sent.count("RETR /f.bin"), 2);
        QCOMPARE(sent.contains("REST " + QByteArray::number(payload.size())), !payload.isEmpty());
        QCOMPARE(ReadFile(Local("f.bin")), payload.isEmpty() ? QByteArray("<missing>") : payload);
    }

    // A server that announces HASH: the completed event names the digest that confirmed the
    // file (null when none did); a lying digest fails with exit 4 and a line naming the
    // checksum mismatch, and leaves no file; --no-verify asks nothing.
    void checksums_data()
    {
        QTest::addColumn<QByteArray>("digest");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("verified");  // in the JSON completed event
        const QByteArray right = "3a6eb0790f39ac87c94f3856b2dd2c5d110e6811602261a9a923d3bb23adc8b7";
        const QByteArray wrong = QByteArray(64, 'e');
        QTest::newRow("honest") << right << S("--verify") << 0 << QByteArray("\"verified\":\"SHA-256\"");
        QTest::newRow("lying") << wrong << QString() << 4 << QByteArray();
        QTest::newRow("lying, --no-verify") << wrong << S("--no-verify") << 0 << QByteArray("\"verified\":null");
    }
    void checksums()
    {
        QFETCH(QByteArray, digest);
        QFETCH(QString, flag);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, verified);
        TFakeFtpServer server;
        ScriptLogIn(server);
        server.Script("FEAT", "211-Features:\r\n SIZE\r\n HASH SHA-256*\r\n211 End\r\n");
        ScriptFile(server, "/f.bin", "data");
        server.Script("HASH", "213 SHA-256 0-4 " + digest + " /f.bin\r\n");
        QStringList args{S("get"), S("--binary"), S("--json"), S("--retries"), S("2"), Url(server, "/f.bin"), Local("f.bin")};
        if (!flag.isEmpty())
            args << flag;
        const TRun run = Cli(args);
        QCOMPARE(run.ExitCode, exitCode);
        const QList<QByteArray> sent = server.Commands();
        QCOMPARE(sent.count("HASH /f.bin"), flag == S("--no-verify") ? 0 : exitCode == 0 ? 1 : 2);
        if (exitCode == 0) {
            QVERIFY2(run.Out.contains(verified), run.Out.constData());
            QCOMPARE(ReadFile(Local("f.bin")), QByteArray("data"));
            return;
        }
        // Tried once more from the start inside the attempt, never again by --retries.
        QCOMPARE(sent.count("RETR /f.bin"), 2);
        QVERIFY2(run.Err.contains("failed: /f.bin: checksum mismatch: SHA-256"), run.Err.constData());
        QVERIFY2(run.Err.contains(digest), run.Err.constData());
        QCOMPARE(ReadFile(Local("f.bin")), QByteArray("<missing>"));
    }

    // The retry that gets the rest completes the file.
    void shortDownloadResumes()
    {
        TFakeFtpServer server;
        ScriptLogIn(server);
        server.Script("LIST", TFakeReply::Send("150 here\r\n", FileLine(1000, "f.bin"), "226 ok\r\n"));
        const QByteArray whole = QByteArray(400, 'a') + QByteArray(600, 'b');
        server.Script("RETR", TFakeReply::Send("150 go\r\n", whole.left(400), "226 ok\r\n"));
        server.Script("RETR", TFakeReply::Send("150 go\r\n", whole.mid(400), "226 ok\r\n"));
        const TRun run = Cli({S("get"), S("--binary"), S("--retries"), S("2"), Url(server, "/f.bin"), Local("f.bin")});
        QCOMPARE(run.ExitCode, 0);
        QVERIFY2(run.Out.contains("1 completed, 0 skipped, 0 failed"), run.Out.constData());
        QVERIFY(server.Commands().contains("REST 400"));
        QCOMPARE(ReadFile(Local("f.bin")), whole);
    }

    // An overwrite that fails half-way leaves the old file as it was.
    void failedOverwriteKeepsOldFile()
    {
        TFakeFtpServer server;
        ScriptLogIn(server);
        server.Script("LIST", TFakeReply::Send("150 here\r\n", FileLine(1000, "f.bin"), "226 ok\r\n"));
        server.Script("RETR", TFakeReply::Send("150 go\r\n", QByteArray(400, 'n'), "226 ok\r\n"));
        QFile old(Local("f.bin"));
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old contents") == 12);
        old.close();
        const TRun run = Cli({S("get"), S("--binary"), S("--overwrite"), S("--retries"), S("2"), Url(server, "/f.bin"),
                              Local("f.bin")});
        QCOMPARE(run.ExitCode, 4);
        QVERIFY2(run.Err.contains("failed: /f.bin: "), run.Err.constData());
        QCOMPARE(ReadFile(Local("f.bin")), QByteArray("old contents"));
        QCOMPARE(QDir(m_local.path()).entryList(QDir::Files | QDir::Hidden), QStringList{S("f.bin")});
    }

    // A file the server refuses with 550 is asked for once, however many attempts are allowed.
    void refusedDownloadNotRetried()
    {
        TFakeFtpServer server;
        ScriptLogIn(server);
        server.Script("LIST", "550 no such file\r\n");
        server.Script("SIZE", "550 no such file\r\n");
        server.Script("RETR", "550 no such file\r\n");
        const TRun run = Cli({S("get"), S("--retries"), S("3"), Url(server, "/f.bin"), Local("f.bin")});
        QCOMPARE(run.ExitCode, 4);
        QVERIFY2(run.Err.contains("failed: /f.bin: 550 no such file"), run.Err.constData());
        QCOMPARE(server.Commands().count("RETR /f.bin"), 1);
    }

    // A folder download walks on past what it cannot use: a link to a folder is skipped, a
    // link to a file is fetched, a name with terminal controls is refused, a locked folder
    // fails on its own. Each gets a line, with names escaped.
    void folderDownloadGoesOn()
    {
        TFakeFtpServer server;
        ScriptLogIn(server);
        server.Script("CWD", "250 ok\r\n");
        server.Script("CWD /r/a/locked", "550 Permission denied\r\n");
        server.Script("LIST", Listing("drwxr-xr-x 2 u g 0 Jan 01 2020 a\r\n"
                                      "lrwxrwxrwx 1 u g 1 Jan 01 2020 loop -> .\r\n"
                                      "lrwxrwxrwx 1 u g 2 Jan 01 2020 flink -> f1\r\n" +
                                      FileLine(3, "evil\x1b]0;x\x07") + FileLine(3, "f1")));
        server.Script("LIST", Listing("drwxr-xr-x 2 u g 0 Jan 01 2020 locked\r\n" + FileLine(4, "f2")));
        server.Script("SIZE /r/loop", "550 not a plain file\r\n");
        ScriptFile(server, "/r/flink", "xyz");
        ScriptFile(server, "/r/f1", "abc");
        ScriptFile(server, "/r/a/f2", "wxyz");
        const TRun run = Cli({S("get"), S("--retries"), S("2"), Url(server, "/r/"), Local("L")});
        QCOMPARE(run.ExitCode, 4);
        QVERIFY2(run.Err.contains("failed: /r/a/locked/: 550 Permission denied"), run.Err.constData());
        QVERIFY2(run.Out.contains("skipped /r/loop: 链接不指向文件\n"), run.Out.constData());
        QVERIFY2(run.Out.contains("skipped /r/evil\\033]0;x\\a: 不能用作本地文件名\n"), run.Out.constData());
        QVERIFY2(run.Out.contains("3 completed, 2 skipped, 1 failed"), run.Out.constData());
        QVERIFY(!run.Out.contains('\x1b') && !run.Err.contains('\x1b'));
        QCOMPARE(ReadFile(Local("L/r/f1")), QByteArray("abc"));
        QCOMPARE(ReadFile(Local("L/r/flink")), QByteArray("xyz"));
        QCOMPARE(ReadFile(Local("L/r/a/f2")), QByteArray("wxyz"));
        QVERIFY(!QFileInfo::exists(Local("L/r/loop")));
        const QList<QByteArray> sent = server.Commands();
        QVERIFY(!sent.contains("CWD /r/loop"));
        QCOMPARE(sent.count("CWD /r/a/locked"), 1);  // a refused folder is not asked again
    }

    // The server goes away in the middle of a folder download: the files already listed
    // are downloaded, the search is reported failed.
    void searchFailureKeepsFoundFiles()
    {
        TFakeFtpServer server;
        ScriptLogIn(server);
        server.Script("CWD", "250 ok\r\n");
        server.Script("CWD /r/a", TFakeReply("421 closing\r\n", true));
        server.Script("LIST", Listing("drwxr-xr-x 2 u g 0 Jan 01 2020 a\r\n" + FileLine(3, "f1")));
        ScriptFile(server, "/r/f1", "abc");
        const TRun run = Cli({S("get"), S("--retries"), S("1"), Url(server, "/r/"), Local("L")});
        QCOMPARE(run.ExitCode, 4);
        QVERIFY2(run.Err.contains("failed: /r/: 421 closing"), run.Err.constData());
        QVERIFY2(run.Out.contains("1 completed, 0 skipped, 1 failed"), run.Out.constData());
        QCOMPARE(ReadFile(Local("L/r/f1")), QByteArray("abc"));
    }

    // Names with terminal controls are shown escaped by ls and refused as local names by get.
    void controlCharactersInNames()
    {
        TFakeFtpServer server;
        ScriptLogIn(server);
        server.Script("PWD", "257 \"/\"\r\n");
        server.Script("CWD", "250 ok\r\n");
        server.Script("LIST", Listing(FileLine(1, "a\x1b[2Jb") + FileLine(1, "c\rd") + FileLine(1, "e\xc2\x9b" "f")));
        const TRun ls = Cli({S("ls"), Url(server, "/")});
        QCOMPARE(ls.ExitCode, 0);
        QCOMPARE(ls.Out, QByteArray("a\\033[2Jb\nc\\rd\ne\\302\\233f\n"));

        const TRun get = Cli({S("get"), Url(server, "/x%1Bname"), m_local.path() + S("/")});
        QCOMPARE(get.ExitCode, 2);
        QVERIFY2(get.Err.contains("refusing x\\033name as a local file name"), get.Err.constData());
        QVERIFY(!get.Err.contains('\x1b'));
        QCOMPARE(QDir(m_local.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // Lines no layout reads are counted in ls --json's summary and named by -v; a total is neither.
    void unreadableListingLines()
    {
        TFakeFtpServer server;
        ScriptLogIn(server);
        server.Script("PWD", "257 \"/\"\r\n");
        server.Script("CWD", "250 ok\r\n");
        const QByteArray listing = "total 2\r\n" + FileLine(1, "a") + "what is this\r\n" + FileLine(2, "  lead");
        server.Script("LIST", Listing(listing));
        const TRun ls = Cli({S("ls"), S("--json"), S("-v"), Url(server, "/")});
        QCOMPARE(ls.ExitCode, 0);
        const QList<QByteArray> lines = ls.Out.split('\n');
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[1].contains("\"name\":\"  lead\""));
        QCOMPARE(lines[2], QByteArray("{\"event\":\"summary\",\"entries\":2,\"skipped\":1}"));
        QVERIFY2(ls.Err.contains("无法解析的列表行: what is this"), ls.Err.constData());
        QVERIFY(!ls.Err.contains("无法解析的列表行: total"));
    }

    // Logged in, the data connection stalls: the failure is the time-out, not the log-in and
    // not the last reply ("150"); a listing beyond the limit stops with the limit's message.
    void stalledOrEndlessData_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("ls, stalled listing")
            << QStringList{S("ls")} << QByteArray("LIST") << QByteArray() << 4
            << QByteArray("logged in to 127.0.0.1, then the session ended: 426 超时");
        QTest::newRow("get, stalled download")
            << QStringList{S("get")} << QByteArray("RETR") << QByteArray(100, 'a') << 4
            << QByteArray("failed: /f.bin: 426 超时");
        QTest::newRow("ls, listing beyond the limit")
            << QStringList{S("ls"), S("--max-list-lines"), S("3")} << QByteArray("LIST")
            << FileLine(1, "a").repeated(5) << 4 << QByteArray("目录列表超过 3 行");
    }
    void stalledOrEndlessData()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, verb);
        QFETCH(QByteArray, payload);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, message);
        TFakeFtpServer server;
        ScriptLogIn(server);
        server.Script("PWD", "257 \"/\"\r\n");
        server.Script("CWD", "250 ok\r\n");
        server.Script("LIST /f.bin", "550 no\r\n");
        server.Script("SIZE", "550 no\r\n");
        const bool limit = args.contains(S("--max-list-lines"));
        TFakeReply reply = TFakeReply::Send("150 sending\r\n", payload, "226 ok\r\n",
                                            limit ? TFakeReply::FinalAfterClose : TFakeReply::FinalNever);
        reply.HoldDataOpen = !limit;
        server.Script(verb, reply);
        const QStringList target = args.first() == S("ls") ? QStringList{Url(server, "/")}
                                                         : QStringList{Url(server, "/f.bin"), Local("f.bin")};
        const TRun run = Cli(args + QStringList{S("--timeout"), S("1"), S("--retries"), S("1")} + target);
        QCOMPARE(run.ExitCode, exitCode);
        QVERIFY2(run.Err.contains(message), run.Err.constData());
        QVERIFY2(!run.Err.contains("cannot log in") && !run.Err.contains(": 150"), run.Err.constData());
        QVERIFY(run.Out.isEmpty() || run.Out.contains("0 completed"));
    }

    // Failures on this side are reported as local (exit 1), never as the server's reply; ones
    // that a retry cannot cure (a full disk, a name too long for the file system) are not tried
    // again.
    void localFailures_data()
    {
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<int>("retrieved");
        QTest::newRow("disk full") << true << QByteArray("写入本地文件错误") << 1;
        QTest::newRow("name too long") << false << QByteArray("本地文件名过长") << 0;
    }
    void localFailures()
    {
        QFETCH(bool, diskFull);
        QFETCH(QByteArray, message);
        QFETCH(int, retrieved);
        TFakeFtpServer server;
        ScriptLogIn(server);
        ScriptFile(server, "/f.bin", QByteArray(64 * 1024, 'a'));
        const QString local = diskFull ? Local("f.bin") : m_local.filePath(QString(300, u'n'));
        TRun run;
        {
            std::optional<TFileSizeLimit> full;
            if (diskFull)
                full.emplace(4096);
            run = Cli({S("get"), S("--binary"), S("--retries"), S("2"), Url(server, "/f.bin"), local});
        }
        QCOMPARE(run.ExitCode, 1);
        QVERIFY2(run.Err.contains("failed: /f.bin: ") && run.Err.contains(message), run.Err.constData());
        QVERIFY2(!run.Err.contains("426"), run.Err.constData());
        QVERIFY2(run.Out.contains("0 completed, 0 skipped, 1 failed"), run.Out.constData());
        QCOMPARE(server.Commands().count("RETR /f.bin"), retrieved);
    }

    // A greeting that never ends, or a log-in reply that trickles in a line at a time: the
    // browsing session (ls) and the transfer worker (get) give up at the bound or the
    // time-out, with a line saying why.
    // A stored site's own log-in limits (its 连接 page) govern tarnel-cli's session unless the
    // command line gives them: attempts against a server that refuses the password, and a
    // time-out against one that never answers USER.
    void storedSiteLimits_data()
    {
        QTest::addColumn<int>("useOwn");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("attempts");
        QTest::newRow("the site's own") << 1 << QStringList() << false << 3;
        QTest::newRow("the command line's") << 1 << QStringList{S("--retries"), S("1")} << false << 1;
        QTest::newRow("the options'") << 0 << QStringList() << false << 2;
        QTest::newRow("the site's time-out") << 1 << QStringList{S("--retries"), S("1")} << true << 1;
    }
    void storedSiteLimits()
    {
        QFETCH(int, useOwn);
        QFETCH(QStringList, extra);
        QFETCH(bool, silent);
        QFETCH(int, attempts);
        TFakeFtpServer server;
        server.Script("USER", silent ? TFakeReply(QByteArray()) : TFakeReply("331 pw\r\n"));
        server.Script("PASS", "530 no\r\n");
        {
            TSiteManager sites;
            auto site = std::make_unique<TFtpSiteInfo>();
            site->Tag.Name = S("limits");
            site->Detail.Host = S("127.0.0.1");
            site->Detail.Port = server.Port();
            site->Detail.UserName = S("u");
            site->Detail.Anonymous = false;
            site->UseOwnConn = useOwn;
            site->ConnTimeout = 1;
            site->ConnRetries = 3;
            sites.AddSite(std::move(site));
            QVERIFY(sites.SaveSites());
        }
        QElapsedTimer clock;
        clock.start();
        const TRun run = Cli(QStringList{S("ls"), S("--site"), S("limits")} + extra + QStringList{S("/")});
        QCOMPARE(run.ExitCode, 3);
        const QList<QByteArray> sent = server.Commands();
        QCOMPARE(int(std::count_if(sent.begin(), sent.end(), [silent](const QByteArray &c) {
                     return c.startsWith(silent ? "USER" : "PASS");
                 })),
                 attempts);
        if (silent)  // not the options' 60 seconds
            QVERIFY2(clock.elapsed() < 20000, QByteArray::number(clock.elapsed()).constData());
    }

    void endlessReplies_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("trickle");
        QTest::addColumn<QByteArray>("reason");
        for (const char *command : {"ls", "get"}) {
            QTest::addRow("%s, endless greeting", command) << S(command) << false << QByteArray("500 服务器应答超过 100000 行");
            QTest::addRow("%s, trickling reply", command) << S(command) << true << QByteArray(": 426 超时");
        }
    }
    void endlessReplies()
    {
        QFETCH(QString, command);
        QFETCH(bool, trickle);
        QFETCH(QByteArray, reason);
        TFakeFtpServer server;
        TFakeReply slow(QByteArray("230-welcome\r\n").repeated(6) + "230 in\r\n");
        slow.LineDelayMs = 400;
        ScriptLogIn(server, trickle ? slow : TFakeReply("230 in\r\n"));
        if (!trickle)
            server.SetGreeting(QByteArray("220-welcome\r\n").repeated(200000));
        QElapsedTimer clock;
        clock.start();
        const QStringList target = command == S("ls") ? QStringList{Url(server, "/")}
                                                       : QStringList{Url(server, "/f.bin"), Local("f.bin")};
        const TRun run = Cli(QStringList{command, S("--timeout"), S("1"), S("--retries"), S("1")} + target);
        // Ended by the bound or the one-second limit, not by the options' 60 seconds; reading a
        // 100,000-line greeting under the sanitizers on a busy machine takes seconds by itself.
        QVERIFY2(clock.elapsed() < 20000, QByteArray::number(clock.elapsed()).constData());
        QVERIFY2(run.ExitCode == 3, run.Err.constData());
        QVERIFY2(run.Err.contains(reason), run.Err.constData());
        QVERIFY(!QFile::exists(Local("f.bin")));
    }
};

QTEST_GUILESS_MAIN(TestCliHostile)
#include "tst_clihostile.moc"
