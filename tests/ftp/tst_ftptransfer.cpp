// Transfers against the scripted server: both modes, either order of final reply and data
// close, resume at 64-bit offsets, local and server failures, and hostile data connections.
#include "ftptest.h"
#include "ttempprofile.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtTest/QTest>

namespace {
// The fixed seed 42 gives the same bytes for the same size within and across runs, which keeps
// failures repeatable.
QByteArray RandomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(42);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(gen.bounded(256));
    return bytes;
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Builds the PORT command expected for loopback. Port 5001 gives 5001/256 = 19 and 5001%256 = 137,
// so the result is "PORT 127,0,0,1,19,137".
QByteArray PortCommand(quint16 port)
{
    return "PORT 127,0,0,1," + QByteArray::number(port / 256) + ',' + QByteArray::number(port % 256);
}
}  // namespace

// Registered so TFakeReply can be a QTest data column in failures_data and
// failedTransferNamesItsCommand_data.
Q_DECLARE_METATYPE(TFakeReply)

class TestFtpTransfer : public QObject {
    Q_OBJECT

private:
    // Local files for each test go under this temporary profile through Local().
    TTempProfile m_profile;
    QString Local(const char *name) { return m_profile.FilePath(QString::fromUtf8(name)); }

private slots:
    // Six rows: passive and active, each with the final reply after the data close, before any
    // data, or in the middle of the data.
    void download_data()
    {
        QTest::addColumn<bool>("passive");
        QTest::addColumn<int>("order");
        for (bool passive : {true, false}) {
            const char *mode = passive ? "passive" : "active";
            QTest::addRow("%s, final after close", mode) << passive << int(TFakeReply::FinalAfterClose);
            QTest::addRow("%s, final before data", mode) << passive << int(TFakeReply::FinalBeforeData);
            QTest::addRow("%s, final during data", mode) << passive << int(TFakeReply::FinalDuringData);
        }
    }
    void download()
    {
        QFETCH(bool, passive);
        QFETCH(int, order);
        // The payload is 300 KiB plus 7 bytes, so it does not end on a KiB boundary.
        const QByteArray payload = RandomBytes(300 * 1024 + 7);
        TFakeFtpServer server;
        server.Script("RETR", TFakeReply::Send("150 sending\r\n", payload, "226 done\r\n",
                                               TFakeReply::FinalOrder(order)));
        TFtpCli engine;
        AimAt(engine, server);
        engine.Passive = passive;
        engine.RemoteFile = "file.bin";
        engine.LocalFile = Local("down.bin");
        TCompletions done;
        done.Attach(engine);
        QVERIFY(engine.Open());
        QVERIFY2(engine.Get(), engine.LastReply().constData());
        QCOMPARE(ReadAll(engine.LocalFile), payload);
        QCOMPARE(engine.BytesDone(), qint64(payload.size()));
        QCOMPARE(engine.ReplyCode(), 226);
        QVERIFY(engine.ElapsedSeconds() >= 0);
        // In active mode the expected PORT is built from the port the fake server saw. The
        // recorded commands must be exactly that data command followed by RETR.
        const QByteArray port = passive ? QByteArray("PASV") : PortCommand(server.ActivePort());
        QCOMPARE(server.Commands(), (QList<QByteArray>{port, "RETR file.bin"}));
        // Completions may arrive after Get returns, so the test waits for two; the last must be
        // the get kind with result 0.
        QTRY_COMPARE(done.Seen.size(), 2);
        QCOMPARE(done.Seen.last(), qMakePair(rkGet, 0));
    }

