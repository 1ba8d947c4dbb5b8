// End to end against pyftpdlib, on the main thread and on a worker thread, and the
// time-out on a worker thread.
#include "ftptest.h"
#include "tpyftpdserver.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QTest>

#include <memory>

namespace {
// Runs the whole session; returns the first step that went wrong, or an empty text.
QString Session(const TPyFtpdServer &server)
{
    // Each call builds a fresh engine, so the main-thread and worker-thread tests run the same
    // sequence from an unconnected start.
    TFtpCli engine;
    engine.Host = QStringLiteral("127.0.0.1");
    engine.Port = server.PortText();
    // The ten-second wait keeps a stalled server from hanging the test, and it fits inside the
    // 30000 ms that RunOnThread allows a worker-thread run.
    engine.SetWaitTimeoutMs(10000);
    engine.LoginUser = TPyFtpdServer::User();
    engine.LoginPassword = TPyFtpdServer::Password();
    // Failure text is the step name followed by the engine's last reply, for example "mkd: " plus
    // the server's answer, so a failed check shows the server's reason.
    auto fail = [&](const char *step) {
        return QString::fromUtf8(step) + QStringLiteral(": ") + QString::fromUtf8(engine.LastReply());
    };
    if (!engine.Connect())
        return fail("connect");
    // Right after log-in the working directory must be the server's home, reported as "/".
    if (!engine.Pwd() || engine.ReplyPath() != "/")
        return fail("pwd");
    // The name holds a space, so the reply path must carry it intact as exactly "/sub dir".
    engine.RemoteFile = "sub dir";
    if (!engine.Mkd() || engine.ReplyPath() != "/sub dir")
        return fail("mkd");
    engine.RemoteDir = "/sub dir";
    if (!engine.Cwd())
        return fail("cwd");
    if (!engine.Pwd() || engine.ReplyPath() != "/sub dir")
        return fail("pwd after cwd");
    // Returning to the root matters: the later commands name a.txt and b.txt relative to the
    // working directory, and Rmd of "sub dir" needs its parent.
    if (!engine.CDup())
        return fail("cdup");
    engine.RemoteFile = "a.txt";
    if (!engine.TypeBinary())
        return fail("type");
    // The size must be 5, the length of "hello" that each session test writes into a.txt before
    // calling Session.
    if (!engine.Size() || engine.RemoteSize() != 5)
        return fail("size");
    // Mode 600 clears the other-read bit, which is checked on the server's disk through Home()
    // rather than taken from the reply.
    engine.ChmodMode = "600";
    if (!engine.ChMod())
        return fail("chmod");
    if (QFileInfo(server.Home() + QStringLiteral("/a.txt")).permissions() & QFileDevice::ReadOther)
        return QStringLiteral("chmod had no effect");
    // Rename takes the old name from RemoteFile and the new one from LocalFile, so a.txt becomes
    // b.txt.
    engine.LocalFile = QStringLiteral("b.txt");
    if (!engine.Rename())
        return fail("rename");
    engine.RemoteFile = "b.txt";
    if (!engine.Dele())
        return fail("dele");
    // A second delete of the same name must be refused; if it succeeds, the first delete did not
    // take effect.
    if (engine.Dele())
        return QStringLiteral("second dele succeeded");
    engine.RemoteFile = "sub dir";
    if (!engine.Rmd())
        return fail("rmd");
    if (!engine.Noop())
        return fail("noop");
    if (!engine.TypeAscii() || !engine.Syst())
        return fail("type/syst");
    if (!engine.Quit() || engine.IsConnected())
        return fail("quit");
    // On disk, both the renamed file and the created folder must be gone.
    if (QFileInfo::exists(server.Home() + QStringLiteral("/b.txt")) ||
        QFileInfo::exists(server.Home() + QStringLiteral("/sub dir")))
        return QStringLiteral("server files left behind");
    return QString();
}

// Returns an empty array when the file cannot be opened, so a comparison with non-empty content
// fails.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Declared ahead because Transfers uses it before its definition below.
bool WriteFile(const QString &path, const QByteArray &bytes);

// Every transfer chain in one mode; returns the first step that went wrong, or empty.
// `dataCommand` must open every data connection (EPSV, PASV, EPRT or PORT).
QString Transfers(const TPyFtpdServer &server, const QString &localDir, bool passive, const QString &host = QStringLiteral("127.0.0.1"),
                  bool extended = false, const QByteArray &dataCommand = {})
{
    TFtpCli engine;
    engine.Host = host;
    engine.Port = server.PortText();
    engine.ExtendedPassive = extended;
    // dataCommands counts data verbs that start with the row's expected command, and any other of
    // the four verbs counts as wrong. With an empty dataCommand every verb matches, and the tally
    // is not checked at the end.
    int dataCommands = 0, wrongCommands = 0;
    engine.OnBeforeCommand = [&](TCustomFtpCli *, QByteArray &command) {
        for (const char *verb : {"EPSV", "PASV", "EPRT", "PORT"})
            if (command.startsWith(verb))
                ++(command.startsWith(dataCommand) ? dataCommands : wrongCommands);
    };
    engine.SetWaitTimeoutMs(10000);
    engine.LoginUser = TPyFtpdServer::User();
    engine.LoginPassword = TPyFtpdServer::Password();
    engine.Passive = passive;
    auto fail = [&](const char *step) {
        return QString::fromUtf8(step) + QStringLiteral(": ") + QString::fromUtf8(engine.LastReply());
    };
    // The content is 3 MiB plus 123 bytes. The byte at i is (i*7 + i/4096) & 0xFF: i=0 gives 0 and
    // i=4096 gives (28672+1)&0xFF = 1, so each 4 KiB block differs and a misplaced block fails the
    // comparison.
    QByteArray content(3 * 1024 * 1024 + 123, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char((i * 7 + i / 4096) & 0xFF);
    const QString up = localDir + QStringLiteral("/up.bin");
    const QString down = localDir + QStringLiteral("/down.bin");
    if (!WriteFile(up, content))
        return QStringLiteral("local file");
    // The test reads and writes r.bin directly in the server's home, both to check what arrived
    // and to set up the resume cases.
    const QString remote = server.Home() + QStringLiteral("/r.bin");
    if (!engine.Connect() || !engine.TypeBinary())
        return fail("connect");
    engine.RemoteFile = "r.bin";
    engine.LocalFile = up;
    if (!engine.Put() || ReadFile(remote) != content)
        return fail("put");
    // The local file starts with the first 1000 good bytes and then "junk". RestGet from 1000 must
    // replace everything past the offset, so only an exact match with content passes.
    engine.ResumePos = 1000;
    engine.LocalFile = down;
    if (!WriteFile(down, content.left(1000) + "junk") || !engine.RestGet() || ReadFile(down) != content)
        return fail("rest get");
    if (!engine.Get() || ReadFile(down) != content)
        return fail("get");
    // The server copy is cut back to 2000 bytes, so RestPut at 2000 sends only the remainder and
    // the joined file must equal content.
    if (!WriteFile(remote, content.left(2000)))
        return QStringLiteral("server file");
    engine.LocalFile = up;
    engine.ResumePos = 2000;
    if (!engine.RestPut() || ReadFile(remote) != content)
        return fail("rest put");
    // Append reads from a QBuffer through LocalStream; the remote file must be the full content
    // followed by exactly "appended".
    QBuffer tail;
    tail.setData("appended");
    tail.open(QIODevice::ReadOnly);
    engine.LocalStream = &tail;
    if (!engine.Append() || ReadFile(remote) != content + "appended")
        return fail("append");
    // The buffer is opened read-write so Dir and Ls can write into it. It is emptied and rewound
    // between the two, so the Ls check sees only its own output.
    QBuffer listing;
    listing.open(QIODevice::ReadWrite);
    engine.LocalStream = &listing;
    // An empty RemoteFile lists the current directory; the long listing must have a line ending in
    // " r.bin" and CRLF.
    engine.RemoteFile.clear();
    if (!engine.Dir() || !listing.data().contains(" r.bin\r\n"))
        return fail("dir");
    listing.setData(QByteArray());
    listing.seek(0);
    if (!engine.Ls() || !listing.data().contains("r.bin"))
        return fail("ls");
    // Clearing the stream makes Get use LocalFile again.
    engine.LocalStream = nullptr;
    engine.RemoteFile = "missing.bin";
    engine.LocalFile = down;
    if (engine.Get() || engine.ResultCode() != 550)
        return QStringLiteral("get of a missing file: ") + QString::number(engine.ResultCode());
    if (!engine.Quit())
        return fail("quit");
    // The chain makes eight data transfers (Put, RestGet, Get, RestPut, Append, Dir, Ls and the
    // failing Get), so each must open its data connection with the expected command and none may
    // use another.
    if (!dataCommand.isEmpty() && (dataCommands != 8 || wrongCommands != 0))
        return QStringLiteral("%1 %2 times, others %3 times").arg(QString::fromLatin1(dataCommand)).arg(dataCommands).arg(wrongCommands);
    return QString();
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs work on a new thread and blocks until it ends or 30000 ms pass; results come back through
// variables the callable captures by reference.
template <typename F>
void RunOnThread(F work)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->start();
    QVERIFY(thread->wait(30000));
}
}  // namespace

class TestFtpReal : public QObject {
    Q_OBJECT

private slots:
    void sessionOnMainThread()
    {
        TPyFtpdServer server;
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        QVERIFY(WriteFile(server.Home() + QStringLiteral("/a.txt"), "hello"));
        const QString failure = Session(server);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void sessionOnWorkerThread()
    {
        TPyFtpdServer server;
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        QVERIFY(WriteFile(server.Home() + QStringLiteral("/a.txt"), "hello"));
        // Starts non-empty, so a thread that never ran the session fails the check.
        QString failure = QStringLiteral("not run");
        RunOnThread([&] { failure = Session(server); });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void transfers_data()
    {
        QTest::addColumn<bool>("passive");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("extended");
        QTest::addColumn<QByteArray>("dataCommand");
        // The IPv6 rows expect EPSV for passive even with extended off, and EPRT with protocol 2
        // and address ::1 for active, since PASV and PORT carry only IPv4 addresses.
        const QString v4 = QStringLiteral("127.0.0.1"), v6 = QStringLiteral("::1");
        QTest::newRow("passive") << true << v4 << false << QByteArray("PASV");
        QTest::newRow("active") << false << v4 << false << QByteArray("PORT");
        QTest::newRow("extended passive") << true << v4 << true << QByteArray("EPSV");
        QTest::newRow("ipv6 passive") << true << v6 << false << QByteArray("EPSV");
        QTest::newRow("ipv6 active") << false << v6 << false << QByteArray("EPRT |2|::1|");
    }
    void transfers()
    {
        QFETCH(bool, passive);
        QFETCH(QString, address);
        QFETCH(bool, extended);
        QFETCH(QByteArray, dataCommand);
        // The server listens on the row's address, and Transfers connects to that same address.
        TPyFtpdOptions options;
        options.Address = address;
        TPyFtpdServer server(options);
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        QTemporaryDir local;
        const QString failure = Transfers(server, local.path(), passive, address, extended, dataCommand);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void transfersOnWorkerThread()
    {
        TPyFtpdServer server;
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        QTemporaryDir local;
        QString failure = QStringLiteral("not run");
        // Uses active mode on the default IPv4 address. No data command is given, so the per-verb
        // count is not checked.
        RunOnThread([&] { failure = Transfers(server, local.path(), false); });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void anonymousMayNotWrite()
    {
        TPyFtpdServer server;
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        TFtpCli engine;
        engine.Host = QStringLiteral("127.0.0.1");
        engine.Port = server.PortText();
        // Anonymous log-in succeeds, but MKD must be refused with 550 and leave nothing on disk.
        engine.LoginUser = "anonymous";
        engine.LoginPassword = "guest@";
        QVERIFY(engine.Connect());
        engine.RemoteFile = "d";
        QVERIFY(!engine.Mkd());
        QCOMPARE(engine.ResultCode(), 550);
        QVERIFY(!QFileInfo::exists(server.Home() + QStringLiteral("/d")));
    }

    void timeOutOnWorkerThread()
    {
        TFakeFtpServer server;
        // NOOP is scripted with an empty reply, so the Noop below waits for an answer that never
        // comes.
        server.Script("NOOP", QByteArray());
        // The defaults are the opposite of the expected outcomes, so a lambda that never ran fails
        // every check.
        bool opened = false, noop = true, connected = true;
        QByteArray errorText;
        int replyCode = 0;
        RunOnThread([&] {
            TFtpCli engine;
            // A thread from QThread::create runs the callable without an event loop of its own, so
            // the engine pumps its own messages.
            engine.OwnMessagePump = true;
            AimAt(engine, server, 300);
            opened = engine.Open();
            noop = engine.Noop();
            connected = engine.IsConnected();
            errorText = engine.ErrorText();
            replyCode = engine.ReplyCode();
        });
        // Open succeeds, the unanswered Noop fails, and the engine ends disconnected with the
        // error text and reply code compared below.
        QVERIFY(opened);
        QVERIFY(!noop);
        QVERIFY(!connected);
        QCOMPARE(errorText, Utf8("426 超时"));
        QCOMPARE(replyCode, 1426);
    }
};

QTEST_GUILESS_MAIN(TestFtpReal)
#include "tst_ftpreal.moc"
