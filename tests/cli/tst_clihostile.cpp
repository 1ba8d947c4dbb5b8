// Runs the built tarnel-cli against scripted servers that misbehave: short transfers, endless
// replies, failures half-way. Each case checks the exit code, the message and that nothing
// was lost or reported done.
#include "tfakeftpserver.h"
#include "ttempprofile.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

struct TRun {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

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
        TRun run;
        if (!p.waitForStarted(10000))
            return run;
        p.closeWriteChannel();
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return run;
        }
        run.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        run.Out = p.readAllStandardOutput();
        run.Err = p.readAllStandardError();
        return run;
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
        QCOMPARE(ReadFile(Local("f.bin")), payload);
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

    // A greeting that never ends, or a log-in reply that trickles in a line at a time: the
    // browsing session (ls) and the transfer worker (get) give up at the bound or the
    // time-out, with a line saying why.
    void endlessReplies_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("trickle");
        QTest::addColumn<QByteArray>("reason");
        for (const char *command : {"ls", "get"}) {
            QTest::addRow("%s, endless greeting", command) << S(command) << false << QByteArray("500 服务器应答超过 1000 行");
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
        QVERIFY2(clock.elapsed() < 2400, QByteArray::number(clock.elapsed()).constData());
        QCOMPARE(run.ExitCode, 3);
        QVERIFY2(run.Err.contains(reason), run.Err.constData());
        QVERIFY(!QFile::exists(Local("f.bin")));
    }
};

QTEST_GUILESS_MAIN(TestCliHostile)
#include "tst_clihostile.moc"