    void listingsToStream_data()
    {
        QTest::addColumn<bool>("names");
        QTest::addColumn<QByteArray>("remoteFile");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("LIST without argument") << false << QByteArray() << Utf8("LIST");
        QTest::newRow("NLST of a folder") << true << Utf8("/pub") << Utf8("NLST /pub");
    }
    void listingsToStream()
    {
        QFETCH(bool, names);
        QFETCH(QByteArray, remoteFile);
        QFETCH(QByteArray, sent);
        // Two long-format lines; the buffer must end up with exactly these bytes.
        const QByteArray listing = "-rw-r--r-- 1 u g 5 Jan 1 2020 a\r\ndrwxr-xr-x 2 u g 0 Jan 1 2020 b\r\n";
        TFakeFtpServer server;
        // The reply is scripted under the first four characters of the expected command, LIST or
        // NLST.
        server.Script(sent.left(4), TFakeReply::Send("150 here\r\n", listing, "226 ok\r\n"));
        TFtpCli engine;
        AimAt(engine, server);
        engine.Passive = true;
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        engine.LocalStream = &buffer;
        // An empty RemoteFile must send a bare LIST, while "/pub" must be appended to NLST.
        engine.RemoteFile = remoteFile;
        TCompletions done;
        done.Attach(engine);
        QVERIFY(engine.Open());
        QVERIFY(names ? engine.Ls() : engine.Dir());
        QCOMPARE(buffer.data(), listing);
        QCOMPARE(server.Commands().last(), sent);
        QTRY_COMPARE(done.Seen.size(), 2);
        QCOMPARE(done.Seen.last(), qMakePair(names ? rkLs : rkDir, 0));
        QVERIFY(buffer.isOpen());  // the owner's stream stays open and the owner's
    }

    void resumedDownload_data()
    {
        QTest::addColumn<QByteArray>("restReply");
        QTest::addColumn<bool>("resumed");
        QTest::newRow("350 resumes") << Utf8("350 restarting\r\n") << true;
        QTest::newRow("200 starts over") << Utf8("200 whatever\r\n") << false;
    }
    void resumedDownload()
    {
        QFETCH(QByteArray, restReply);
        QFETCH(bool, resumed);
        // The local file holds 1000 'h' bytes and then stale text. Afterwards it must be exactly
        // head plus tail (151000 bytes), so the stale bytes past the offset must be gone.
        const QByteArray head(1000, 'h');
        const QByteArray tail = RandomBytes(150000);
        TFakeFtpServer server;
        server.Script("REST", restReply);
        // With 350 the server sends only the tail. With 200 the engine must start again from zero,
        // and the server sends head and tail.
        server.Script("RETR", TFakeReply::Send("150 go\r\n", resumed ? tail : head + tail, "226 ok\r\n"));
        TFtpCli engine;
        AimAt(engine, server);
        engine.Passive = true;
        engine.RemoteFile = "f";
        engine.LocalFile = Local("resume.bin");
        QVERIFY(WriteAll(engine.LocalFile, head + "stale bytes beyond the offset"));
        engine.ResumePos = 1000;
        QList<qint64> positions;
        // The first progress position shows where writing started: 1000 when resumed, 0 when
        // started over.
        engine.OnTransferProgress = [&](TFtpCli *, bool &, qint64 position) { positions.append(position); };
        QVERIFY(engine.Open());
        QVERIFY(engine.RestGet());
        QCOMPARE(server.Commands(), (QList<QByteArray>{"PASV", "REST 1000", "RETR f"}));
        QCOMPARE(ReadAll(engine.LocalFile), head + tail);
        QVERIFY(!positions.isEmpty());
        QCOMPARE(positions.first(), resumed ? qint64(1000) : qint64(0));
        // The last reported position must stay below 151000.
        QVERIFY(positions.last() < qint64(head.size() + tail.size()));
        // RestGet leaves ResumePos at 0 afterwards.
        QCOMPARE(engine.ResumePos, qint64(0));
    }

