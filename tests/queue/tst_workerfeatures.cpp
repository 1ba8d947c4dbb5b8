// Queue workers on servers that announce features: how the target is checked (SIZE, MLST,
// LIST), the folder search by MLSD, and a pooled connection that keeps what its server
// announced; against the scripted server.
#include "queuefiles.h"
#include "workerrun.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using Names = QList<QByteArray>;

namespace {
const QByteArray kFeatures = "211-Features:\r\n SIZE\r\n MLST type*;size*;modify*;\r\n211 End\r\n";

void ScriptServer(TFakeFtpServer &server, const QByteArray &mlst)
{
    server.Script("USER", "331 pw\r\n");
    server.Script("PASS", "230 in\r\n");
    server.Script("FEAT", kFeatures);
    server.Script("TYPE", "200 ok\r\n");
    server.Script("MLST", mlst);
    server.Script("SIZE", "213 4\r\n");
    server.Script("LIST", TFakeReply::Send("150 here\r\n", "lrwxrwxrwx 1 u g 1 Jan 01 2020 f.txt -> t\r\n", "226 ok\r\n"));
    server.Script("RETR", TFakeReply::Send("150 go\r\n", "data", "226 ok\r\n"));
    server.Script("STOR", TFakeReply::Receive("150 go\r\n", "226 stored\r\n"));
    server.Script("QUIT", TFakeReply("221 bye\r\n", true));
}

QByteArray Mlst(const char *facts) { return QByteArray("250-facts\r\n ") + facts + " /f.txt\r\n250 End\r\n"; }

void Aim(TWorkerRun &run, const TFakeFtpServer &server, const QString &local)
{
    run.AimAt(server);
    TThreadItem &w = *run.Worker;
    w.Connection.UserName = QStringLiteral("u");
    w.Connection.Password = QStringLiteral("p");
    w.LocalFile = local;
    w.RemoteFile = "/f.txt";
}
}  // namespace

