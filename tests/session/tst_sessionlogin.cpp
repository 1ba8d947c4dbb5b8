// Connecting and logging in: the proxy schemes, retries, the resume test, keep-alive,
// disconnects and servers that misbehave at any step.
#include "sessiontest.h"

#include <QtCore/QElapsedTimer>
#include <QtNetwork/QHostInfo>
#include <QtNetwork/QTcpServer>
#include <QtTest/QTest>

using Bytes = QList<QByteArray>;

// Exercises connecting and logging in against a scripted fake FTP server. Each test aims a
// TFtpMainThread at the server with AimAt and attaches a TSessionLog, which records the session's
// callbacks as tagged lines ("info:", "error:", "cmd:", "resp:", "ERR:") and state words such as
// "connecting" and "disconnected". The test then calls Connect and waits with QTRY_ macros on the
// log, on the commands the server recorded, or on ConnState, because every step runs through the
// event loop. Data-driven slots pair a _data method, which builds the rows, with the same-named
// test, which fetches its columns. The cases cover the proxy schemes, the REST resume probe,
// retries and their waits, keep-alive ticks, and servers that stay silent, drop the connection or
// answer nonsense.
class TestSessionLogin : public QObject {
    Q_OBJECT

private slots:
    void proxySchemes_data()
    {
        // Each row holds the scheme number, the site port and the exact prefix of commands the
        // proxy must receive: the scheme's own log-in commands followed by the shared tail.
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QString>("sitePort");
        QTest::addColumn<Bytes>("expected");
        // Every successful log-in here goes on with FEAT, the REST 100 / REST 0 resume probe, PWD,
        // TYPE A and CWD /home/u. Only this prefix is compared, so the listing commands that
        // follow it do not matter.
        const Bytes tail{"FEAT", "REST 100", "REST 0", "PWD", "TYPE A", "CWD /home/u"};
        // Appends the tail to the scheme's log-in commands, so each row states the whole expected
        // prefix.
        auto row = [&](const char *name, int scheme, const char *port, Bytes login) {
            QTest::newRow(name) << scheme << QString::fromLatin1(port) << (login + tail);
        };
        row("0 direct", 0, "", {"USER u", "PASS p"});
        row("1 USER user@host", 1, "2121", {"USER pu", "PASS pp", "USER u@site.example:2121", "PASS p"});
        row("2 SITE host:port", 2, "2121", {"USER pu", "PASS pp", "SITE site.example:2121", "USER u", "PASS p"});
        row("2 SITE host on 21", 2, "21", {"USER pu", "PASS pp", "SITE site.example", "USER u", "PASS p"});
        row("3 OPEN host:port", 3, "2121", {"OPEN site.example:2121", "USER u", "PASS p"});
        row("3 OPEN host on 21", 3, "21", {"OPEN site.example", "USER u", "PASS p"});
        row("4 proxy then user", 4, "2121", {"USER pu", "PASS pp", "USER u", "PASS p"});
        row("5 user@host", 5, "2121", {"USER u@site.example:2121", "PASS p"});
        row("5 user@host on 21", 5, "21", {"USER u@site.example", "PASS p"});
        row("6 proxyuser@host", 6, "2121", {"USER pu@site.example:2121", "PASS pp", "USER u", "PASS p"});
        // Scheme 7 joins both user names and both passwords with '@', and the row still expects a
        // plain "PASS p" after "PASS p@pp".
        row("7 user@proxyuser@host", 7, "2121", {"USER u@pu@site.example:2121", "PASS p@pp", "PASS p"});
        // Scheme 8 puts the proxy user after the site in USER and sends the proxy password by
        // ACCT, which the test below expects to be masked in the log.
        row("8 ACCT", 8, "2121", {"USER u@site.example:2121 pu", "PASS p", "ACCT pp"});
        row("9 direct", 9, "", {"USER u", "PASS p"});
        row("10 direct", 10, "", {"USER u", "PASS p"});
    }

