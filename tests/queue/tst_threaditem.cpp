// The transfer worker against the scripted fake server: log-in by every proxy scheme, the
// size checks and the overwrite rule, abort, and the folder search's handling of names.
#include "daycount.h"
#include "remotepath.h"
#include "tfakeftpserver.h"
#include "tftpcli.h"
#include "workerrun.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

namespace {

// Builds one Unix-style listing line of the given size and name, ending in CRLF. For example,
// FileLine(1000) gives a line whose size field is 1000 for f.bin, and the worker takes that field
// as the remote file's size.
QByteArray FileLine(qint64 size, const QByteArray &name = "f.bin")
{
    return "-rw-r--r--   1 u g " + QByteArray::number(size) + " Jan 01  2020 " + name + "\r\n";
}

// QVERIFY in a void helper returns only from this helper when it fails. The failure is still
// recorded, but the calling test goes on. The file is flushed and closed when f leaves scope,
// before the caller reads or transfers it.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
}  // namespace

// Registers TItemFailure as a metatype so it can be a data column and be read back with QFETCH in
// failureSides.
Q_DECLARE_METATYPE(TItemFailure)

class TstThreadItem : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a ProxyType with the exact commands expected before the common post-login
    // sequence. Types 0 and 9 log in straight to the server. The others also use the proxy account
    // pu/pp, and each names the real server srv:2121 in its own way: in USER, SITE, OPEN, or not
    // at all.
    void logInSchemes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QList<QByteArray>>("sent");
        QTest::newRow("0 direct") << 0 << QList<QByteArray>{"USER u", "PASS p"};
        QTest::newRow("1") << 1 << QList<QByteArray>{"USER pu", "PASS pp", "USER u@srv:2121", "PASS p"};
        QTest::newRow("2") << 2 << QList<QByteArray>{"USER pu", "PASS pp", "SITE srv:2121", "USER u", "PASS p"};
        QTest::newRow("3") << 3 << QList<QByteArray>{"OPEN srv:2121", "USER u", "PASS p"};
        QTest::newRow("4") << 4 << QList<QByteArray>{"USER pu", "PASS pp", "USER u", "PASS p"};
        QTest::newRow("5") << 5 << QList<QByteArray>{"USER u@srv:2121", "PASS p"};
        QTest::newRow("6") << 6 << QList<QByteArray>{"USER pu@srv:2121", "PASS pp", "USER u", "PASS p"};
        QTest::newRow("7") << 7 << QList<QByteArray>{"USER u@pu@srv:2121", "PASS p@pp", "PASS p"};
        QTest::newRow("8") << 8 << QList<QByteArray>{"USER u@srv:2121 pu", "PASS p", "ACCT pp"};
        QTest::newRow("9 direct") << 9 << QList<QByteArray>{"USER u", "PASS p"};
    }
    // The proxy is the fake server; the real server's name and port only appear in the texts.
    void logInSchemes()
    {
        // The expected login commands must match in order and in full, so a reordered or extra
        // step fails the row.
        QFETCH(int, type);
        QFETCH(QList<QByteArray>, sent);
        TFakeFtpServer server;
        // USER is always answered with 331, so every USER must be followed by a PASS, as the rows
        // expect.
        server.Script("USER", "331 pw\r\n");
        server.Script("PASS", "230 in\r\n");
        // SITE, OPEN and ACCT are only accepted so the schemes that use them can carry on. Their
        // texts are checked through the command list.
        for (const char *verb : {"SITE", "OPEN", "ACCT"})
            server.Script(verb, "200 ok\r\n");
        // A refused CWD ends the search just after login, so no data connection is needed and the
        // outcome is a known failure.
        server.Script("CWD", "550 no\r\n");
        TWorkerRun run;
        TThreadItem &w = *run.Worker;
        w.Connection.ProxyType = type;
        // Direct schemes connect to Host:Port, so those point at the fake server. Proxied schemes
        // connect to ProxyHost:ProxyPort, which is also the fake server, and srv:2121 only travels
        // inside the commands.
        const bool direct = type == 0 || type == 9;
        w.Connection.Host = direct ? QStringLiteral("127.0.0.1") : QStringLiteral("srv");
        w.Connection.Port = direct ? server.PortText() : QStringLiteral("2121");
        w.Connection.ProxyHost = QStringLiteral("127.0.0.1");
        w.Connection.ProxyPort = server.PortText();
        w.Connection.UserName = QStringLiteral("u");
        w.Connection.Password = QStringLiteral("p");
        w.Connection.ProxyUser = QStringLiteral("pu");
        w.Connection.ProxyPassword = QStringLiteral("pp");
        w.RemoteFile = "/dir";
        // A search is started because its first step after login is a CWD to RemoteFile, which
        // gives the run a fixed end point.
        w.StartSearch();
        QVERIFY(run.Wait());
        QVERIFY(run.LoggedIn);
        QCOMPARE(run.Report.Outcome, qint32(woFailed));  // the CWD of the search fails
        // The first sent.size() commands must be the login itself. For row 2, those are the five
        // commands from USER pu to PASS p.
        QCOMPARE(server.Commands().mid(0, sent.size()), sent);
        // Right after the login, the next four commands must be exactly this sequence. For row 2
        // these are commands 5 to 8.
        QCOMPARE(server.Commands().mid(sent.size(), 4), (QList<QByteArray>{"FEAT", "PWD", "TYPE A", "CWD /dir"}));
    }

    // With proxy type 4, a 530 to the proxy's PASS stops the login at once. The real USER u is
    // never sent, LoggedIn stays false, and LastError starts with the server's reply code.
    void failedStepEndsLogIn()
    {
        TFakeFtpServer server;
        server.Script("USER", "331 pw\r\n");
        server.Script("PASS", "530 denied\r\n");
        TWorkerRun run;
        run.Worker->Connection.ProxyType = 4;
        run.Worker->Connection.ProxyHost = QStringLiteral("127.0.0.1");
        run.Worker->Connection.ProxyPort = server.PortText();
        run.Worker->Connection.ProxyUser = QStringLiteral("pu");
        run.Worker->Connection.ProxyPassword = QStringLiteral("pp");
        run.Worker->RemoteFile = "/f";
        run.Worker->StartDownload();
        QVERIFY(run.Wait());
        QVERIFY(!run.LoggedIn);
        QCOMPARE(run.Report.Outcome, qint32(woFailed));
        // The list must be exact: nothing follows PASS pp, not even QUIT.
        QCOMPARE(server.Commands(), (QList<QByteArray>{"USER pu", "PASS pp"}));
        QVERIFY(run.Report.LastError.startsWith(QStringLiteral("530")));
    }

    // The local file is 3500 bytes: 3000 'x' followed by 500 'y'. The listing reports the remote
    // copy at 1000 bytes. Mode 0 skips. Mode 1 sends all 3500 bytes with STOR. Mode 3 sends REST
    // 1000 and then only local.mid(1000), which is 2500 bytes.
    void uploadExistingTarget_data()
    {
        QTest::addColumn<int>("replaceMode");
        QTest::addColumn<qint32>("outcome");
        QTest::addColumn<QByteArray>("transfer");
        QTest::addColumn<QByteArray>("uploaded");
        const QByteArray local = QByteArray(3000, 'x').append(QByteArray(500, 'y'));
        QTest::newRow("skip") << 0 << qint32(woSkipped) << QByteArray() << QByteArray();
        QTest::newRow("overwrite") << 1 << qint32(woUploaded) << QByteArray("STOR /up/f.bin") << local;
        QTest::newRow("resume") << 3 << qint32(woUploaded) << QByteArray("REST 1000") << local.mid(1000);
    }
    void uploadExistingTarget()
    {
        QFETCH(int, replaceMode);
        QFETCH(qint32, outcome);
        QFETCH(QByteArray, transfer);
        QFETCH(QByteArray, uploaded);
        QTemporaryDir dir;
        const QString local = dir.filePath(QStringLiteral("f.bin"));
        // The content matches the data rows byte for byte, so Uploaded() can be compared with the
        // expected slice.
        WriteFile(local, QByteArray(3000, 'x').append(QByteArray(500, 'y')));
        TFakeFtpServer server;
        server.Script("USER", "331 pw\r\n");
        server.Script("PASS", "230 in\r\n");
        server.Script("TYPE", "200 ok\r\n");
        // This listing is what shows the target exists, and its size of 1000 sets the REST offset
        // in resume mode.
        server.Script("LIST", TFakeReply::Send("150 here\r\n", FileLine(1000), "226 ok\r\n"));
        server.Script("REST", "350 ok\r\n");
        server.Script("STOR", TFakeReply::Receive("150 go\r\n", "226 stored\r\n"));
        server.Script("QUIT", TFakeReply("221 bye\r\n", true));
        TWorkerRun run;
        TThreadItem &w = *run.Worker;
        run.AimAt(server);
        w.LocalFile = local;
        w.RemoteFile = "/up/f.bin";
        // The mode is narrowed to quint8 because that is the field's type. Values 0, 1 and 3 are
        // the ones the rows cover.
        w.ReplaceMode = quint8(replaceMode);
        w.StartUpload();
        QVERIFY(run.Wait());
        QCOMPARE(run.Report.Outcome, outcome);
        const QList<QByteArray> sent = server.Commands();
        // In the skip row only the listing opens a data connection, so exactly one PASV is sent,
        // with no STOR and no QUIT.
        if (transfer.isEmpty()) {
            QCOMPARE(sent.count("PASV"), 1);  // the listing's only
            QVERIFY(!sent.contains("STOR /up/f.bin"));
            QVERIFY(!sent.contains("QUIT"));
        } else {
            QVERIFY2(sent.contains(transfer), sent.join(' ').constData());
            QCOMPARE(server.Uploaded(), uploaded);
            // Progress ends at the file position, not at the bytes sent this session. Resume sends
            // 2500 bytes yet still ends at 3500.
            QCOMPARE(run.Positions.last(), qint64(3500));
            QVERIFY(sent.contains("QUIT"));
        }
        // In every mode the remote size comes from the listing alone, so SIZE is never asked for
        // the target.
        QVERIFY(!sent.contains("SIZE /up/f.bin"));
    }

    // An upload that keeps its date tries the ways to set a remote file's time in order, each
    // only where it may work, and stops at the first the server takes; none taken leaves the
    // upload done all the same, with the time the server gave the file.
    void uploadKeepsLocalDate_data()
    {
        // Features are the FEAT body lines. Each reply belongs to the verb at the same index, and
        // an empty reply leaves that verb unscripted. sent holds only the date commands, in order.
        // The local time 2020-05-04 03:02:01 UTC appears in them as 20200504030201.
        QTest::addColumn<QByteArray>("features");
        QTest::addColumn<QList<QByteArray>>("replies");  // MFMT, MDTM, SITE
        QTest::addColumn<QList<QByteArray>>("sent");
        const QByteArray mfmt = "MFMT 20200504030201 /up/f.bin", mdtm = "MDTM 20200504030201 /up/f.bin",
                         site = "SITE UTIME /up/f.bin 20200504030201 20200504030201 20200504030201 UTC";
        // MFMT is advertised and accepted, so neither MDTM nor SITE UTIME follows it.
        QTest::newRow("MFMT") << QByteArray(" MFMT\r\n MDTM\r\n") << QList<QByteArray>{"213 ok", "", ""}
                              << QList<QByteArray>{mfmt};
        // Only MDTM is advertised, so MFMT is never tried, and MDTM with a time is taken at once.
        QTest::newRow("MDTM with a time") << QByteArray(" MDTM\r\n") << QList<QByteArray>{"", "213 set", ""}
                                          << QList<QByteArray>{mdtm};
        // MFMT gets 500 and MDTM gets 550, so the worker falls through to SITE UTIME, which the
        // server accepts with 200.
        QTest::newRow("SITE UTIME after refusals")
            << QByteArray(" MFMT\r\n MDTM\r\n") << QList<QByteArray>{"500 no", "550 no such file", "200 ok"}
            << QList<QByteArray>{mfmt, mdtm, site};
        // With no features, SITE UTIME is the only way tried. It is refused, and no MDTM query
        // follows because MDTM was not advertised.
        QTest::newRow("nothing taken") << QByteArray() << QList<QByteArray>{"", "", "500 no"}
                                       << QList<QByteArray>{site};
        // MDTM is advertised but refuses to set the time and SITE UTIME fails too. The worker then
        // asks MDTM for the time the server gave the file.
        QTest::newRow("nothing taken, MDTM tells the time")
            << QByteArray(" MDTM\r\n") << QList<QByteArray>{"", "550 no such file", "500 no"}
            << QList<QByteArray>{mdtm, site, "MDTM /up/f.bin"};
    }
    void uploadKeepsLocalDate()
    {
        QFETCH(QByteArray, features);
        QFETCH(QList<QByteArray>, replies);
        QFETCH(QList<QByteArray>, sent);
        QTemporaryDir dir;
        const QString local = dir.filePath(QStringLiteral("f.bin"));
        WriteFile(local, "data");
        // The local modification time is set to a fixed UTC moment, so the expected command texts
        // are known in advance.
        QFile file(local);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime(QDate(2020, 5, 4), QTime(3, 2, 1), Qt::UTC),
                                 QFileDevice::FileModificationTime));
        file.close();
        TFakeFtpServer server;
        // A 230 reply to USER ends the login without a PASS.
        server.Script("USER", "230 in\r\n");
        server.Script("FEAT", features.isEmpty() ? QByteArray("211 none\r\n") : "211-x\r\n" + features + "211 end\r\n");
        server.Script("LIST", TFakeReply::Send("150 here\r\n", QByteArray(), "226 ok\r\n"));
        server.Script("STOR", TFakeReply::Receive("150 go\r\n", "226 stored\r\n"));
        const char *verbs[] = {"MFMT", "MDTM", "SITE"};
        for (int i = 0; i < 3; ++i) {
            if (!replies[i].isEmpty())
                server.Script(verbs[i], replies[i] + "\r\n");
        }
        // This entry is keyed by the whole command text. The test expects it to answer the plain
        // MDTM query, while the MDTM verb entry answers the form that carries a time.
        server.Script("MDTM /up/f.bin", "213 20240309081507\r\n");
        server.Script("QUIT", TFakeReply("221 bye\r\n", true));
        TWorkerRun run;
        run.AimAt(server);
        run.Worker->LocalFile = local;
        run.Worker->RemoteFile = "/up/f.bin";
        run.Worker->SetRemoteDate = true;
        run.Worker->StartUpload();
        QVERIFY(run.Wait());
        QCOMPARE(run.Report.Outcome, qint32(woUploaded));
        // Only the date commands are kept, so the comparison ignores login, listing and transfer
        // traffic.
        QList<QByteArray> dated;
        for (const QByteArray &c : server.Commands()) {
            if (c.startsWith("MFMT") || c.startsWith("MDTM") || c.startsWith("SITE"))
                dated << c;
        }
        QCOMPARE(dated, sent);
        // The date counts as kept exactly when one of the success replies was scripted, so every
        // failing row must report DateKept false.
        const bool kept = replies.contains("213 ok") || replies.contains("213 set") || replies.contains("200 ok");
        QCOMPARE(run.Report.DateKept, kept);
        // The day count in RemoteDate must convert back to the server's 2024-03-09 08:15:07 UTC.
        if (sent.contains("MDTM /up/f.bin"))
            QCOMPARE(DaysToDateTime(run.Report.RemoteDate).toUTC(), QDateTime(QDate(2024, 3, 9), QTime(8, 15, 7), Qt::UTC));
    }

    void downloadSizeChecks_data()
    {
        // The columns are the listing body (empty means LIST is refused), whether SIZE is
        // expected, and the remote size expected in the end, where -1 means unknown.
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<bool>("sizeSent");
        QTest::addColumn<qint64>("remoteSize");
        // A matching entry of 4 bytes gives the size directly, so SIZE is not needed.
        QTest::newRow("entry") << FileLine(4) << false << qint64(4);
        // A listing with only a total line gives no entry. The size stays -1 and SIZE is still not
        // sent.
        QTest::newRow("total line") << QByteArray("total 4\r\n") << false << qint64(-1);
        // A refused LIST makes the worker ask SIZE. The reply, 123456789012, is above the 32-bit
        // range, so any truncation would show.
        QTest::newRow("LIST fails") << QByteArray() << true << qint64(123456789012);
        // Far too long for one name: never held whole, the size comes from SIZE.
        QTest::newRow("endless listing") << FileLine(4).repeated(20000) << true << qint64(123456789012);
    }
    // An existing empty local file downloads from 0 whatever the replace mode.
    void downloadSizeChecks()
    {
        QFETCH(QByteArray, listing);
        QFETCH(bool, sizeSent);
        QFETCH(qint64, remoteSize);
        QTemporaryDir dir;
        const QString local = dir.filePath(QStringLiteral("f.bin"));
        // The local file exists but is empty, so skip mode 0, set below, still downloads.
        WriteFile(local, QByteArray());
        TFakeFtpServer server;
        server.Script("USER", "230 in\r\n");
        server.Script("TYPE", "200 ok\r\n");
        if (listing.isEmpty())
            server.Script("LIST", "550 no listing\r\n");
        else
            server.Script("LIST", TFakeReply::Send("150 here\r\n", listing, "226 ok\r\n"));
        server.Script("SIZE", "213 123456789012\r\n");
        server.Script("RETR", TFakeReply::Send("150 go\r\n", "data", "226 ok\r\n"));
        server.Script("QUIT", TFakeReply("221 bye\r\n", true));
        TWorkerRun run;
        TThreadItem &w = *run.Worker;
        run.AimAt(server);
        w.LocalFile = local;
        w.RemoteFile = "/f.bin";
        w.ReplaceMode = 0;
        w.StartDownload();
        QVERIFY(run.Wait());
        QCOMPARE(run.Report.Outcome, qint32(woDownloaded));
        QCOMPARE(server.Commands().contains("SIZE /f.bin"), sizeSent);
        QCOMPARE(run.RemoteSize, remoteSize);
        // Starting from offset 0 needs no REST command.
        QVERIFY(!server.Commands().contains("REST 0"));
        QFile f(local);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The empty local file must now hold the 4-byte payload.
        QCOMPARE(f.readAll(), QByteArray("data"));
    }

    // A final reply other than 226 is not a completed download.
    void downloadWithout226IsIncomplete()
    {
        QTemporaryDir dir;
        TFakeFtpServer server;
        server.Script("USER", "230 in\r\n");
        // LIST and SIZE are both refused, so no size is known to check the received bytes against.
        server.Script("LIST", "550 no\r\n");
        server.Script("SIZE", "550 no\r\n");
        // The data arrives but the closing reply is 250 instead of 226.
        server.Script("RETR", TFakeReply::Send("150 go\r\n", "part", "250 odd\r\n"));
        TWorkerRun run;
        run.AimAt(server);
        run.Worker->LocalFile = dir.filePath(QStringLiteral("f"));
        run.Worker->RemoteFile = "/f";
        run.Worker->StartDownload();
        QVERIFY(run.Wait());
        // Only one thing is required: that the item is not counted as downloaded.
        QVERIFY(run.Report.Outcome != woDownloaded);
    }

    // A 226 is a completed download only when the bytes the server announced all came.
    void downloadHeldToAnnouncedSize_data()
    {
        // Each row sets the listed size, the SIZE reply, the transfer mode, what actually arrives,
        // and whether the item should count as complete.
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<QByteArray>("sizeReply");
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("complete");
        // The link's size field is 9, the length of other.bin. That is why the listed size cannot
        // be trusted for a link.
        const QByteArray link = "lrwxrwxrwx   1 u g 9 Jan 01  2020 f.bin -> other.bin\r\n";
        // The listing says 10 bytes but only 4 arrive, so the download is incomplete.
        QTest::newRow("LIST size, short") << FileLine(10) << QByteArray() << true << QByteArray("1234") << false;
        QTest::newRow("LIST size, empty") << FileLine(10) << QByteArray() << true << QByteArray() << false;
        // The listing says 4 and 4 arrive, so the download is complete.
        QTest::newRow("LIST size, whole") << FileLine(4) << QByteArray() << true << QByteArray("1234") << true;
        QTest::newRow("SIZE, short") << QByteArray() << QByteArray("213 10\r\n") << true << QByteArray("1234") << false;
        QTest::newRow("SIZE, empty") << QByteArray() << QByteArray("213 10\r\n") << true << QByteArray() << false;
        // With LIST and SIZE both refused there is nothing to compare against, so the 2 bytes are
        // accepted.
        QTest::newRow("no size known") << QByteArray() << QByteArray("550 no\r\n") << true << QByteArray("12") << true;
        // In ASCII mode, 4 bytes against a listed 10 still count as complete. The received count
        // is not held to the listed size in this mode.
        QTest::newRow("ASCII mode") << FileLine(10) << QByteArray() << false << QByteArray("1234") << true;
        // The listed size of a link is its target's name; SIZE gives the file's.
        QTest::newRow("link, SIZE whole") << link << QByteArray("213 4\r\n") << true << QByteArray("1234") << true;
        // SIZE says 20 for the link but only 10 bytes arrive, so the download is incomplete.
        QTest::newRow("link, SIZE short") << link << QByteArray("213 20\r\n") << true << QByteArray("1234567890") << false;
    }
    void downloadHeldToAnnouncedSize()
    {
        QFETCH(QByteArray, listing);
        QFETCH(QByteArray, sizeReply);
        QFETCH(bool, binary);
        QFETCH(QByteArray, payload);
        QFETCH(bool, complete);
        QTemporaryDir dir;
        TFakeFtpServer server;
        server.Script("USER", "230 in\r\n");
        server.Script("TYPE", "200 ok\r\n");
        if (listing.isEmpty())
            server.Script("LIST", "550 no\r\n");
        else
            server.Script("LIST", TFakeReply::Send("150 here\r\n", listing, "226 ok\r\n"));
        server.Script("SIZE", sizeReply);
        server.Script("RETR", TFakeReply::Send("150 go\r\n", payload, "226 ok\r\n"));
        server.Script("QUIT", TFakeReply("221 bye\r\n", true));
        TWorkerRun run;
        TThreadItem &w = *run.Worker;
        run.AimAt(server);
        // Binary false selects ASCII mode for the ASCII row. Every other row transfers in binary.
        w.Binary = binary;
        w.LocalFile = dir.filePath(QStringLiteral("f.bin"));
        w.RemoteFile = "/f.bin";
        w.StartDownload();
        QVERIFY(run.Wait());
        if (complete) {
            QCOMPARE(run.Report.Outcome, qint32(woDownloaded));
            return;
        }
        // The failure path: a remote failure the queue retries, the local part kept for resuming.
        QCOMPARE(run.Report.Outcome, qint32(woIncomplete));
        // A remote failure is one the queue retries, as the existing note says.
        QCOMPARE(run.Report.Failure, TItemFailure::Remote);
        // The message must carry the bytes actually received. For example, 4 for "1234" and 0 for
        // the empty payload.
        const QString expected = QStringLiteral("下载不完整: 收到 %1 字节").arg(payload.size());
        QVERIFY2(run.Report.LastError.startsWith(expected), qPrintable(run.Report.LastError));
        // The partial local file is kept at exactly the received size, so a later resume can start
        // from it.
        QCOMPARE(QFileInfo(w.LocalFile).size(), qint64(payload.size()));
    }

    // An overwrite replaces the old file only once the new one is complete; a failure keeps it.
    void overwriteKeepsOldFileOnFailure_data()
    {
        // The listing announces 10 bytes. The complete row delivers all 10, the short row 4, and
        // the empty row none.
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("complete");
        QTest::newRow("complete") << QByteArray("0123456789") << true;
        QTest::newRow("short") << QByteArray("0123") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void overwriteKeepsOldFileOnFailure()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, complete);
        QTemporaryDir dir;
        const QString local = dir.filePath(QStringLiteral("f.bin"));
        // Old contents and non-default permission bits are set up front. After a successful
        // overwrite, the new file must carry the same bits.
        WriteFile(local, "old contents");
        QVERIFY(QFile::setPermissions(local, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        TFakeFtpServer server;
        server.Script("USER", "230 in\r\n");
        server.Script("TYPE", "200 ok\r\n");
        server.Script("LIST", TFakeReply::Send("150 here\r\n", FileLine(10), "226 ok\r\n"));
        server.Script("RETR", TFakeReply::Send("150 go\r\n", payload, "226 ok\r\n"));
        server.Script("QUIT", TFakeReply("221 bye\r\n", true));
        TWorkerRun run;
        TThreadItem &w = *run.Worker;
        run.AimAt(server);
        w.Binary = true;
        w.LocalFile = local;
        w.RemoteFile = "/f.bin";
        // Mode 1 overwrites the existing local file.
        w.ReplaceMode = 1;
        w.StartDownload();
        QVERIFY(run.Wait());
        QCOMPARE(run.Report.Outcome, complete ? qint32(woDownloaded) : qint32(woIncomplete));
        QFile f(local);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), complete ? payload : QByteArray("old contents"));
        // Masking with 0x0FFF keeps the user, group and other permission flags and drops the owner
        // ones. Owner read/write plus group read must show up as ReadUser, WriteUser and
        // ReadGroup.
        QCOMPARE(f.permissions() & 0x0FFF, QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup);
        // Nothing of the attempt is left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("f.bin")});
    }

    // A failed item says on which side it failed, and why.
    void failureSides_data()
    {
        // Rows give the direction, the local name under the temporary folder, the RETR reply, the
        // failing side, the expected start of LastError, and whether the failure is permanent.
        QTest::addColumn<bool>("upload");
        QTest::addColumn<QString>("localName");
        QTest::addColumn<QByteArray>("retrReply");
        QTest::addColumn<TItemFailure>("failure");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<bool>("permanent");  // no retry
        // Uploading a missing local file fails on the local side with a 426-prefixed reason and
        // can still be retried.
        QTest::newRow("upload of a missing file") << true << QStringLiteral("none") << QByteArray() << TItemFailure::Local
                                                   << QByteArray("426 无法打开本地文件 ") << false;
        // Here the server starts the transfer, but the local file cannot be created inside the
        // missing folder "no", so the fault is local.
        QTest::newRow("download into a missing folder") << false << QStringLiteral("no/f") << QByteArray("150 go\r\n")
                                                        << TItemFailure::Local << QByteArray("无法打开本地文件 ") << false;
        // A 550 to RETR is a remote refusal that is never retried.
        QTest::newRow("download refused") << false << QStringLiteral("f") << QByteArray("550 no such file\r\n")
                                          << TItemFailure::Remote << QByteArray("550 no such file") << true;
        // The reason is the refusal, not a line a confused server sends after it.
        QTest::newRow("download refused, then a stray reply") << false << QStringLiteral("f")
                                                              << QByteArray("550 no such file\r\n226 stray\r\n")
                                                              << TItemFailure::Remote << QByteArray("550 no such file") << true;
    }
    void failureSides()
    {
        QFETCH(bool, upload);
        QFETCH(QString, localName);
        QFETCH(QByteArray, retrReply);
        QFETCH(TItemFailure, failure);
        QFETCH(QByteArray, reason);
        QFETCH(bool, permanent);
        QTemporaryDir dir;
        TFakeFtpServer server;
        server.Script("USER", "230 in\r\n");
        server.Script("LIST", "550 no\r\n");
        server.Script("SIZE", "550 no\r\n");
        // A refusal goes out as it stands; a transfer that starts sends its data and 226.
        server.Script("RETR", retrReply.startsWith("150") ? TFakeReply::Send(retrReply, "data", "226 ok\r\n")
                                                          : TFakeReply(retrReply));
        TWorkerRun run;
        run.AimAt(server);
        run.Worker->LocalFile = dir.filePath(localName);
        run.Worker->RemoteFile = "/f";
        if (upload)
            run.Worker->StartUpload();
        else
            run.Worker->StartDownload();
        QVERIFY(run.Wait());
        QCOMPARE(run.Report.Outcome, qint32(woFailed));
        QCOMPARE(run.Report.Failure, failure);
        // Only the start of LastError is fixed, so whatever follows the reason does not matter.
        QVERIFY2(run.Report.LastError.startsWith(QString::fromUtf8(reason)), qPrintable(run.Report.LastError));
        QCOMPARE(run.Report.Permanent, permanent);
    }

    // A fast transfer hands over a few positions, not one per block, and ends on the last.
    void progressIsCoalesced()
    {
        QTemporaryDir dir;
        TFakeFtpServer server;
        server.Script("USER", "230 in\r\n");
        server.Script("LIST", "550 no\r\n");
        server.Script("SIZE", "550 no\r\n");
        // The payload is 24 MiB (24 << 20 = 25165824 bytes), large enough that one report per
        // block would be many reports.
        const QByteArray payload(24 << 20, 'p');
        server.Script("RETR", TFakeReply::Send("150 go\r\n", payload, "226 ok\r\n"));
        server.Script("QUIT", TFakeReply("221 bye\r\n", true));
        TWorkerRun run;
        run.AimAt(server);
        run.Worker->LocalFile = dir.filePath(QStringLiteral("f"));
        run.Worker->RemoteFile = "/f";
        QElapsedTimer clock;
        clock.start();
        run.Worker->StartDownload();
        QVERIFY(run.Wait());
        const qint64 ms = clock.elapsed();
        QCOMPARE(run.Report.Outcome, qint32(woDownloaded));
        QVERIFY(!run.Positions.isEmpty());
        QCOMPARE(run.Positions.last(), qint64(payload.size()));
        // Reports are held to at most one per 50 ms plus two, and to fewer than the block count.
        // For example, a 400 ms run may report at most 10 positions.
        const qint64 blocks = payload.size() / TCustomFtpCli::TransferBlockSize;
        QVERIFY2(run.Positions.size() <= ms / 50 + 2 && run.Positions.size() < blocks,
                 qPrintable(QStringLiteral("%1 reports in %2 ms").arg(run.Positions.size()).arg(ms)));
    }

    void abortDuringGet()
    {
        QTemporaryDir dir;
        TFakeFtpServer server;
        server.Script("USER", "230 in\r\n");
        server.Script("LIST", "550 no\r\n");
        server.Script("SIZE", "550 no\r\n");
        // The fake server sends 1000 bytes and 226, and HoldDataOpen keeps the data connection
        // open, so the transfer cannot end by itself.
        TFakeReply hold = TFakeReply::Send("150 go\r\n", QByteArray(1000, 'z'), "226 ok\r\n");
        hold.HoldDataOpen = true;
        server.Script("RETR", hold);
        TWorkerRun run;
        run.AimAt(server);
        run.Worker->LocalFile = dir.filePath(QStringLiteral("f"));
        run.Worker->RemoteFile = "/f";
        run.Worker->StartDownload();
        // Waiting until RETR has arrived makes the abort land while the data transfer is under
        // way.
        QTRY_VERIFY(server.Commands().contains("RETR /f"));
        run.Worker->AbortTransfer();
        // The worker must end within 3 seconds of the abort, fail, and never send QUIT.
        QVERIFY(run.Wait(3000));
        QCOMPARE(run.Report.Outcome, qint32(woFailed));
        QVERIFY(!server.Commands().contains("QUIT"));
    }

    // A worker waiting for a reply that never comes ends on abort, not at its time-out.
    void abortWhileServerIsSilent()
    {
        TFakeFtpServer server;
        server.Script("USER", "331 password\r\n");
        // PASS gets an empty reply, so the worker is left waiting for an answer.
        server.Script("PASS", "");
        TWorkerRun run;
        run.AimAt(server);
        // A 600000 ms (10 minute) time-out is far past the 5 second wait, so only the abort can
        // end this run.
        run.Worker->TimeOutMs = 600000;
        run.Worker->RemoteFile = "/x";
        run.Worker->StartSearch();
        // No password is set, so the worker sends TThreadItem::PlaceholderPassword(). Waiting for
        // that command makes the abort land while the PASS reply is pending.
        QTRY_VERIFY(server.Commands().contains("PASS " + TThreadItem::PlaceholderPassword().toUtf8()));
        run.Worker->AbortTransfer();
        QVERIFY(run.Wait(5000));
        QCOMPARE(run.Report.Outcome, qint32(woFailed));
    }

    // Aborting at any moment, also before the engine exists or after it is gone, is safe.
    void abortAtAnyMoment()
    {
        TFakeFtpServer server;
        server.Script("USER", "230 in\r\n");
        // Delays of 0, 0.2, 2 and 20 ms make the abort land at different phases of connecting and
        // logging in.
        for (int delayUs : {0, 200, 2000, 20000}) {
            TWorkerRun run;
            run.Worker->Connection.Host = QStringLiteral("127.0.0.1");
            run.Worker->Connection.Port = server.PortText();
            run.Worker->RemoteFile = "/x";
            run.Worker->StartSearch();
            QThread::usleep(delayUs);
            run.Worker->AbortTransfer();
            QVERIFY(run.Wait(3000));
            QCOMPARE(run.Report.Outcome, qint32(woFailed));
            // A second abort after the worker has ended must not hang or crash, and this happens
            // on every pass.
            run.Worker->AbortTransfer();
        }
    }

    // Names that are not plain file names never reach the manager but are reported; sub-folders
    // are searched breadth-first and every event arrives before the result.
    void searchNames()
    {
        TFakeFtpServer server;
        server.Script("USER", "230 in\r\n");
        server.Script("CWD", "250 ok\r\n");
        // The top listing mixes a folder, "..", a name that climbs with ../, a name with a
        // backslash, a name holding an escape character, and one plain file.
        const QByteArray top = "drwxr-xr-x 2 u g 0 Jan 01 2020 a\r\n"
                               "drwxr-xr-x 2 u g 0 Jan 01 2020 ..\r\n"
                               "-rw-r--r-- 1 u g 7 Jan 01 2020 ../../escape\r\n"
                               "-rw-r--r-- 1 u g 7 Jan 01 2020 back\\slash\r\n"
                               "-rw-r--r-- 1 u g 7 Jan 01 2020 esc\x1b[2Jname\r\n"
                               "-rw-r--r-- 1 u g 7 Jan 01 2020 ok.txt\r\n";
        // The two LIST entries answer in order: the first lists /r and the second lists /r/a.
        server.Script("LIST", TFakeReply::Send("150 here\r\n", top, "226 ok\r\n"));
        server.Script("LIST", TFakeReply::Send("150 here\r\n", FileLine(5, "inner"), "226 ok\r\n"));
        server.Script("QUIT", TFakeReply("221 bye\r\n", true));
        TWorkerRun run;
        run.AimAt(server);
        run.Worker->RemoteFile = "/r";
        run.Worker->StartSearch();
        QVERIFY(run.Wait());
        QCOMPARE(run.Report.Outcome, qint32(woSearched));
        // ".." is neither a folder to walk nor a skipped name; it is dropped without a report.
        QCOMPARE(run.Folders, (QList<QByteArray>{"/r/", "/r/a/"}));
        // Breadth-first order puts the top folder's ok.txt before a/inner.
        QCOMPARE(run.Files, (QList<QPair<QByteArray, qint64>>{{"/r/ok.txt", 7}, {"/r/a/inner", 5}}));
        // Each unsafe name is reported in full under its parent path, and none of them is ever
        // queued.
        QCOMPARE(run.Skipped, (QList<QByteArray>{"/r/../../escape", "/r/back\\slash", "/r/esc\x1b[2Jname"}));
        QCOMPARE(run.EventsAfterResult, 0);
        QVERIFY(server.Commands().contains("CWD /r/a"));
    }

    // Links are never entered: one the server sizes is a file, the rest are skipped. A folder
    // that cannot be entered is reported and the walk goes on; a server that shows a folder in
    // every folder is stopped by the depth guard.
    void searchGuards()
    {
        TFakeFtpServer server;
        server.Script("USER", "230 in\r\n");
        server.Script("CWD", "250 ok\r\n");
        // This entry, keyed by the full command, refuses only /r/locked, while the CWD entry above
        // lets every other folder be entered.
        server.Script("CWD /r/locked", "550 Permission denied\r\n");
        // A link the server will not size is skipped. A link it sizes, here flink with 9 bytes, is
        // treated as a file.
        server.Script("SIZE /r/loop", "550 not a plain file\r\n");
        server.Script("SIZE /r/flink", "213 9\r\n");
        const QByteArray folder = "drwxr-xr-x 2 u g 0 Jan 01 2020 d\r\n";
        const QByteArray top = "drwxr-xr-x 2 u g 0 Jan 01 2020 locked\r\n"
                               "lrwxrwxrwx 1 u g 1 Jan 01 2020 loop -> .\r\n"
                               "lrwxrwxrwx 1 u g 1 Jan 01 2020 flink -> f\r\n" +
                               folder + FileLine(1, "f");
        server.Script("LIST", TFakeReply::Send("150 here\r\n", top, "226 ok\r\n"));
        // The second listing answers every later LIST with a folder d, making an endless chain
        // /r/d/d/... that only the depth guard ends.
        server.Script("LIST", TFakeReply::Send("150 here\r\n", folder, "226 ok\r\n"));
        server.Script("QUIT", TFakeReply("221 bye\r\n", true));
        TWorkerRun run;
        run.AimAt(server);
        run.Worker->RemoteFile = "/r";
        // With depth 2, /r/d/ and /r/d/d/ are walked, while /r/d/d/d/ lies beyond the guard and is
        // reported failed without a CWD.
        run.Worker->MaxSearchDepth = 2;
        run.Worker->StartSearch();
        QVERIFY(run.Wait());
        QCOMPARE(run.Report.Outcome, qint32(woSearched));
        // /r/locked/ shows up as a folder and also in FailedFolders, because its CWD is refused.
        QCOMPARE(run.Folders, (QList<QByteArray>{"/r/", "/r/locked/", "/r/d/", "/r/d/d/"}));
        QCOMPARE(run.Files, (QList<QPair<QByteArray, qint64>>{{"/r/flink", 9}, {"/r/f", 1}}));
        QCOMPARE(run.Skipped, QList<QByteArray>{"/r/loop"});
        QCOMPARE(run.FailedFolders, (QList<QByteArray>{"/r/locked/", "/r/d/d/d/"}));
        const QList<QByteArray> sent = server.Commands();
        // Links are never entered, whether they end up counted as files or skipped.
        QVERIFY(!sent.contains("CWD /r/loop") && !sent.contains("CWD /r/flink"));
        QVERIFY(!sent.contains("CWD /r/d/d/d"));
    }

    void safeNames_data()
    {
        // The rows say which names SafeName accepts.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << QByteArray("a.txt") << true;
        // Dots inside a name are fine. Only the whole names "." and ".." are refused.
        QTest::newRow("dots inside") << QByteArray("a..b") << true;
        QTest::newRow("dot") << QByteArray(".") << false;
        QTest::newRow("dotdot") << QByteArray("..") << false;
        QTest::newRow("slash") << QByteArray("a/b") << false;
        // A backslash is refused anywhere in a name, just like a slash.
        QTest::newRow("backslash") << QByteArray("..\\b") << false;
        QTest::newRow("empty") << QByteArray() << false;
        // Control characters, whether an escape or a carriage return, make a name unsafe.
        QTest::newRow("escape") << QByteArray("a\x1b[31m") << false;
        QTest::newRow("carriage return") << QByteArray("a\rb") << false;
        // The bytes of a multi-byte UTF-8 character are accepted.
        QTest::newRow("UTF-8") << QByteArray("\xe6\x96\x87") << true;
    }
    void safeNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, safe);
        QCOMPARE(SafeName(name), safe);
    }
};

int main(int argc, char **argv)
{
    TThreadItem::UsePlainThreadEventLoops();  // the event dispatcher the program's workers have
    QCoreApplication app(argc, argv);
    TstThreadItem test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_threaditem.moc"