    // EPSV comes first when asked for; a server that does not know it gets PASV at once and
    // from then on, while another refusal of EPSV fails the transfer as it is.
    void extendedPassiveFallsBack_data()
    {
        // 502 and 500 fall back: EPSV then PASV for the first Get, and only PASV for the second.
        // 421, or a 229 without a readable port, fails the Get with EPSV as the only data command.
        QTest::addColumn<QByteArray>("epsvReply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QList<QByteArray>>("commands");
        using L = QList<QByteArray>;
        QTest::newRow("not implemented") << Utf8("502 no EPSV\r\n") << true
                                         << L{"EPSV", "PASV", "RETR f", "PASV", "RETR f"};
        QTest::newRow("unknown command") << Utf8("500 what?\r\n") << true
                                         << L{"EPSV", "PASV", "RETR f", "PASV", "RETR f"};
        QTest::newRow("busy") << Utf8("421 busy\r\n") << false << L{"EPSV"};
        QTest::newRow("unreadable 229") << Utf8("229 Entering Extended Passive Mode\r\n") << false << L{"EPSV"};
    }
    void extendedPassiveFallsBack()
    {
        QFETCH(QByteArray, epsvReply);
        QFETCH(bool, ok);
        QFETCH(QList<QByteArray>, commands);
        TFakeFtpServer server;
        server.Script("EPSV", epsvReply);
        server.Script("RETR", TFakeReply::Send("150 go\r\n", "data", "226 ok\r\n"));
        TFtpCli engine;
        AimAt(engine, server);
        engine.Passive = true;
        engine.ExtendedPassive = true;
        engine.RemoteFile = "f";
        engine.LocalFile = Local("epsv.bin");
        QVERIFY(engine.Open());
        QCOMPARE(engine.Get(), ok);
        if (ok) {
            QVERIFY(engine.Get());
            QCOMPARE(ReadAll(engine.LocalFile), QByteArray("data"));
        }
        // The slice starts at EPSV, so commands sent during log-in are left out of the comparison.
        QCOMPARE(server.Commands().mid(server.Commands().indexOf("EPSV")), commands);
        // The engine must be ready for another command whether the Get succeeded or failed.
        QVERIFY(engine.IsReady());
    }

    void resumeMissingLocalFile()
    {
        TFakeFtpServer server;
        server.Script("REST", Utf8("350 ok\r\n"));
        TFtpCli engine;
        AimAt(engine, server);
        engine.Passive = true;
        engine.RemoteFile = "f";
        // The local file does not exist. RestGet must fail with 550, create no file and never send
        // RETR.
        engine.LocalFile = Local("missing.bin");
        engine.ResumePos = 1000;
        QVERIFY(engine.Open());
        QVERIFY(!engine.RestGet());
        QCOMPARE(engine.LastReply(), Utf8("无法打开本地文件 ") + engine.LocalFile.toUtf8());
        QCOMPARE(engine.ResultCode(), 550);
        QVERIFY(!QFile::exists(engine.LocalFile));
        QVERIFY(!server.Commands().contains("RETR f"));
    }

    // Positioning is 64-bit: resume a sparse file beyond 4 GiB.
    void resumeAbove4GiB()
    {
        // 5 GiB plus 3 is 5368709120 + 3 = 5368709123, more than 32 bits hold; the REST argument
        // must carry the full value.
        const qint64 offset = (qint64(5) << 30) + 3;
        TFakeFtpServer server;
        server.Script("REST", Utf8("350 ok\r\n"));
        server.Script("RETR", TFakeReply::Send("150 go\r\n", "tail", "226 ok\r\n"));
        TFtpCli engine;
        AimAt(engine, server);
        engine.Passive = true;
        engine.RemoteFile = "huge";
        engine.LocalFile = Local("sparse.bin");
        {
            QFile file(engine.LocalFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Resize extends the empty file to the offset without writing 5 GiB of data.
            QVERIFY(file.resize(offset));
        }
        engine.ResumePos = offset;
        qint64 first = -1;
        engine.OnTransferProgress = [&](TFtpCli *, bool &, qint64 position) {
            if (first < 0)
                first = position;
        };
        QVERIFY(engine.Open());
        QVERIFY(engine.RestGet());
        QVERIFY(server.Commands().contains("REST 5368709123"));
        QCOMPARE(first, offset);
        QFile file(engine.LocalFile);
        // "tail" adds four bytes after the offset, so the size must be offset + 4, with those
        // bytes read back at the offset.
        QCOMPARE(file.size(), offset + 4);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.seek(offset));
        QCOMPARE(file.readAll(), Utf8("tail"));
        file.close();
        // Removed so the large file does not stay in the profile.
        QFile::remove(engine.LocalFile);
    }

    void upload_data()
    {
        QTest::addColumn<bool>("passive");
        QTest::addColumn<int>("size");
        for (bool passive : {true, false}) {
            const char *mode = passive ? "passive" : "active";
            // Each mode gets a 600 KiB plus 11 byte file and an empty file.
            QTest::addRow("%s, 600 KiB", mode) << passive << 600 * 1024 + 11;
            QTest::addRow("%s, empty file", mode) << passive << 0;
        }
    }
    void upload()
    {
        QFETCH(bool, passive);
        QFETCH(int, size);
        const QByteArray content = RandomBytes(size);
        TFakeFtpServer server;
        server.Script("STOR", TFakeReply::Receive("150 send it\r\n", "226 stored\r\n"));
        TFtpCli engine;
        AimAt(engine, server);
        engine.Passive = passive;
        engine.RemoteFile = "up.bin";
        engine.LocalFile = Local("up.bin");
        QVERIFY(WriteAll(engine.LocalFile, content));
        int blocks = 0;
        // Counts progress callbacks. The lower bound 1 + size / TransferBlockSize means even the
        // empty file must report at least once.
        engine.OnTransferProgress = [&](TFtpCli *, bool &, qint64) { ++blocks; };
        TCompletions done;
        done.Attach(engine);
        QVERIFY(engine.Open());
        QVERIFY2(engine.Put(), engine.LastReply().constData());
        QCOMPARE(server.Uploaded(), content);
        QCOMPARE(engine.BytesDone(), qint64(size));
        QVERIFY(blocks >= 1 + size / TFtpCli::TransferBlockSize);  // once per block
        QCOMPARE(server.Commands().last(), Utf8("STOR up.bin"));
        QTRY_COMPARE(done.Seen.size(), 2);
        QCOMPARE(done.Seen.last(), qMakePair(rkPut, 0));
    }

    void resumedUpload_data()
    {
        QTest::addColumn<QByteArray>("restReply");
        QTest::addColumn<int>("from");
        QTest::newRow("350 sends the tail") << Utf8("350 ok\r\n") << 100;
        QTest::newRow("200 sends everything") << Utf8("200 hm\r\n") << 0;
    }
    void resumedUpload()
    {
        QFETCH(QByteArray, restReply);
        QFETCH(int, from);
        const QByteArray content = RandomBytes(5000);
        TFakeFtpServer server;
        server.Script("REST", restReply);
        server.Script("STOR", TFakeReply::Receive("150 go\r\n", "226 ok\r\n"));
        TFtpCli engine;
        AimAt(engine, server);
        engine.RemoteFile = "r.bin";
        engine.LocalFile = Local("r.bin");
        // Resumes at offset 100 of a 5000-byte file: a 350 reply must upload bytes 100 to 4999,
        // and a 200 reply must upload all 5000.
        engine.ResumePos = 100;
        QVERIFY(WriteAll(engine.LocalFile, content));
        TCompletions done;
        done.Attach(engine);
        QVERIFY(engine.Open());
        QVERIFY(engine.RestPut());
        QCOMPARE(server.Uploaded(), content.mid(from));
        QTRY_COMPARE(done.Seen.size(), 2);
        QCOMPARE(done.Seen.last(), qMakePair(rkPut, 0));  // the upload step names the kind
    }

    void append()
    {
        TFakeFtpServer server;
        server.Script("APPE", TFakeReply::Receive("150 go\r\n", "250 appended\r\n"));
        TFtpCli engine;
        AimAt(engine, server);
        engine.Passive = true;
        engine.RemoteFile = "log.txt";
        QBuffer source;
        source.setData("more lines\n");
        source.open(QIODevice::ReadOnly);
        // The source is a caller-owned QBuffer given through LocalStream; afterwards RequestKind
        // must be the append kind.
        engine.LocalStream = &source;
        QVERIFY(engine.Open());
        QVERIFY(engine.Append());
        QCOMPARE(server.Uploaded(), Utf8("more lines\n"));
        QCOMPARE(server.Commands().last(), Utf8("APPE log.txt"));
        QCOMPARE(engine.RequestKind(), rkAppend);
    }

    // Whatever address a 227 names, the data connection goes to the control connection's peer.
    void pasvAddressIgnored()
    {
        TFakeFtpServer server;
        // The 227 names an address that is not the local server; a successful download shows the
        // engine used the control connection's peer.
        server.SetPasvAddress("10,255,0,1");
        server.Script("RETR", TFakeReply::Send("150 go\r\n", "data", "226 ok\r\n"));
        TFtpCli engine;
        AimAt(engine, server);
        engine.Passive = true;
        engine.RemoteFile = "f";
        engine.LocalFile = Local("pasv.bin");
        QVERIFY(engine.Open());
        QVERIFY(engine.Get());
        QCOMPARE(ReadAll(engine.LocalFile), Utf8("data"));
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<TFakeReply>("reply");
        QTest::addColumn<QByteArray>("pasvReply");
        QTest::addColumn<bool>("refuseData");
        QTest::addColumn<bool>("upload");
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("lastReply");
        // Each row gives the verb, its scripted reply, an optional PASV reply, whether the data
        // connection is refused, upload or download, and the expected code and last reply. Local
        // failures give 550 on a download and 426 on an upload; the PASV port 19,137 is 19*256+137
        // = 5001.
        const QByteArray none;
        QTest::newRow("RETR refused") << Utf8("RETR") << TFakeReply("550 no such file\r\n") << none << false << false
                                      << 550 << Utf8("550 no such file");
        QTest::newRow("RETR final 451") << Utf8("RETR") << TFakeReply::Send("150 go\r\n", "partial", "451 aborted\r\n")
                                        << none << false << false << 451 << Utf8("451 aborted");
        QTest::newRow("passive connect refused")
            << Utf8("RETR") << TFakeReply::Send("150 go\r\n", "x", "226 ok\r\n") << none << true << false << 550
            << Utf8("无法建立数据连接，错误 #10061");
        QTest::newRow("227 without parentheses")
            << Utf8("RETR") << TFakeReply::Send("150 go\r\n", "x", "226 ok\r\n")
            << Utf8("227 Entering Passive Mode 127,0,0,1,19,137\r\n") << false << false << 550
            << Utf8("550 FtpException: 无法识别的 PASV 应答");
        QTest::newRow("227 junk, upload") << Utf8("STOR") << TFakeReply::Receive("150 go\r\n", "226 ok\r\n")
                                          << Utf8("227 (1,2,3,4,xx,yy)\r\n") << false << true << 426
                                          << Utf8("426 FtpException: 无法识别的 PASV 应答");
        QTest::newRow("STOR refused") << Utf8("STOR") << TFakeReply("553 not allowed\r\n") << none << false << true
                                      << 553 << Utf8("553 not allowed");
        QTest::newRow("STOR final 452") << Utf8("STOR") << TFakeReply::Receive("150 go\r\n", "452 disk full\r\n")
                                        << none << false << true << 452 << Utf8("452 disk full");
    }
    void failures()
    {
        QFETCH(QByteArray, verb);
        QFETCH(TFakeReply, reply);
        QFETCH(QByteArray, pasvReply);
        QFETCH(bool, refuseData);
        QFETCH(bool, upload);
        QFETCH(int, result);
        QFETCH(QByteArray, lastReply);
        TFakeFtpServer server;
        server.Script(verb, reply);
        // Only rows that give a PASV reply replace the fake server's default one.
        if (!pasvReply.isEmpty())
            server.Script("PASV", pasvReply);
        server.SetRefuseData(refuseData);
        TFtpCli engine;
        AimAt(engine, server);
        engine.Passive = true;
        engine.RemoteFile = "f";
        engine.LocalFile = Local("fail.bin");
        // A local file exists, so upload rows have bytes to send and download rows have a file to
        // overwrite.
        QVERIFY(WriteAll(engine.LocalFile, "local"));
        TCompletions done;
        done.Attach(engine);
        QVERIFY(engine.Open());
        QVERIFY(!(upload ? engine.Put() : engine.Get()));
        QCOMPARE(engine.ResultCode(), result);
        QCOMPARE(engine.LastReply(), lastReply);
        // ErrorText must equal LastReply in every row.
        QCOMPARE(engine.ErrorText(), lastReply);
        QVERIFY(engine.IsReady());
        QTRY_COMPARE(done.Seen.size(), 2);
        // The completion carries the same code as ResultCode.
        QCOMPARE(done.Seen.last().second, result);
        // The engine stays usable.
        server.Script("NOOP", Utf8("200 ok\r\n"));
        QTRY_VERIFY(engine.Noop());
    }

    // A final reply that fails the transfer is shown under the command that was sent.
    void failedTransferNamesItsCommand_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<TFakeReply>("reply");
        QTest::newRow("RETR") << Utf8("RETR") << TFakeReply::Send("150 go\r\n", "part", "451 aborted\r\n");
        QTest::newRow("STOR") << Utf8("STOR") << TFakeReply::Receive("150 go\r\n", "452 disk full\r\n");
        QTest::newRow("APPE") << Utf8("APPE") << TFakeReply::Receive("150 go\r\n", "452 disk full\r\n");
    }
    void failedTransferNamesItsCommand()
    {
        QFETCH(QByteArray, verb);
        QFETCH(TFakeReply, reply);
        TFakeFtpServer server;
        server.Script(verb, reply);
        TFtpCli engine;
        AimAt(engine, server);
        engine.Passive = true;
        engine.RemoteFile = "f";
        QBuffer local;
        local.setData("some bytes");
        // Downloads write into the buffer and uploads read from it, so the open mode follows the
        // verb.
        local.open(verb == "RETR" ? QIODevice::WriteOnly : QIODevice::ReadOnly);
        engine.LocalStream = &local;
        QList<QByteArray> shown;
        // Every displayed line is recorded; the failure must appear as a line with the verb after
        // "! ".
        engine.OnDisplayLine = [&](TCustomFtpCli *, QByteArray &line) { shown.append(line); };
        QVERIFY(engine.Open());
        QVERIFY(!(verb == "RETR" ? engine.Get() : verb == "STOR" ? engine.Put() : engine.Append()));
        // The 451 and 452 rows both pass this bound.
        QVERIFY(engine.ResultCode() >= 451);
        QVERIFY2(shown.contains("! " + verb + Utf8(" 失败")), shown.join('|').constData());
    }