    // The engine talks to the proxy (the fake server) and never to the site itself.
    void proxySchemes()
    {
        QFETCH(int, scheme);
        QFETCH(QString, sitePort);
        QFETCH(Bytes, expected);
        TFakeFtpServer server;
        ScriptLogIn(server, {{"SITE", "200 site ok\r\n"}});
        server.Script("OPEN", "220 open ok\r\n");
        server.Script("ACCT", "200 acct ok\r\n");
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        AimAt(s, server);
        const bool direct = scheme == 0 || scheme >= 9;
        if (!direct) {
            s.Settings.Host = QStringLiteral("site.example");
            s.Settings.Port = sitePort;
        }
        s.Settings.ProxyType = scheme;
        s.Settings.ProxyHost = QStringLiteral("127.0.0.1");
        s.Settings.ProxyPort = server.PortText();
        s.Settings.ProxyUser = QStringLiteral("pu");
        s.Settings.ProxyPassword = QStringLiteral("pp");
        s.Connect();
        // Connect returns before the log-in is done: the state is already csConnecting, and
        // everything after this waits with QTRY.
        QCOMPARE(s.ConnState(), csConnecting);
        // Waits until at least as many commands as expected have arrived, then compares only that
        // prefix.
        QTRY_VERIFY(server.Commands().size() >= expected.size());
        QCOMPARE(server.Commands().mid(0, expected.size()), expected);
        QTRY_VERIFY(s.LoggedIn());
        QCOMPARE(s.ConnState(), csConnected);

        // The "connecting to" line names the site, not the proxy. Direct rows show the fake
        // server's address. Proxy rows show the site, with ":2121" only when the port is not 21.
        // The "connected" line names the proxy address in every row.
        const QString site = direct ? QStringLiteral("127.0.0.1:") + server.PortText()
                                    : (sitePort == QLatin1String("21") ? QStringLiteral("site.example")
                                                                       : QStringLiteral("site.example:2121"));
        const QString proxy = QStringLiteral("127.0.0.1:") + server.PortText();
        QStringList infos{QStringLiteral("正在连接到 ") + site,
                          QStringLiteral("已连接到 ") + proxy + QStringLiteral("，正在等待服务器响应...")};
        // Keyed on scheme != 0, not on direct: schemes 9 and 10 send no proxy commands, yet they
        // still expect the "trying through the FTP proxy" info line.
        if (scheme != 0)
            infos << QStringLiteral("正在尝试通过 FTP 代理访问 ") + site + QStringLiteral("...");
        infos << QStringLiteral("登录完成。");
        // Compares only the first info lines, so info that comes later from the listing is
        // ignored.
        QCOMPARE(log.Of(QStringLiteral("info:")).mid(0, infos.size()), infos);
        QCOMPARE(log.Lines.first(), QStringLiteral("connecting"));
        // The "connected" state must come before the log-in-complete info line.
        QVERIFY(log.Lines.indexOf(QStringLiteral("connected")) < log.Lines.indexOf(QStringLiteral("info:登录完成。")));
        // The proxy password travels with ACCT too: the log never shows it.
        for (const QString &line : log.Of(QStringLiteral("cmd:")))
            QVERIFY2(!line.contains(QLatin1String("pp")), qPrintable(line));
        // The ACCT line appears in the log with its argument replaced by asterisks.
        if (scheme == 8)
            QVERIFY(log.Lines.contains(QStringLiteral("cmd:ACCT ********")));
    }

    void secondStageRefused_data()
    {
        // One row for each scheme whose second stage is a separate command; that command is
        // answered 530.
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QByteArray>("verb");
        QTest::newRow("2 SITE refused") << 2 << QByteArray("SITE");
        QTest::newRow("3 OPEN refused") << 3 << QByteArray("OPEN");
        QTest::newRow("8 ACCT refused") << 8 << QByteArray("ACCT");
    }

    void secondStageRefused()
    {
        QFETCH(int, scheme);
        QFETCH(QByteArray, verb);
        TFakeFtpServer server;
        // The proxy log-in succeeds and only the site step is refused.
        ScriptLogIn(server, {{verb, "530 not you\r\n"}});
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        AimAt(s, server);
        s.Settings.Host = QStringLiteral("site.example");
        s.Settings.Port = QStringLiteral("21");
        s.Settings.ProxyType = scheme;
        s.Settings.ProxyHost = QStringLiteral("127.0.0.1");
        s.Settings.ProxyPort = server.PortText();
        s.Settings.ProxyUser = QStringLiteral("pu");
        s.Settings.ProxyPassword = QStringLiteral("pp");
        s.Connect();
        // The refusal ends the attempt and returns the session to csIdle. This test sets no
        // NumRetry, so the expected error list shows a single attempt.
        QTRY_COMPARE(s.ConnState(), csIdle);
        QVERIFY(!s.LoggedIn());
        const QStringList errors = log.Of(QStringLiteral("error:"));
        // Two errors, each ending ":0": the failed log-in naming the site (port 21 is left out of
        // the name), then the failure of all attempts.
        QCOMPARE(errors, (QStringList{QStringLiteral("无法登录到 site.example:0"),
                                      QStringLiteral("所有登录尝试均已失败。:0")}));
        QVERIFY(!log.Lines.contains(QStringLiteral("info:登录完成。")));
        // The disconnect is the very last thing reported, after both errors.
        QCOMPARE(log.Lines.last(), QStringLiteral("disconnected"));
    }

