// Transfers checked by the server's digest: the scripted server for exact cases (an honest,
// a lying and a silent digest; downloads, uploads, resume, overwrite), ProFTPD's mod_digest
// end to end, and servers that tell no digest, to which nothing changes.
#include "queuefiles.h"
#include "tdigestcompare.h"
#include "trealserver.h"
#include "workerrun.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using Names = QList<QByteArray>;

namespace {
const QByteArray kData = "data";
const QByteArray kSha256 = "3a6eb0790f39ac87c94f3856b2dd2c5d110e6811602261a9a923d3bb23adc8b7";
const QByteArray kWrong = "76592b9de6d38238a52a3651867871e5c670e6320a8ef46a84b5590f8933f33e";
const QByteArray kHashFeatures = "211-Features:\r\n SIZE\r\n REST STREAM\r\n HASH SHA-1*;SHA-256;\r\n211 End\r\n";

QByteArray HashReply(const QByteArray &hex, qint64 size = 4)
{
    return "213-Computing\r\n213 SHA-256 0-" + QByteArray::number(size) + ' ' + hex + " /f.bin\r\n";
}

void ScriptServer(TFakeFtpServer &server, const QByteArray &features, const QList<QByteArray> &hashReplies)
{
    server.Script("USER", "331 pw\r\n");
    server.Script("PASS", "230 in\r\n");
    server.Script("FEAT", features);
    server.Script("TYPE", "200 ok\r\n");
    server.Script("REST", "350 ok\r\n");
    server.Script("OPTS HASH SHA-256", "200 SHA-256\r\n");
    for (const QByteArray &reply : hashReplies)
        server.Script("HASH", reply);
    server.Script("STOR", TFakeReply::Receive("150 go\r\n", "226 stored\r\n"));
    server.Script("QUIT", TFakeReply("221 bye\r\n", true));
}

// Files in `dir` other than `name`: what a failed attempt left behind.
QStringList Leftovers(const QTemporaryDir &dir, const QString &name)
{
    QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(name);
    return names;
}

bool IsDigestCommand(const QByteArray &command)
{
    return command.startsWith("HASH") || command.startsWith("OPTS HASH") || command.startsWith("XSHA") ||
           command.startsWith("XMD5") || command.startsWith("XCRC");
}
}  // namespace