    void localFileFailures()
    {
        TFakeFtpServer server;
        TFtpCli engine;
        AimAt(engine, server);
        engine.Passive = true;
        engine.RemoteFile = "f";
        QVERIFY(engine.Open());
        // The path runs through folders that do not exist. Get fails with 550 and Put with 426,
        // and both texts name the local file.
        engine.LocalFile = Local("no/such/folder/x.bin");
        QVERIFY(!engine.Get());
        QCOMPARE(engine.ResultCode(), 550);
        QCOMPARE(engine.LastReply(), Utf8("无法打开本地文件 ") + engine.LocalFile.toUtf8());
        QVERIFY(!engine.Put());
        QCOMPARE(engine.ResultCode(), 426);
        QCOMPARE(engine.ErrorText(), Utf8("426 无法打开本地文件 ") + engine.LocalFile.toUtf8());
        // The reason is the local failure, not the server's last reply (227 here).
        QCOMPARE(engine.LastReply(), engine.ErrorText());
        // With neither LocalFile nor LocalStream set, Get is refused. No RETR or STOR for f
        // reached the server in any of these attempts.
        engine.LocalFile.clear();
        QVERIFY(!engine.Get());  // refused: no local file or stream
        QCOMPARE(server.Commands().count("RETR f"), 0);
        QCOMPARE(server.Commands().count("STOR f"), 0);
    }