    // A USER answered 230 is a log-in: PASS is not sent, whatever the server would answer to it,
    // and a proxy scheme goes on to its second stage.
    void userAnswered230_data()
    {
        // Rows: a direct log-in, once where PASS would be refused and once where it would be
        // accepted, and scheme 4, where the proxy's USER and the site's USER both get 230.
        QTest::addColumn<int>("scheme");
        QTest::addColumn<QByteArray>("passReply");
        QTest::addColumn<Bytes>("expected");
        QTest::newRow("direct, PASS would be 503") << 0 << QByteArray("503 already in\r\n") << Bytes{"USER u", "FEAT", "REST 100"};
        QTest::newRow("direct, PASS would be 230") << 0 << QByteArray("230 fine\r\n") << Bytes{"USER u", "FEAT", "REST 100"};
        QTest::newRow("4 open proxy, then the site") << 4 << QByteArray("503 already in\r\n") << Bytes{"USER pu", "USER u", "FEAT", "REST 100"};
    }

    void userAnswered230()
    {
        QFETCH(int, scheme);
        QFETCH(QByteArray, passReply);
        QFETCH(Bytes, expected);
        TFakeFtpServer server;
        // The scripted 230 answers every USER. In the scheme 4 row this means neither "PASS pp"
        // nor "PASS p" appears in the expected commands.
        ScriptLogIn(server, {{"USER", "230 no password needed\r\n"}, {"PASS", passReply}});
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        AimAt(s, server);
        if (scheme != 0) {
            s.Settings.Host = QStringLiteral("site.example");
            s.Settings.ProxyType = scheme;
            s.Settings.ProxyHost = QStringLiteral("127.0.0.1");
            s.Settings.ProxyPort = server.PortText();
            s.Settings.ProxyUser = QStringLiteral("pu");
            s.Settings.ProxyPassword = QStringLiteral("pp");
        }
        s.Connect();
        // Waits for either outcome, so a failed log-in shows up as a failed check below rather
        // than as a time-out.
        QTRY_VERIFY(s.ConnState() == csIdle || s.LoggedIn());
        QVERIFY(s.LoggedIn());
        // The commands continue straight into FEAT and the resume probe, so the session treats the
        // 230 as a finished log-in.
        QTRY_VERIFY(server.Commands().size() >= expected.size());
        QCOMPARE(server.Commands().mid(0, expected.size()), expected);
        QVERIFY(!server.Commands().contains("PASS p"));
        QVERIFY(log.Lines.contains(QStringLiteral("info:登录完成。")));
    }

    // NumRetry 3 against a server that refuses the password: three attempts, each reported,
    // a wait before the second and the third, then the final failure and one disconnect.
    void retriesGiveUp()
    {
        TFakeFtpServer server;
        // Every attempt fails at PASS.
        ScriptLogIn(server, {{"PASS", "530 wrong password\r\n"}});
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        AimAt(s, server);
        // NumRetry counts all attempts, the first included: the server sees exactly 3 connections.
        s.Settings.NumRetry = 3;
        s.Settings.RetryDelay = 4;
        s.Connect();
        QTRY_COMPARE(s.ConnState(), csIdle);
        QCOMPARE(server.ConnectionCount(), 3);
        const QString host = QStringLiteral("127.0.0.1:") + server.PortText();
        QStringList expected;
        // Builds error, wait, error, wait, error: each failed attempt is reported, and a wait line
        // follows each one except the last.
        for (int i = 0; i < 3; ++i) {
            expected << QStringLiteral("error:无法登录到 %1:0").arg(host);
            if (i < 2)
                expected << QStringLiteral("info:正在等待重试...");
        }
        // Then the final failure and a single "disconnected" info line.
        expected << QStringLiteral("error:所有登录尝试均已失败。:0") << QStringLiteral("info:已断开。");
        QStringList seen;
        // Keeps only the error lines and the two info lines of interest, so other log chatter does
        // not disturb the comparison.
        for (const QString &l : log.Lines)
            if (l.startsWith(QLatin1String("error:")) || l == QStringLiteral("info:正在等待重试...") ||
                l == QStringLiteral("info:已断开。"))
                seen << l;
        QCOMPARE(seen, expected);
        QCOMPARE(log.Count(QStringLiteral("disconnected")), 1);
        // Each refused PASS is logged as an error reply once per attempt.
        QCOMPARE(log.Count(QStringLiteral("ERR:530 wrong password")), 3);
        QVERIFY(!log.Lines.contains(QStringLiteral("cmd:PASS p")));
        // The password is masked in the log on all three attempts.
        QCOMPARE(log.Count(QStringLiteral("cmd:PASS ********")), 3);
    }