class TstVerify : public QObject {
    Q_OBJECT

private slots:
    // Downloads against the scripted server's honest or lying HASH. A mismatch is tried once
    // more from the first byte; a second one fails with both digests named, and the target
    // is never the wrong file: a new one is gone, an old one keeps its bytes, a resumed one
    // is cut back to what it held.
    void downloads_data()
    {
        QTest::addColumn<QByteArray>("before");  // the local file before; "<none>": none
        QTest::addColumn<int>("replaceMode");
        QTest::addColumn<Names>("hashReplies");
        QTest::addColumn<qint32>("outcome");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<Names>("retrs");  // the RETR and REST commands in order
        const QByteArray right = HashReply(kSha256), wrong = HashReply(kWrong);
        QTest::newRow("new file, honest") << QByteArray("<none>") << 1 << Names{right} << qint32(woDownloaded) << kData
                                          << Names{"RETR /f.bin"};
        QTest::newRow("new file, lies once") << QByteArray("<none>") << 1 << Names{wrong, right} << qint32(woDownloaded)
                                             << kData << Names{"RETR /f.bin", "RETR /f.bin"};
        QTest::newRow("new file, lies twice") << QByteArray("<none>") << 1 << Names{wrong, wrong} << qint32(woFailed)
                                              << QByteArray("<missing>") << Names{"RETR /f.bin", "RETR /f.bin"};
        QTest::newRow("overwrite, lies twice") << QByteArray("old!") << 1 << Names{wrong, wrong} << qint32(woFailed)
                                               << QByteArray("old!") << Names{"RETR /f.bin", "RETR /f.bin"};
        QTest::newRow("overwrite, lies once") << QByteArray("old!") << 1 << Names{wrong, right} << qint32(woDownloaded)
                                              << kData << Names{"RETR /f.bin", "RETR /f.bin"};
        // The resumed file is read whole once for its digest; the retry starts from 0.
        QTest::newRow("resume, honest") << QByteArray("da") << 3 << Names{right} << qint32(woDownloaded) << kData
                                        << Names{"REST 2", "RETR /f.bin"};
        QTest::newRow("resume, lies twice") << QByteArray("da") << 3 << Names{wrong, wrong} << qint32(woFailed)
                                            << QByteArray("da") << Names{"REST 2", "RETR /f.bin", "RETR /f.bin"};
    }
    void downloads()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, replaceMode);
        QFETCH(Names, hashReplies);
        QFETCH(qint32, outcome);
        QFETCH(QByteArray, after);
        QFETCH(Names, retrs);
        QTemporaryDir dir;
        const QString local = dir.filePath(QStringLiteral("f.bin"));
        if (before != "<none>")
            QVERIFY(WriteFile(local, before));
        TFakeFtpServer server;
        ScriptServer(server, kHashFeatures, hashReplies);
        server.Script("SIZE", "213 4\r\n");
        const bool resumes = replaceMode == 3;
        // A resumed transfer gets the rest; a retry from the start gets everything.
        server.Script("RETR", TFakeReply::Send("150 go\r\n", resumes ? kData.mid(before.size()) : kData, "226 ok\r\n"));
        server.Script("RETR", TFakeReply::Send("150 go\r\n", kData, "226 ok\r\n"));
        TWorkerRun run;
        run.AimAt(server);
        QStringList notices;
        QObject::connect(run.Worker.get(), &TThreadItem::Notice, &run.Context,
                         [&](qint32, const QString &text) { notices << text; }, Qt::QueuedConnection);
        TThreadItem &w = *run.Worker;
        w.LocalFile = local;
        w.RemoteFile = "/f.bin";
        w.Binary = true;
        w.ReplaceMode = quint8(replaceMode);
        w.StartDownload();
        QVERIFY(run.Wait());
        QCOMPARE(run.Report.Outcome, outcome);
        QCOMPARE(ReadFile(local), after);
        QCOMPARE(Leftovers(dir, QStringLiteral("f.bin")), QStringList());
        Names transfers;
        for (const QByteArray &c : server.Commands())
            if (c.startsWith("RETR") || c.startsWith("REST"))
                transfers << c;
        QCOMPARE(transfers, retrs);
        const Names sent = server.Commands();
        // OPTS HASH once, before the first transfer; HASH after every one.
        QCOMPARE(sent.count("OPTS HASH SHA-256"), 1);
        QVERIFY(sent.indexOf("OPTS HASH SHA-256") < sent.indexOf("RETR /f.bin"));
        QCOMPARE(sent.count("HASH /f.bin"), hashReplies.size());
        QCOMPARE(notices.size(), hashReplies.size() - 1);
        if (outcome == woDownloaded) {
            QCOMPARE(run.Report.Verified, QStringLiteral("SHA-256"));
            QVERIFY(!run.Report.Mismatch);
        } else {
            QVERIFY(run.Report.Mismatch);
            QVERIFY(run.Report.Permanent);
            QCOMPARE(run.Report.Failure, TItemFailure::Remote);
            QVERIFY(run.Report.Verified.isEmpty());
            for (const QByteArray &part : {QByteArray("SHA-256"), kSha256, kWrong})
                QVERIFY2(run.Report.LastError.contains(QString::fromLatin1(part)), qPrintable(run.Report.LastError));
            QVERIFY(notices.front().contains(QString::fromLatin1(kWrong)));
        }
    }

    // An upload is digested as it is sent; a lying server gets the file once more from the
    // start (STOR, no REST), then the item fails.
    void uploads_data()
    {
        QTest::addColumn<Names>("hashReplies");
        QTest::addColumn<qint32>("outcome");
        const QByteArray right = HashReply(kSha256), wrong = HashReply(kWrong);
        QTest::newRow("honest") << Names{right} << qint32(woUploaded);
        QTest::newRow("lies once") << Names{wrong, right} << qint32(woUploaded);
        QTest::newRow("lies twice") << Names{wrong, wrong} << qint32(woFailed);
    }
    void uploads()
    {
        QFETCH(Names, hashReplies);
        QFETCH(qint32, outcome);
        QTemporaryDir dir;
        const QString local = dir.filePath(QStringLiteral("f.bin"));
        QVERIFY(WriteFile(local, kData));
        TFakeFtpServer server;
        ScriptServer(server, kHashFeatures, hashReplies);
        server.Script("SIZE", "550 no such file\r\n");  // before the upload; after it, the size
        server.Script("SIZE", "213 4\r\n");
        TWorkerRun run;
        run.AimAt(server);
        TThreadItem &w = *run.Worker;
        w.LocalFile = local;
        w.RemoteFile = "/f.bin";
        w.Binary = true;
        w.ReplaceMode = 3;
        w.MoveSource = true;
        w.StartUpload();
        QVERIFY(run.Wait());
        QCOMPARE(run.Report.Outcome, outcome);
        const Names sent = server.Commands();
        QCOMPARE(sent.count("STOR /f.bin"), hashReplies.size());
        QVERIFY(!sent.contains("REST 4"));
        QCOMPARE(server.Uploaded(), kData);
        QCOMPARE(run.Report.Verified, outcome == woUploaded ? QStringLiteral("SHA-256") : QString());
        QCOMPARE(run.Report.Mismatch, outcome != woUploaded);
        // The source of a move stays for the manager to remove, and only after a success.
        QVERIFY(QFile::exists(local));
    }

    // Which command asks, and nothing is asked where nothing is told or verification is off;
    // a digest the server will not tell for this file leaves the transfer unchecked, not failed.
    void whatIsAsked_data()
    {
        QTest::addColumn<QByteArray>("features");
        QTest::addColumn<bool>("verify");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<Names>("asked");
        QTest::addColumn<QString>("verified");
        const QByteArray x = "211-Features:\r\n SIZE\r\n XCRC\r\n XSHA1\r\n211 End\r\n";
        QTest::newRow("x-commands: the strongest") << x << true << true << Names{"XSHA1 /f.bin"} << QStringLiteral("SHA-1");
        QTest::newRow("hash, current algorithm")
            << QByteArray("211-Features:\r\n SIZE\r\n HASH SHA-256*;MD5\r\n211 End\r\n") << true << true
            << Names{"HASH /f.bin"} << QStringLiteral("SHA-256");
        QTest::newRow("no digest announced") << QByteArray("211-Features:\r\n SIZE\r\n211 End\r\n") << true << true
                                             << Names{} << QString();
        QTest::newRow("verification off") << x << false << true << Names{} << QString();
        QTest::newRow("ASCII transfer") << x << true << false << Names{} << QString();
        QTest::newRow("digest refused") << QByteArray("211-Features:\r\n SIZE\r\n XMD5\r\n211 End\r\n") << true << true
                                        << Names{"XMD5 /f.bin"} << QString();
    }
    void whatIsAsked()
    {
        QFETCH(QByteArray, features);
        QFETCH(bool, verify);
        QFETCH(bool, binary);
        QFETCH(Names, asked);
        QFETCH(QString, verified);
        QTemporaryDir dir;
        TFakeFtpServer server;
        ScriptServer(server, features, {});
        server.Script("SIZE", "213 4\r\n");
        server.Script("XSHA1", "250 A17C9AAA61E80A1BF71D0D850AF4E5BAA9800BBD\r\n");
        server.Script("HASH", HashReply(kSha256));
        server.Script("XMD5", "504 file too large\r\n");
        server.Script("RETR", TFakeReply::Send("150 go\r\n", kData, "226 ok\r\n"));
        TWorkerRun run;
        run.AimAt(server);
        TThreadItem &w = *run.Worker;
        w.LocalFile = dir.filePath(QStringLiteral("f.bin"));
        w.RemoteFile = "/f.bin";
        w.Binary = binary;
        w.Verify = verify;
        w.ReplaceMode = 1;
        w.StartDownload();
        QVERIFY(run.Wait());
        QCOMPARE(run.Report.Outcome, qint32(woDownloaded));
        Names digests;
        for (const QByteArray &c : server.Commands())
            if (IsDigestCommand(c))
                digests << c;
        QCOMPARE(digests, asked);
        QCOMPARE(run.Report.Verified, verified);
        QCOMPARE(ReadFile(w.LocalFile), kData);
    }

    // Large files. The server reads the whole file before it answers, silently: the wait for
    // its digest grows with the file. From 64 MiB on the digest is asked on a connection of
    // its own before the transfer starts, so the server reads the file meanwhile; not where
    // the connection limit leaves no room for one more.
    void largeFiles_data()
    {
        QTest::addColumn<int>("mebibytes");
        QTest::addColumn<int>("replyDelayMs");
        QTest::addColumn<int>("maxConnections");  // with a pool; -1 no pool
        QTest::addColumn<bool>("lieOnce");
        QTest::addColumn<Names>("order");  // RETR and HASH in the order the server saw them
        QTest::newRow("slow digest, asked after") << 32 << 1500 << -1 << false << Names{"RETR /f.bin", "HASH /f.bin"};
        QTest::newRow("asked beside") << 64 << 0 << -1 << false << Names{"HASH /f.bin", "RETR /f.bin"};
        QTest::newRow("beside, slow digest") << 64 << 1500 << 0 << false << Names{"HASH /f.bin", "RETR /f.bin"};
        QTest::newRow("beside, lies once") << 64 << 0 << -1 << true
                                           << Names{"HASH /f.bin", "RETR /f.bin", "HASH /f.bin", "RETR /f.bin"};
        QTest::newRow("no room beside") << 64 << 0 << 1 << false << Names{"RETR /f.bin", "HASH /f.bin"};
    }
    void largeFiles()
    {
        QFETCH(int, mebibytes);
        QFETCH(int, replyDelayMs);
        QFETCH(int, maxConnections);
        QFETCH(bool, lieOnce);
        QFETCH(Names, order);
        const QByteArray payload = Bytes(1 << 20, 11).repeated(mebibytes);
        const QByteArray hex = QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex();
        const auto reply = [&](const QByteArray &digest) {
            TFakeReply r("213-Computing\r\n213 SHA-256 0-" + QByteArray::number(payload.size()) + ' ' + digest +
                         " /f.bin\r\n");
            r.LineDelayMs = replyDelayMs;
            return r;
        };
        TFakeFtpServer server;
        ScriptServer(server, kHashFeatures, {});
        if (lieOnce)
            server.Script("HASH", reply(kWrong));
        server.Script("HASH", reply(hex));
        server.Script("SIZE", "213 " + QByteArray::number(payload.size()) + "\r\n");
        server.Script("RETR", TFakeReply::Send("150 go\r\n", payload, "226 ok\r\n"));
        QTemporaryDir dir;
        TWorkerRun run;
        run.AimAt(server);
        TThreadItem &w = *run.Worker;
        if (maxConnections >= 0) {
            w.Pool = std::make_shared<TConnectionPool>();
            w.MaxConnections = maxConnections;
        }
        w.TimeOutMs = 1000;
        w.LocalFile = dir.filePath(QStringLiteral("f.bin"));
        w.RemoteFile = "/f.bin";
        w.Binary = true;
        w.ReplaceMode = 1;
        w.StartDownload();
        QVERIFY(run.Wait(30000));
        QCOMPARE(run.Report.Outcome, qint32(woDownloaded));
        QCOMPARE(run.Report.Verified, QStringLiteral("SHA-256"));
        QVERIFY(ReadFile(w.LocalFile) == payload);
        Names seen;
        for (const QByteArray &c : server.Commands())
            if (c.startsWith("RETR") || c.startsWith("HASH"))
                seen << c;
        QCOMPARE(seen, order);
        // The connection beside is closed with the item; the worker's own stays for the next.
        if (w.Pool)
            QCOMPARE(w.Pool->Live(w.Connection), 1);
    }

    // ProFTPD with mod_digest end to end: an upload, a download, a resumed download and an
    // overwrite are all confirmed by SHA-256 (after OPTS HASH, since SHA-1 is its default).
    // A large download's digest comes from the connection beside the transfer, never from
    // the worker's own.
    void proftpdDigest()
    {
        TRealServer server(TServerKind::ProFtpdDigest);
        if (!server.IsRunning())
            QSKIP(qPrintable(server.ErrorText()));
        QTemporaryDir dir;
        const QByteArray content = Bytes(3 * 1024 * 1024 + 17, 37);
        const QString source = dir.filePath(QStringLiteral("up.bin"));
        QVERIFY(WriteFile(source, content));
        const QByteArray remote = QFile::encodeName(server.Remote(QStringLiteral("/f.bin")));
        const QString local = dir.filePath(QStringLiteral("down.bin"));
        const QByteArray large = Bytes(1 << 20, 5).repeated(64);
        QVERIFY(WriteFile(server.Home() + QStringLiteral("/large.bin"), large));
        struct TStep {
            const char *Name;
            bool Upload;
            int ReplaceMode;
            QByteArray LocalBefore;  // downloads: the local file before; empty: none
            bool Large = false;
        };
        const TStep steps[] = {
            {"upload", true, 1, {}},
            {"download", false, 1, {}},
            {"resume", false, 3, content.left(1000000)},
            {"overwrite", false, 1, QByteArray("other")},
            {"large", false, 1, {}, true},
        };
        for (const TStep &step : steps) {
            if (!step.Upload) {
                QFile::remove(local);
                if (!step.LocalBefore.isEmpty())
                    QVERIFY(WriteFile(local, step.LocalBefore));
            }
            TWorkerRun run;
            TThreadItem &w = *run.Worker;
            w.Connection.Host = QStringLiteral("127.0.0.1");
            w.Connection.Port = QString::number(server.Port());
            w.Connection.UserName = QStringLiteral("tester");
            w.Connection.Password = QStringLiteral("secret");
            w.Connection.Passive = true;
            w.Trace = true;
            Names commands;
            QObject::connect(&w, &TThreadItem::Traced, &run.Context,
                             [&](bool command, const QString &text) { if (command) commands << text.toUtf8(); },
                             Qt::QueuedConnection);
            const QByteArray file = step.Large ? QFile::encodeName(server.Remote(QStringLiteral("/large.bin"))) : remote;
            w.LocalFile = step.Upload ? source : local;
            w.RemoteFile = file;
            w.Binary = true;
            w.ReplaceMode = quint8(step.ReplaceMode);
            if (step.Upload)
                w.StartUpload();
            else
                w.StartDownload();
            QVERIFY2(run.Wait(30000), step.Name);
            QVERIFY2(run.Report.Outcome == (step.Upload ? woUploaded : woDownloaded), qPrintable(run.Report.LastError));
            QCOMPARE(run.Report.Verified, QStringLiteral("SHA-256"));
            QVERIFY2(commands.contains("OPTS HASH SHA-256"), step.Name);
            QVERIFY2(commands.contains("HASH " + file) != step.Large, step.Name);
            if (QByteArray(step.Name) == "resume")
                QVERIFY(commands.contains("REST 1000000"));
            QVERIFY(ReadFile(step.Upload ? server.Home() + QStringLiteral("/f.bin") : local) == (step.Large ? large : content));
        }
    }

    // The synchronisation's comparison by content: the server's digest and the local one per
    // pair, on a thread and connection of its own; a file the server cannot tell gives none.
    void digestCompare()
    {
        TRealServer server(TServerKind::ProFtpdDigest);
        if (!server.IsRunning())
            QSKIP(qPrintable(server.ErrorText()));
        QTemporaryDir dir;
        const QByteArray content = Bytes(300000, 8);
        QByteArray changed = content;
        changed[1000] = char(changed[1000] + 1);
        QVERIFY(WriteFile(server.Home() + QStringLiteral("/same.bin"), content));
        QVERIFY(WriteFile(server.Home() + QStringLiteral("/changed.bin"), content));
        QVERIFY(WriteFile(dir.filePath(QStringLiteral("same.bin")), content));
        QVERIFY(WriteFile(dir.filePath(QStringLiteral("changed.bin")), changed));
        TDigestCompare compare;
        compare.Connection.Host = QStringLiteral("127.0.0.1");
        compare.Connection.Port = QString::number(server.Port());
        compare.Connection.UserName = QStringLiteral("tester");
        compare.Connection.Password = QStringLiteral("secret");
        compare.Connection.Passive = true;
        for (const char *name : {"same.bin", "changed.bin", "gone.bin"})
            compare.Pairs.append({QFile::encodeName(server.Remote(QStringLiteral("/") + QLatin1String(name))),
                                  dir.filePath(QLatin1String(name))});
        QSignalSpy done(&compare, &TDigestCompare::Done);
        compare.start();
        QVERIFY(done.wait(20000));
        const TDigestResults results = done.front().front().value<TDigestResults>();
        QCOMPARE(results.Algorithm, TDigestAlgorithm::Sha256);
        const QByteArray expected = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
        QCOMPARE(results.Remote, (Names{expected, expected, QByteArray()}));
        QCOMPARE(results.Local, (Names{expected, QCryptographicHash::hash(changed, QCryptographicHash::Sha256).toHex(),
                                       QByteArray()}));
    }

    // Servers without digests see the same commands with verification on as with it off.
    void serversWithoutDigests_data()
    {
        ServerRows();
    }
    void serversWithoutDigests()
    {
        QFETCH(int, server);
        TRealServer real{TServerKind(server)};
        if (!real.IsRunning())
            QSKIP(qPrintable(real.ErrorText()));
        QTemporaryDir dir;
        const QByteArray content = Bytes(200000, 5);
        QVERIFY(WriteFile(real.Home() + QStringLiteral("/g.bin"), content));
        QList<Names> sessions;
        for (const bool verify : {true, false}) {
            TWorkerRun run;
            TThreadItem &w = *run.Worker;
            w.Connection.Host = QStringLiteral("127.0.0.1");
            w.Connection.Port = QString::number(real.Port());
            const QStringList user = real.UserInfo().split(QLatin1Char(':'));
            w.Connection.UserName = user[0];
            w.Connection.Password = user[1];
            w.Connection.Passive = true;
            w.Trace = true;
            Names commands;
            QObject::connect(&w, &TThreadItem::Traced, &run.Context,
                             [&](bool command, const QString &text) { if (command) commands << text.toUtf8(); },
                             Qt::QueuedConnection);
            w.LocalFile = dir.filePath(QStringLiteral("g.bin"));
            w.RemoteFile = QFile::encodeName(real.Remote(QStringLiteral("/g.bin")));
            w.Binary = true;
            w.ReplaceMode = 1;
            w.Verify = verify;
            w.StartDownload();
            QVERIFY(run.Wait());
            QCOMPARE(run.Report.Outcome, qint32(woDownloaded));
            QVERIFY(run.Report.Verified.isEmpty());
            QCOMPARE(ReadFile(w.LocalFile), content);
            // The data port differs from run to run.
            commands.removeIf([](const QByteArray &c) { return c.startsWith("PASS") || c.startsWith("EPSV") || c.startsWith("PASV"); });
            sessions << commands;
        }
        QCOMPARE(sessions[0], sessions[1]);
    }
};

QTEST_GUILESS_MAIN(TstVerify)
#include "tst_verify.moc"