    // The server says 226, but the local side failed: never reported as complete.
    void brokenDownloadsFail_data()
    {
        QTest::addColumn<bool>("abort");
        QTest::newRow("abort from progress") << true;
        QTest::newRow("local write fails") << false;
    }
    void brokenDownloadsFail()
    {
        QFETCH(bool, abort);
        TFakeFtpServer server;
        // 2 MiB, that is 2 << 20 = 2097152 bytes, followed by a 226.
        server.Script("RETR", TFakeReply::Send("150 go\r\n", RandomBytes(2 << 20), "226 ok\r\n"));
        TFtpCli engine;
        AimAt(engine, server);
        engine.Passive = true;
        engine.RemoteFile = "f";
        QBuffer readOnly;
        // Opened read-only, so every write to it fails; only the local-write row uses it.
        readOnly.open(QIODevice::ReadOnly);
        if (abort)
            engine.LocalFile = Local("aborted.bin");
        else
            engine.LocalStream = &readOnly;
        QList<QByteArray> shown;
        engine.OnDisplayLine = [&](TCustomFtpCli *, QByteArray &line) { shown.append(line); };
        // In the abort row the hook asks to stop at the first position above 0 and 426 is
        // expected; the failed local write gives 550.
        engine.OnTransferProgress = [&](TFtpCli *, bool &stop, qint64 position) { stop = abort && position > 0; };
        QVERIFY(engine.Open());
        QVERIFY(!engine.Get());
        QCOMPARE(engine.ResultCode(), abort ? 426 : 550);
        QVERIFY(shown.contains(abort ? Utf8("! 已请求中断") : Utf8("! 写入本地文件错误")));
        // In both rows the control connection must stay up.
        QVERIFY(engine.IsConnected());
    }