class TstWorkerFeatures : public QObject {
    Q_OBJECT

private slots:
    void targetCheck_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<int>("replaceMode");
        QTest::addColumn<QByteArray>("mlst");
        QTest::addColumn<Names>("expected");  // after FEAT
        QTest::addColumn<qint32>("outcome");
        QTest::addColumn<qint64>("remoteSize");  // a download's; -2 for none reported
        const QByteArray file = Mlst("type=file;size=4;modify=20240102030405;");
        // One round trip in place of a listing, in ASCII mode too.
        QTest::newRow("ASCII download: MLST") << false << false << 1 << file
                                              << Names{"MLST /f.txt", "TYPE A", "PASV", "RETR /f.txt"}
                                              << qint32(woDownloaded) << qint64(4);
        // SIZE first: a link's MLST may give the link's own size.
        QTest::newRow("binary download: SIZE") << false << true << 1 << file
                                               << Names{"TYPE I", "SIZE /f.txt", "TYPE I", "PASV", "RETR /f.txt"}
                                               << qint32(woDownloaded) << qint64(4);
        // A link's facts say nothing of its target: the one-name LIST, then SIZE decide.
        QTest::newRow("MLST of a link") << false << false << 1 << Mlst("type=OS.unix=slink:t;size=1;")
                                        << Names{"MLST /f.txt", "PASV", "LIST /f.txt", "SIZE /f.txt", "TYPE A", "PASV",
                                                 "RETR /f.txt"}
                                        << qint32(woDownloaded) << qint64(4);
        QTest::newRow("upload, no such file") << true << false << 0 << QByteArray("550 not found\r\n")
                                              << Names{"MLST /f.txt", "TYPE A", "PASV", "STOR /f.txt"}
                                              << qint32(woUploaded) << qint64(-2);
        QTest::newRow("upload onto a file, skip") << true << false << 0 << file << Names{"MLST /f.txt", "TYPE A"}
                                                  << qint32(woSkipped) << qint64(-2);
    }
    void targetCheck()
    {
        QFETCH(bool, upload);
        QFETCH(bool, binary);
        QFETCH(int, replaceMode);
        QFETCH(QByteArray, mlst);
        QFETCH(Names, expected);
        QFETCH(qint32, outcome);
        QFETCH(qint64, remoteSize);
        QTemporaryDir dir;
        const QString local = dir.filePath(QStringLiteral("f.txt"));
        if (upload)
            QVERIFY(WriteFile(local, "text"));
        TFakeFtpServer server;
        ScriptServer(server, mlst);
        TWorkerRun run;
        Aim(run, server, local);
        run.Worker->Binary = binary;
        run.Worker->ReplaceMode = quint8(replaceMode);
        if (upload)
            run.Worker->StartUpload();
        else
            run.Worker->StartDownload();
        QVERIFY(run.Wait());
        QCOMPARE(run.Report.Outcome, outcome);
        const Names sent = server.Commands();
        QCOMPARE(sent.mid(sent.indexOf("FEAT") + 1, expected.size()), expected);
        QCOMPARE(run.RemoteSize, remoteSize);
        if (!upload)
            QCOMPARE(ReadFile(local), QByteArray("data"));
    }

    // Folders are listed by MLSD: names with blanks are whole, a link is sized, never entered,
    // and a folder met again under another name (its "unique" fact) is not searched twice.
    void searchByMlsd()
    {
        TFakeFtpServer server;
        ScriptServer(server, QByteArray());
        server.Script("CWD", "250 ok\r\n");
        server.Script("SIZE /r/link", "213 9\r\n");
        const QByteArray top = "type=cdir; .\r\ntype=dir;unique=U1; sub dir\r\ntype=file;size=7; a b.txt\r\n"
                               "type=OS.unix=slink:/x; link\r\n";
        server.Script("MLSD", TFakeReply::Send("150 here\r\n", top, "226 ok\r\n"));
        server.Script("MLSD", TFakeReply::Send("150 here\r\n", "type=file;size=2; in\r\ntype=dir;unique=U1; loop\r\n",
                                               "226 ok\r\n"));
        TWorkerRun run;
        Aim(run, server, QString());
        run.Worker->RemoteFile = "/r";
        run.Worker->StartSearch();
        QVERIFY(run.Wait());
        QCOMPARE(run.Report.Outcome, qint32(woSearched));
        QCOMPARE(run.Folders, (Names{"/r/", "/r/sub dir/"}));
        QCOMPARE(run.Files, (QList<QPair<QByteArray, qint64>>{{"/r/a b.txt", 7}, {"/r/link", 9}, {"/r/sub dir/in", 2}}));
        const Names sent = server.Commands();
        QCOMPARE(run.Skipped, Names{"/r/sub dir/loop"});
        QCOMPARE(sent.count("MLSD"), 2);
        QVERIFY(sent.contains("CWD /r/sub dir"));
        QVERIFY(!sent.contains("LIST") && !sent.contains("CWD /r/link"));
    }

    // A connection handed on through the pool keeps what its server announced: the next
    // worker checks by MLST at once, without asking FEAT again.
    void pooledConnectionKeepsFeatures()
    {
        QTemporaryDir dir;
        TFakeFtpServer server;
        ScriptServer(server, Mlst("type=file;size=4;"));
        auto pool = std::make_shared<TConnectionPool>();
        for (const char *name : {"first", "second"}) {
            TWorkerRun run;
            Aim(run, server, dir.filePath(QString::fromLatin1(name)));
            run.Worker->Pool = pool;
            run.Worker->StartDownload();
            QVERIFY(run.Wait());
            QCOMPARE(run.Report.Outcome, qint32(woDownloaded));
        }
        const Names sent = server.Commands();
        QCOMPARE(sent.count("FEAT"), 1);
        QCOMPARE(sent.count("MLST /f.txt"), 2);
        QCOMPARE(server.ConnectionCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TstWorkerFeatures)
#include "tst_workerfeatures.moc"