    // NumRetry 0 tries until the user gives up; Disconnect during the wait ends it at once.
    void retriesUntilStopped()
    {
        TFakeFtpServer server;
        ScriptLogIn(server, {{"PASS", "530 wrong password\r\n"}});
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        AimAt(s, server);
        // NumRetry 0 sets no limit on attempts.
        s.Settings.NumRetry = 0;
        s.Settings.RetryDelay = 1;
        s.Connect();
        // Five or more connections show the session kept retrying past any small count.
        QTRY_VERIFY(server.ConnectionCount() >= 5);
        // Waits for a retry wait, so that Disconnect lands during it.
        QTRY_COMPARE(s.ConnState(), csWaitingRetry);
        // With no limit, the final failure is never reported while retrying goes on.
        QVERIFY(!log.Lines.contains(QStringLiteral("error:所有登录尝试均已失败。:0")));
        s.Disconnect();
        // Disconnect acts at once: the state is idle without waiting.
        QCOMPARE(s.ConnState(), csIdle);
        const int connections = server.ConnectionCount();
        QTest::qWait(100);
        // No new connection arrives in the next 100 ms, so the pending retry was cancelled.
        QCOMPARE(server.ConnectionCount(), connections);
        QCOMPARE(log.Count(QStringLiteral("info:已断开。")), 1);
    }

    void disconnectWhileWaitingForRetry()
    {
        TFakeFtpServer server;
        // USER is refused, so each attempt fails at its first command.
        ScriptLogIn(server, {{"USER", "530 go away\r\n"}});
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        AimAt(s, server);
        s.Settings.NumRetry = 2;
        // The delay is long enough that the session stays in csWaitingRetry for the rest of the
        // test.
        s.Settings.RetryDelay = 100000;
        s.Connect();
        QTRY_COMPARE(s.ConnState(), csWaitingRetry);
        log.Lines.clear();
        s.Disconnect();
        // During a retry wait, Disconnect produces exactly these two lines, at once and with no
        // error.
        QCOMPARE(log.Lines, (QStringList{QStringLiteral("info:已断开。"), QStringLiteral("disconnected")}));
        QCOMPARE(s.ConnState(), csIdle);
        QTest::qWait(50);
        QCOMPARE(server.ConnectionCount(), 1);
        // Disconnect also resets the attempt count.
        QCOMPARE(s.Attempts(), 0);
    }