    // The server drops the data connection halfway and still says 226.
    void uploadCutShortFails()
    {
        TFakeFtpServer server;
        TFakeReply cut = TFakeReply::Receive("150 go\r\n", "226 ok\r\n");
        // The fake server closes the data connection after 1000 bytes of an 8 MiB upload (8 << 20
        // = 8388608) yet answers 226, and Put must fail with 426.
        cut.CloseDataAfter = 1000;
        server.Script("STOR", cut);
        TFtpCli engine;
        AimAt(engine, server);
        engine.Passive = true;
        engine.RemoteFile = "f";
        engine.LocalFile = Local("cut.bin");
        QVERIFY(WriteAll(engine.LocalFile, RandomBytes(8 << 20)));
        QVERIFY(engine.Open());
        QVERIFY(!engine.Put());
        QCOMPARE(engine.ResultCode(), 426);
        QVERIFY(server.Uploaded().size() < (8 << 20));
    }

    void lineBreakInRemoteName()
    {
        TFakeFtpServer server;
        TFtpCli engine;
        AimAt(engine, server);
        engine.Passive = true;
        // The remote name carries CRLF and then another command. Get and Put must both be refused,
        // and the server's raw received bytes must hold none of DELE, RETR or STOR.
        engine.RemoteFile = "a\r\nDELE b";
        engine.LocalFile = Local("crlf.bin");
        QVERIFY(engine.Open());
        QVERIFY(!engine.Get());
        QVERIFY(!engine.Put());
        QVERIFY(!server.Received().contains("DELE"));
        QVERIFY(!server.Received().contains("RETR"));
        QVERIFY(!server.Received().contains("STOR"));
    }

    void dataConnectionNeverCloses()
    {
        TFakeFtpServer server;
        // The final reply comes before the data and the data connection stays open, so only the
        // engine's wait running out can end the transfer.
        TFakeReply hold = TFakeReply::Send("150 go\r\n", "some", "226 ok\r\n", TFakeReply::FinalBeforeData);
        hold.HoldDataOpen = true;
        server.Script("RETR", hold);
        TFtpCli engine;
        AimAt(engine, server, 300);
        engine.Passive = true;
        engine.RemoteFile = "f";
        engine.LocalFile = Local("held.bin");
        QVERIFY(engine.Open());
        QVERIFY(!engine.Get());
        // The timeout drops the connection and reports this error text and reply code.
        QCOMPARE(engine.ErrorText(), Utf8("426 超时"));
        QCOMPARE(engine.ReplyCode(), 1426);
        QVERIFY(!engine.IsConnected());
    }
};

QTEST_GUILESS_MAIN(TestFtpTransfer)
#include "tst_ftptransfer.moc"