    // The REST 100 test: an accepted marker is taken back with REST 0 (a server may keep it for
    // the next transfer); a refusal is no failure, but is logged as an error reply.
    void resumeTest_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("support");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<Bytes>("sent");
        // On acceptance, the session takes the marker back with REST 0 before PWD. On refusal it
        // goes straight to PWD.
        const Bytes taken{"REST 100", "REST 0", "PWD", "TYPE A"}, refused{"REST 100", "PWD", "TYPE A"};
        // 350 gives ResumeSupport 1. Both refusal codes give 0. The logged column tells a normal
        // reply ("resp:") from an error reply ("ERR:").
        QTest::newRow("350") << QByteArray("350 restart at 100\r\n") << 1 << QStringLiteral("resp:350 restart at 100") << taken;
        QTest::newRow("500") << QByteArray("500 unknown command\r\n") << 0 << QStringLiteral("ERR:500 unknown command") << refused;
        QTest::newRow("502") << QByteArray("502 not here\r\n") << 0 << QStringLiteral("ERR:502 not here") << refused;
    }

    void resumeTest()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, support);
        QFETCH(QString, logged);
        TFakeFtpServer server;
        ScriptLogIn(server, {{"REST", reply}});
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        AimAt(s, server);
        // -1 means the resume support has not been probed yet, before any connection.
        QCOMPARE(s.ResumeSupport(), -1);
        s.Connect();
        QTRY_VERIFY(server.Commands().contains("CWD /home/u"));
        QFETCH(Bytes, sent);
        // Compares the commands from the first REST onward with the row's sequence.
        QCOMPARE(CommandsFrom(server, "REST").mid(0, sent.size()), sent);
        QCOMPARE(s.ResumeSupport(), support);
        QCOMPARE(s.ResumeSupported(), support == 1);
        QVERIFY(log.Lines.contains(logged));
        // No restart position is left behind by the probe, whatever the server answered.
        QCOMPARE(s.Engine()->ResumePos, qint64(0));
        // The home folder comes from the log-in's PWD, and the session is logged in whether or not
        // REST was refused.
        QCOMPARE(s.HomeDir(), QByteArray("/home/u"));
        QVERIFY(s.LoggedIn());
    }

    void passwordNeeded_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("given") << QStringLiteral("typed");
        QTest::newRow("none") << QString();
    }

    void passwordNeeded()
    {
        QFETCH(QString, answer);
        TFakeFtpServer server;
        ScriptLogIn(server);
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        AimAt(s, server);
        // With no password stored, the session must ask for one through OnPasswordNeeded.
        s.Settings.Password.clear();
        QString askedFor;
        // The callback gets the user name and fills the password through its reference argument.
        s.OnPasswordNeeded = [&](TFtpMainThread *, const QString &user, QString &password) {
            askedFor = user;
            password = answer;
        };
        s.Connect();
        QTRY_VERIFY(s.LoggedIn() || s.ConnState() == csIdle);
        QCOMPARE(askedFor, QStringLiteral("u"));
        // An empty answer ends the attempt after USER with the "password needed" error (code 0).
        // PASS is never sent.
        if (answer.isEmpty()) {
            QVERIFY(!s.LoggedIn());
            QVERIFY(log.Lines.contains(QStringLiteral("error:需要密码。:0")));
            QCOMPARE(log.Lines.last(), QStringLiteral("disconnected"));
            QCOMPARE(server.Commands(), Bytes{"USER u"});
        } else {
            QCOMPARE(server.Commands().mid(0, 2), (Bytes{"USER u", "PASS typed"}));
            // A typed password is sent as typed and kept in Settings.Password.
            QCOMPARE(s.Settings.Password, answer);
        }
    }

    void connectRefused()
    {
        // Listens on a free local port and then destroys the probe when the block ends, so nothing
        // listens there and the connection is refused.
        quint16 port;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        s.Settings.Host = QStringLiteral("127.0.0.1");
        s.Settings.Port = QString::number(port);
        s.Connect();
        QTRY_COMPARE(s.ConnState(), csIdle);
        const QStringList errors = log.Of(QStringLiteral("error:"));
        // Exactly two errors. The code after the port varies, so only the prefixes are checked.
        QCOMPARE(errors.size(), 2);
        QVERIFY(errors[0].startsWith(QStringLiteral("无法连接到 127.0.0.1:%1:").arg(port)));
        QVERIFY(errors[1].startsWith(QStringLiteral("所有登录尝试均已失败。")));
        QVERIFY(!s.LoggedIn());
    }

    void emptyHostDoesNothing()
    {
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        // No Host is set, so Connect does nothing: it logs nothing, stays idle and counts no
        // connected time.
        s.Connect();
        QCOMPARE(s.ConnState(), csIdle);
        QVERIFY(log.Lines.isEmpty());
        QCOMPARE(s.ConnectedSeconds(), 0);
    }

    // The window closes during a request: the connection goes, the late end of the request
    // is dropped, and nothing is reported.
    void closeConnectionWhileWaiting()
    {
        TFakeFtpServer server;
        // An empty reply leaves PASS unanswered, so a request is still pending when the connection
        // is closed.
        ScriptLogIn(server, {{"PASS", QByteArray()}});
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        AimAt(s, server);
        s.Connect();
        QTRY_VERIFY(server.Commands().contains("PASS p"));
        log.Lines.clear();
        // Closes at once: the engine is no longer connected when the call returns.
        s.CloseConnection();
        QVERIFY(!s.Engine()->IsConnected());
        QTest::qWait(50);
        // Nothing reported in the next 50 ms: the late end of the pending request is dropped, and
        // the session is not left busy.
        QVERIFY(log.Lines.isEmpty());
        QVERIFY(!s.Busy());
    }

    void unknownSchemeEndsTheAttempt()
    {
        TFakeFtpServer server;
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        AimAt(s, server);
        // 11 is beyond every scheme used in proxySchemes. Connect fails within the call itself:
        // the state is already idle, and a connect error with code 0 is followed by
        // "disconnected".
        s.Settings.ProxyType = 11;
        s.Connect();
        QCOMPARE(s.ConnState(), csIdle);
        QVERIFY(log.Lines.contains(QStringLiteral("error:无法连接到 127.0.0.1:%1:0").arg(server.Port())));
        QCOMPARE(log.Lines.last(), QStringLiteral("disconnected"));
    }

    // A server that closes the connection at any step: the session never crashes, never
    // believes it is connected, and always tells the window.
    void serverDropsAtEveryStep_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<bool>("afterLogIn");
        // An empty verb means the greeting itself is dropped. afterLogIn marks the steps that come
        // after PASS.
        QTest::newRow("greeting") << QByteArray() << false;
        QTest::newRow("USER") << QByteArray("USER") << false;
        QTest::newRow("PASS") << QByteArray("PASS") << false;
        QTest::newRow("REST") << QByteArray("REST") << true;
        QTest::newRow("PWD") << QByteArray("PWD") << true;
        QTest::newRow("TYPE") << QByteArray("TYPE") << true;
        QTest::newRow("CWD") << QByteArray("CWD") << true;
    }

    void serverDropsAtEveryStep()
    {
        QFETCH(QByteArray, verb);
        QFETCH(bool, afterLogIn);
        TFakeFtpServer server;
        if (verb.isEmpty()) {
            ScriptLogIn(server);
            // An empty greeting flagged true: the server closes the connection instead of
            // greeting.
            server.SetGreeting(QByteArray(), true);
        } else {
            // The reply for this verb is empty and flagged true, so the server closes at that
            // command.
            ScriptLogIn(server, {{verb, TFakeReply(QByteArray(), true)}});
        }
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        AimAt(s, server);
        s.Connect();
        QTRY_VERIFY(log.Lines.contains(QStringLiteral("disconnected")));
        QVERIFY(!s.LoggedIn());
        // A drop after log-in is reported as the server closing the connection (code 1). A drop
        // during log-in counts as a failed attempt, ending idle with the all-attempts-failed
        // error.
        if (afterLogIn) {
            QVERIFY(log.Lines.contains(QStringLiteral("error:服务器断开了连接...:1")));
        } else {
            QCOMPARE(s.ConnState(), csIdle);
            QVERIFY(!log.Of(QStringLiteral("error:所有登录尝试均已失败。")).isEmpty());
        }
        // And it can connect again afterwards.
        TFakeFtpServer good;
        ScriptLogIn(good);
        AimAt(s, good);
        s.Connect();
        QTRY_VERIFY(s.LoggedIn());
    }

    // Nonsense in place of a reply ends in the inactivity time-out, not in a hang.
    void nonsenseReplyTimesOut()
    {
        TFakeFtpServer server;
        // A line with no reply code answers USER.
        ScriptLogIn(server, {{"USER", "what is this\r\n"}});
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        AimAt(s, server);
        // Shortens the inactivity limit, so the unanswerable USER fails the attempt in 200 ms
        // instead of hanging.
        s.SetWaitTimeoutMs(200);
        s.Connect();
        QTRY_COMPARE(s.ConnState(), csIdle);
        QVERIFY(log.Lines.contains(QStringLiteral("error:无法登录到 127.0.0.1:%1:0").arg(server.Port())));
        QVERIFY(!s.LoggedIn());
    }

    // Keep-alive: NOOP after KeepAliveInterval idle ticks, the idle count reported before.
    void keepAliveNoop()
    {
        TFakeFtpServer server;
        ScriptLogIn(server, {{"NOOP", "200 still here\r\n"}});
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        AimAt(s, server);
        // With an interval of 6, idle counts 1 to 5 are reported. At the sixth tick NOOP is sent
        // and the count is reported as 0, so 6 never appears.
        s.Settings.KeepAliveInterval = 6;
        s.Settings.UseNoop = true;
        s.Connect();
        QTRY_VERIFY(server.Commands().count("NOOP") >= 2);
        // The first reset to zero. Requiring it at index 5 or later guarantees five entries before
        // it.
        const qsizetype zero = log.IdleTimes.indexOf(0);
        QVERIFY(zero >= 5);
        // The seven entries around the reset: the climb 1..5, the reset to 0, then counting again
        // from 1.
        QCOMPARE(log.IdleTimes.mid(zero - 5, 7), (QList<int>{1, 2, 3, 4, 5, 0, 1}));
        QVERIFY(!log.IdleTimes.contains(6));
    }

    void keepAliveRandom()
    {
        TFakeFtpServer server;
        // Accepts REST so the session logs in normally. UseNoop is not set, so keep-alive sends
        // other commands.
        ScriptLogIn(server, {{"REST", "350 ok\r\n"}});
        TFtpMainThread s(nullptr, 5);
        AimAt(s, server);
        s.Settings.KeepAliveInterval = 3;
        s.Connect();
        // Nine commands from LIST onward cover several keep-alive rounds at an interval of 3.
        QTRY_VERIFY(CommandsFrom(server, "LIST").size() >= 9);
        const Bytes after = CommandsFrom(server, "LIST").mid(1);
        // Every command after the first LIST must come from this set.
        const Bytes allowed{"PWD", "TYPE I", "TYPE A", "REST 0"};
        for (const QByteArray &c : after)
            QVERIFY2(allowed.contains(c), c.constData());
    }

    // The server closes a logged-in connection.
    void serverCloses()
    {
        TFakeFtpServer server;
        // NOOP gets 421 and the server then closes the connection.
        ScriptLogIn(server, {{"NOOP", TFakeReply("421 shutting down\r\n", true)}});
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        AimAt(s, server);
        qint64 now = 1000;
        // Injects the clock the session measures connected time with, in milliseconds, so elapsed
        // time can be set by hand.
        s.SetClock([&now] { return now; });
        s.Connect();
        QTRY_VERIFY(s.LoggedIn());
        now += 7500;
        // 7500 ms of connection is reported as 7 whole seconds.
        QCOMPARE(s.ConnectedSeconds(), 7);
        QTRY_VERIFY(server.Commands().contains("CWD /home/u"));
        // Waits until the queue is empty, so NOOP goes out as a request of its own.
        QTRY_VERIFY(s.QueuedCount() == 0 && !s.Busy());
        log.Lines.clear();
        s.SendCommand("NOOP");
        QTRY_VERIFY(log.Lines.contains(QStringLiteral("disconnected")));
        QVERIFY(!s.LoggedIn());
        QVERIFY(log.Lines.contains(QStringLiteral("error:服务器断开了连接...:1")));
        QVERIFY(log.Lines.contains(QStringLiteral("info:已断开。")));
        // The close is reported once: one error, one disconnect info line and one "disconnected".
        QCOMPARE(log.Count(QStringLiteral("disconnected")), 1);
        now += 60000;  // the time stopped with the connection
        // The counter stopped at the disconnect: 60000 more ms still gives 7.
        QCOMPARE(s.ConnectedSeconds(), 7);
        // Later operations are refused visibly instead of hanging the queue.
        log.Lines.clear();
        s.SendCommand("PWD");
        // A command after the disconnect ends in an error line instead of staying queued.
        QTRY_VERIFY(!log.Of(QStringLiteral("error:")).isEmpty());
    }

    // A command queued while a request runs waits for it and is sent afterwards.
    void queuedWhileBusyIsNotLost()
    {
        TFakeFtpServer server;
        // A two-line reply with 150 ms between the lines keeps NOOP running long enough to queue
        // SYST behind it.
        TFakeReply slow("200-working\r\n200 done\r\n");
        slow.LineDelayMs = 150;
        ScriptLogIn(server, {{"NOOP", slow}, {"SYST", "215 UNIX\r\n"}});
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        AimAt(s, server);
        s.Connect();
        QTRY_VERIFY(server.Commands().contains("CWD /home/u"));
        QTRY_VERIFY(s.QueuedCount() == 0 && !s.Busy());
        s.SendCommand("NOOP");
        QTRY_VERIFY(server.Commands().contains("NOOP"));
        // Still waiting for the final NOOP line when SYST is queued.
        QVERIFY(s.Busy());
        s.SendCommand("SYST");
        QTRY_VERIFY(server.Commands().contains("SYST"));
        // NOOP and then SYST, with nothing sent in between.
        QCOMPARE(CommandsFrom(server, "NOOP"), (Bytes{"NOOP", "SYST"}));
        // SYST goes out only after the final line of the NOOP reply.
        QVERIFY(log.Lines.indexOf(QStringLiteral("resp:200 done")) < log.Lines.indexOf(QStringLiteral("cmd:SYST")));
        QTRY_VERIFY(log.Lines.contains(QStringLiteral("resp:215 UNIX")));
    }

    // A request with no sign of life for the whole limit ends as "426 超时" (1426).
    void silentServerTimesOut()
    {
        TFakeFtpServer server;
        // MKD is never answered.
        ScriptLogIn(server, {{"MKD", QByteArray()}});
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        AimAt(s, server);
        s.Connect();
        QTRY_VERIFY(server.Commands().contains("CWD /home/u"));
        QTRY_VERIFY(s.QueuedCount() == 0 && !s.Busy());
        // The short limit is set only after log-in, so the log-in itself runs under the normal
        // limit.
        s.SetWaitTimeoutMs(150);
        s.MakeDir("new", true);
        QTRY_VERIFY(log.Lines.contains(QStringLiteral("error:426 超时:31426")));
        QVERIFY(!s.Busy());
        // The time-out clears the busy state and also ends the log-in.
        QVERIFY(!s.LoggedIn());
    }

    void commandLogging()
    {
        TFakeFtpServer server;
        ScriptLogIn(server);
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        AimAt(s, server);
        // An option to be added to LIST commands.
        s.Settings.ListExtraCmd = "-la";
        s.Connect();
        QTRY_VERIFY(server.Commands().contains("CWD /home/u"));
        QTRY_VERIFY(s.QueuedCount() == 0 && !s.Busy());
        QVERIFY(log.Lines.contains(QStringLiteral("cmd:PASS ********")));
        QVERIFY(log.Lines.contains(QStringLiteral("cmd:USER u")));
        // The automatic listing after log-in carries the option, both on the wire and in the log.
        QVERIFY(server.Commands().contains("LIST -la"));
        QVERIFY(log.Lines.contains(QStringLiteral("cmd:LIST -la")));
        // The option goes before a path, and after a LIST without one.
        for (const auto &[sent, changed] : {std::pair<QByteArray, QByteArray>{"LIST /pub dir", "LIST -la /pub dir"},
                                            {"list", "list -la"},
                                            {"NLST", "NLST"}}) {
            QByteArray command = sent;
            // OnBeforeCommand rewrites the command in place. The option goes after the verb,
            // before any path; lower-case "list" is changed too, and NLST is left alone.
            s.Engine()->OnBeforeCommand(s.Engine(), command);
            QCOMPARE(command, changed);
        }
        // Typed by the user: sent as typed.
        s.SendCommand("LIST /tmp");
        QTRY_VERIFY(server.Commands().contains("LIST /tmp"));
        QVERIFY(log.Lines.contains(QStringLiteral("cmd:LIST /tmp")));
    }

    void stopDuringLogIn()
    {
        TFakeFtpServer server;
        // The first USER is never answered. The USER reply scripted next is the one used on the
        // second connection.
        ScriptLogIn(server, {{"USER", QByteArray()}});  // the first is never answered
        server.Script("USER", "331 pw\r\n");
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        AimAt(s, server);
        s.Connect();
        QTRY_VERIFY(server.Commands().contains("USER u"));
        // Stop ends the attempt at once with a single "disconnected".
        s.Stop();
        QCOMPARE(s.ConnState(), csIdle);
        QCOMPARE(log.Count(QStringLiteral("disconnected")), 1);
        // A new attempt at once is not confused by the end of the cancelled request.
        s.Connect();
        QTRY_VERIFY(s.LoggedIn());
        QVERIFY(log.Of(QStringLiteral("error:")).isEmpty());
        // The second log-in runs on a new connection and reports no error from the cancelled one.
        QCOMPARE(server.ConnectionCount(), 2);
    }

    // Stop while the host name is still being looked up: the attempt ends at once, and the
    // answer that arrives afterwards connects nowhere.
    void stopWhileResolving()
    {
        TFakeFtpServer server;
        ScriptLogIn(server);
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        AimAt(s, server);
        s.Settings.Host = QStringLiteral("slow.example");
        std::function<void(const QHostInfo &)> pending;
        // Replaces the name lookup with one that keeps its callback and never answers, so the
        // attempt stays in csConnecting.
        s.Engine()->Resolver = [&](const QString &, std::function<void(const QHostInfo &)> done) { pending = done; };
        s.Connect();
        QTRY_VERIFY(bool(pending));
        QCOMPARE(s.ConnState(), csConnecting);
        s.Stop();
        QCOMPARE(s.ConnState(), csIdle);
        QCOMPARE(log.Count(QStringLiteral("disconnected")), 1);
        QHostInfo late;
        late.setAddresses({QHostAddress::LocalHost});
        // Delivers a late answer pointing at the local host, after Stop.
        pending(late);
        QTest::qWait(100);
        // The late answer opens no connection and leaves the session idle with no error.
        QCOMPARE(server.ConnectionCount(), 0);
        QCOMPARE(s.ConnState(), csIdle);
        QVERIFY(log.Of(QStringLiteral("error:")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSessionLogin)
#include "tst_sessionlogin.moc"
