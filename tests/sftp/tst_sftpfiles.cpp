// Listing, file operations and transfers on a real sshd, with their failures, abort and dropped connections.
#include "sftptest.h"

#include "daycount.h"
#include "rawnames.h"
#include "tfilesizelimit.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <csignal>
#include <sys/stat.h>
#include <thread>
#include <utime.h>

using namespace sftptest;

// Each test function works against the sshd held in m_server, which runs on this machine: the
// server's Home() is a local folder that the tests fill and inspect directly with QFile, QFileInfo
// and stat. m_server and m_log come from TSftpTestSite.
class TestSftpFiles : public QObject, protected TSftpTestSite {
    Q_OBJECT

    QByteArray m_big;

private slots:
    // When no sshd can be started, every test in the class is skipped rather than failed.
    void initTestCase()
    {
        m_server = std::make_unique<TSftpServer>();
        if (!m_server->IsRunning())
            QSKIP(qPrintable(m_server->ErrorText()));
        // m_big holds kBig random bytes, made once with seed 7. It is uploaded as big.bin and is
        // the reference that every transfer and partial file is compared against.
        m_big = RandomBytes(kBig, 7);
        QVERIFY(m_server->PutFile(QStringLiteral("big.bin"), m_big));
    }
    // Runs before each test function and each data row, so the log that a row checks holds only
    // that row's own output.
    void init() { m_log.clear(); }

    // Lists a folder holding a file, a subfolder, a symbolic link and a file whose name is not
    // valid UTF-8. It then checks the fields of each entry, Stat with and without following the
    // link, and that a failed listing leaves the session usable.
    void listing()
    {
        QVERIFY(m_server->PutFile(QStringLiteral("list/file.txt"), "12345"));
        // Puts a file inside list/folder, so that folder exists. That file is not itself an entry
        // of list.
        QVERIFY(m_server->PutFile(QStringLiteral("list/folder/inner"), "x"));
        const QString folder = m_server->Home() + QStringLiteral("/list");
        const QByteArray rawName = QByteArray("caf\xe9.txt");  // Latin-1: no UTF-8
        // Held until the end of the test and tied to the list folder, which holds the raw-named
        // file.
        const TRawCleanup cleanup{QFile::encodeName(folder)};
        QVERIFY(MakeRawFile(QFile::encodeName(folder) + '/' + rawName, "abc"));
        // The link target is relative, so the link resolves to the file.txt in the same folder.
        QVERIFY(QFile::link(QStringLiteral("file.txt"), folder + QStringLiteral("/link")));
        // These permission bits are 0644, which shows as "-rw-r--r--" in the check further down.
        QVERIFY(QFile::setPermissions(folder + QStringLiteral("/file.txt"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        const qint64 when = 1700000000;  // 2023-11-14 22:13:20 UTC
        const utimbuf times{time_t(when), time_t(when)};
        QCOMPARE(::utime(QFile::encodeName(folder + QStringLiteral("/file.txt")).constData(), &times), 0);

        TSftpClient client;
        ConnectByKey(client);
        TListing listing;
        QVERIFY2(client.List(QFile::encodeName(folder), listing), qPrintable(client.LastError().Text));
        QCOMPARE(listing.Format, TListingFormat::Mlsd);
        // Four entries: file.txt, folder, link and the raw name. The inner file of folder is not
        // counted, and the check expects no "." or ".." entries.
        QCOMPARE(listing.Entries.size(), size_t(4));
        // Returns a default TFtpDirInfo when the name is absent. Its empty Name then fails the
        // first comparison in the loop.
        const auto find = [&](const QByteArray &name) {
            for (const TFtpDirInfo &info : listing.Entries)
                if (info.Name == name)
                    return info;
            return TFtpDirInfo();
        };
        struct TRow {
            QByteArray Name;
            bool IsDir, IsLink;
            char Type;
        };
        // In the listing, the link is expected with IsDir true and type 'l'. The followed Stat
        // below reports the same path as a plain file.
        for (const TRow &row : {TRow{"file.txt", false, false, '-'}, TRow{"folder", true, false, 'd'},
                                TRow{"link", true, true, 'l'}, TRow{rawName, false, false, '-'}}) {
            const TFtpDirInfo info = find(row.Name);
            QCOMPARE(info.Name, row.Name);
            QCOMPARE(info.IsDir, row.IsDir);
            QCOMPARE(info.IsLink, row.IsLink);
            QCOMPARE(info.Attributes.left(1), QByteArray(1, row.Type));
            QVERIFY(!info.Owner.isEmpty());
            QVERIFY(info.ModTime > 0);
        }
        const TFtpDirInfo file = find("file.txt");
        QCOMPARE(file.Size, qint64(5));
        QCOMPARE(file.Attributes, QByteArray("-rw-r--r--"));
        // The listed time is compared through the day-count helpers against the UTC time that
        // utime set above.
        QCOMPARE(SecondsOfDays(file.ModTime), SecondsOfDays(LocalDaysFromUtc(when)));
        // The raw-named file was written with the three bytes "abc".
        QCOMPARE(find(rawName).Size, qint64(3));

        TFtpDirInfo followed, link;
        // The last argument picks whether Stat follows the link. Followed, it reports the 5-byte
        // file.txt, but under the name "link".
        QVERIFY(client.Stat(QFile::encodeName(folder) + "/link", followed, true));
        QVERIFY(client.Stat(QFile::encodeName(folder) + "/link", link, false));
        QCOMPARE(followed.Name, QByteArray("link"));
        QVERIFY(!followed.IsLink && !followed.IsDir);
        QCOMPARE(followed.Size, qint64(5));
        QVERIFY(link.IsLink);

        TListing missing;
        // A missing folder fails with a remote status while the connection stays open.
        QVERIFY(!client.List(QFile::encodeName(folder) + "/nothing", missing));
        QCOMPARE(client.LastError().Fault, TSftpFault::Remote);
        QCOMPARE(client.LastError().Status, 2u);  // SSH_FX_NO_SUCH_FILE
        QVERIFY(client.IsConnected());
    }

    // Each row sets a direction, an upload mode, what the target holds beforehand and the start
    // offset.
    void transfer_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<int>("mode");           // TUploadMode for uploads
        QTest::addColumn<QByteArray>("before");  // the target before the transfer; "-" for none
        QTest::addColumn<qint64>("offset");
        const int replace = int(TSftpClient::TUploadMode::Replace), resume = int(TSftpClient::TUploadMode::Resume),
                  append = int(TSftpClient::TUploadMode::Append);
        // An offset a little past the middle of the file. For the resume rows, the first middle
        // bytes of the target already match the source.
        const qint64 middle = kBig / 2 + 12345;
        // Made with the same arguments as m_big, so the prefix used by the resume rows is taken to
        // be the start of the file being sent.
        const QByteArray big = RandomBytes(kBig, 7);
        QTest::newRow("download") << false << replace << QByteArray("-") << qint64(0);
        // The target starts 100 bytes longer than the source. The size check in transfer then
        // shows whether the transfer left the extra bytes behind.
        QTest::newRow("download over a longer file") << false << replace << QByteArray(kBig + 100, 'x') << qint64(0);
        // Download takes no mode: for download rows only the offset matters, and the mode column
        // only feeds the append check.
        QTest::newRow("download resumed") << false << resume << (big.left(middle) + "stale tail") << middle;
        QTest::newRow("upload") << true << replace << QByteArray("-") << qint64(0);
        QTest::newRow("upload over a longer file") << true << replace << QByteArray(kBig + 100, 'x') << qint64(0);
        QTest::newRow("upload resumed") << true << resume << (big.left(middle) + "stale tail") << middle;
        QTest::newRow("upload appended") << true << append << QByteArray("head of the remote file\n") << qint64(0);
        QTest::newRow("upload appended from an offset") << true << append << QByteArray("head") << middle;
    }
    void transfer()
    {
        QFETCH(bool, upload);
        QFETCH(int, mode);
        QFETCH(QByteArray, before);
        QFETCH(qint64, offset);
        // The file name comes from the data tag with its spaces removed. For example, "download
        // resumed" gives "tdownloadresumed.bin", so each row uses its own files.
        const QString name = QStringLiteral("t%1.bin").arg(QString::fromLatin1(QTest::currentDataTag())).remove(QLatin1Char(' '));
        const QString local = Local(name);
        const QString remote = m_server->Home() + QLatin1Char('/') + name;
        // Removes any leftovers from an earlier run before the row sets up its own state.
        QFile::remove(local);
        QFile::remove(remote);
        if (upload) {
            QVERIFY(WriteAll(local, m_big));
            if (before != "-")
                QVERIFY(m_server->PutFile(name, before));
        } else {
            QVERIFY(m_server->PutFile(name, m_big));
            if (before != "-")
                QVERIFY(WriteAll(local, before));
        }
        TSftpClient client;
        ConnectByKey(client);
        qint64 last = 0;
        int calls = 0;
        TSftpTransferHooks hooks;
        hooks.Progress = [&](qint64 done, qint64 total) {
            ++calls;
            last = done;
            // The callback answers true only while the reported total is kBig, even for the
            // resumed and appended rows, and each row expects the transfer to succeed with these
            // answers.
            return total == kBig;
        };
        const bool ok = upload ? client.Upload(local, QFile::encodeName(remote), TSftpClient::TUploadMode(mode), offset, hooks)
                               : client.Download(QFile::encodeName(remote), local, offset, hooks);
        QVERIFY2(ok, qPrintable(client.LastError().Text));
        // An append keeps the old remote content and adds the source from the offset. For example,
        // "upload appended from an offset" expects "head" followed by m_big from byte kBig / 2 +
        // 12345. Every other row expects exactly m_big.
        const QByteArray expected = mode == int(TSftpClient::TUploadMode::Append) ? before + m_big.mid(offset) : m_big;
        const QByteArray result = ReadAll(upload ? remote : local);
        QCOMPARE(result.size(), expected.size());
        QVERIFY(result == expected);
        // The last progress value equals kBig even when the transfer starts at middle. So done
        // counts the position in the source, not the bytes moved in this call.
        QCOMPARE(last, kBig);
        QVERIFY(calls > 10);
    }

    // Each operation is checked on the server's folder through the local file system rather than
    // through the client.
    void fileOperations()
    {
        TSftpClient client;
        ConnectByKey(client);
        const QString home = m_server->Home();
        QVERIFY(m_server->PutFile(QStringLiteral("ops/file"), "data"));
        QVERIFY(client.MakeDir(Remote(QStringLiteral("ops/made")), 0750));
        QVERIFY(QFileInfo(home + QStringLiteral("/ops/made")).isDir());
        QVERIFY(client.Rename(Remote(QStringLiteral("ops/made")), Remote(QStringLiteral("ops/renamed"))));
        QVERIFY(QFileInfo(home + QStringLiteral("/ops/renamed")).isDir());
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/ops/made")));
        QVERIFY(client.Chmod(Remote(QStringLiteral("ops/file")), 0640));
        struct stat facts {};
        QCOMPARE(::stat(QFile::encodeName(home + QStringLiteral("/ops/file")).constData(), &facts), 0);
        // The mask keeps the permission bits and drops the file-type bits of st_mode.
        QCOMPARE(facts.st_mode & 07777, 0640u);
        QVERIFY(client.SetModTime(Remote(QStringLiteral("ops/file")), 1600000000));
        QCOMPARE(QFileInfo(home + QStringLiteral("/ops/file")).lastModified().toSecsSinceEpoch(), 1600000000);
        QVERIFY(client.Remove(Remote(QStringLiteral("ops/file"))));
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/ops/file")));
        QVERIFY(client.RemoveDir(Remote(QStringLiteral("ops/renamed"))));
        QVERIFY(!QFileInfo::exists(home + QStringLiteral("/ops/renamed")));
    }

    // The status column holds SFTP status codes: 2 is SSH_FX_NO_SUCH_FILE and 4 is SSH_FX_FAILURE.
    void failedOperations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<uint>("status");  // SSH_FX_*
        QTest::newRow("remove a missing file") << QStringLiteral("remove") << 2u;
        QTest::newRow("remove a folder with files") << QStringLiteral("rmdir") << 4u;
        QTest::newRow("make a folder that exists") << QStringLiteral("mkdir") << 11u;  // FILE_ALREADY_EXISTS
        QTest::newRow("rename a missing file") << QStringLiteral("rename") << 2u;
        QTest::newRow("download a missing file") << QStringLiteral("download") << 2u;
        QTest::newRow("upload into a missing folder") << QStringLiteral("upload") << 2u;
    }
    void failedOperations()
    {
        QFETCH(QString, operation);
        QFETCH(uint, status);
        // full/file makes full a folder that exists and is not empty. The rmdir row then fails on
        // it, and so does the mkdir row.
        QVERIFY(m_server->PutFile(QStringLiteral("full/file"), "x"));
        // The local source for the upload row. Only its target folder is missing.
        QVERIFY(WriteAll(Local(QStringLiteral("up")), "x"));
        TSftpClient client;
        ConnectByKey(client);
        const QByteArray missing = Remote(QStringLiteral("missing"));
        bool ok = true;
        if (operation == QLatin1String("remove"))
            ok = client.Remove(missing);
        else if (operation == QLatin1String("rmdir"))
            ok = client.RemoveDir(Remote(QStringLiteral("full")));
        else if (operation == QLatin1String("mkdir"))
            ok = client.MakeDir(Remote(QStringLiteral("full")));
        else if (operation == QLatin1String("rename"))
            ok = client.Rename(missing, Remote(QStringLiteral("other")));
        else if (operation == QLatin1String("download"))
            ok = client.Download(missing, Local(QStringLiteral("down")));
        else
            ok = client.Upload(Local(QStringLiteral("up")), missing + "/file");
        QVERIFY(!ok);
        QCOMPARE(client.LastError().Fault, TSftpFault::Remote);
        QCOMPARE(client.LastError().Status, status);
        QVERIFY(!client.LastError().Text.isEmpty());
        // After any of these remote failures, the same session must still answer.
        QVERIFY(client.IsConnected());
        QVERIFY(!client.HomePath().isEmpty());  // the session goes on
    }

    void localFault()
    {
        TSftpClient client;
        ConnectByKey(client);
        // The remote file exists; only the local folder is missing, so the fault is counted as
        // local.
        QVERIFY(!client.Download(Remote(QStringLiteral("big.bin")), Local(QStringLiteral("no/such/folder/file"))));
        QCOMPARE(client.LastError().Fault, TSftpFault::Local);
        QVERIFY(!client.Upload(Local(QStringLiteral("no-such-file")), Remote(QStringLiteral("x"))));
        QCOMPARE(client.LastError().Fault, TSftpFault::Local);
        QVERIFY(WriteAll(Local(QStringLiteral("short")), "12345"));
        // Offset 6 lies past the end of the 5-byte local file. The download is refused, and the
        // next check shows that the file is left as it was.
        QVERIFY(!client.Download(Remote(QStringLiteral("big.bin")), Local(QStringLiteral("short")), 6));  // past its end
        QCOMPARE(client.LastError().Fault, TSftpFault::Local);
        QCOMPARE(ReadAll(Local(QStringLiteral("short"))), QByteArray("12345"));
        {
            TFileSizeLimit full(1024 * 1024);  // writes past 1 MiB fail as on a full disk
            // The size limit lasts only for this block, so the partial file can be read once the
            // block has ended.
            QVERIFY(!client.Download(Remote(QStringLiteral("big.bin")), Local(QStringLiteral("full"))));
        }
        QCOMPARE(client.LastError().Fault, TSftpFault::Local);
        const QByteArray partial = ReadAll(Local(QStringLiteral("full")));
        QCOMPARE(partial.size(), 1024 * 1024);  // what arrived is kept for a resume
        QVERIFY(m_big.startsWith(partial));
        // Local failures, including the write error, keep the connection.
        QVERIFY(client.IsConnected());
    }

    // Abort() from another thread ends a running transfer within moments; the connection stays
    // usable. A server gone silent is given up on, still within moments, not the time-out.
    void abortMidTransfer_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<bool>("silent");
        QTest::newRow("download") << false << false;
        QTest::newRow("upload") << true << false;
        QTest::newRow("download, server silent") << false << true;
    }
    // The aborter thread waits until an eighth of the file has passed. In the silent row it first
    // stops the server's sessions, then calls Abort while the transfer runs on this thread.
    void abortMidTransfer()
    {
        QFETCH(bool, upload);
        QFETCH(bool, silent);
        const QString local = Local(QStringLiteral("abort.bin"));
        const QByteArray remote = Remote(QStringLiteral("abort.bin"));
        QVERIFY(WriteAll(local, m_big));
        TSftpClient client;
        ConnectByKey(client);
        // Atomic because the progress callback writes it on this thread while the aborter thread
        // reads it.
        std::atomic<qint64> progress{0};
        TSftpTransferHooks hooks;
        hooks.Progress = [&](qint64 done, qint64) {
            progress = done;
            return true;
        };
        hooks.Throttle = [](qint64) { QThread::msleep(5); };  // slow enough to be caught in the middle
        QElapsedTimer sinceAbort;
        std::thread aborter([&] {
            while (progress < kBig / 8)
                QThread::msleep(1);
            if (silent) {
                m_server->SignalSessions(SIGSTOP);
                QThread::msleep(500);  // what was under way has arrived; the client waits
            }
            // The timer starts just before Abort, so the elapsed time measures how long the client
            // takes to give up.
            sinceAbort.start();
            client.Abort();
        });
        const bool ok = upload ? client.Upload(local, remote, TSftpClient::TUploadMode::Replace, 0, hooks)
                               : client.Download(Remote(QStringLiteral("big.bin")), local, 0, hooks);
        aborter.join();
        // The stopped sessions are killed so that they do not linger past this row.
        if (silent)
            m_server->SignalSessions(SIGKILL);
        QVERIFY(!ok);
        QCOMPARE(client.LastError().Fault, TSftpFault::Aborted);
        // The silent row gets 5000 ms and the others 2000 ms. On failure, the message gives the
        // time that was measured.
        QVERIFY2(sinceAbort.elapsed() < (silent ? 5000 : 2000), qPrintable(QString::number(sinceAbort.elapsed())));
        QVERIFY(progress < kBig);
        // For the upload row, the partial file is the remote one, read from the server's folder as
        // a local path.
        const QByteArray partial = ReadAll(upload ? QFile::decodeName(remote) : local);
        QVERIFY(partial.size() < kBig);
        QVERIFY(m_big.startsWith(partial));
        // An abort while the server was silent costs the connection; an abort while it answered
        // keeps it.
        QCOMPARE(client.IsConnected(), !silent);
        if (!silent) {
            QVERIFY(client.Download(Remote(QStringLiteral("big.bin")), local));  // the abort is spent
            QVERIFY(ReadAll(local) == m_big);
        }
    }

    // A connection that drops (the server's session killed) or goes silent (stopped) mid-download
    // ends with a connection fault and the partial file, which a new connection resumes.
    void droppedMidDownload_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("killed") << int(SIGKILL);
        QTest::newRow("silent") << int(SIGSTOP);
    }
    void droppedMidDownload()
    {
        QFETCH(int, signal);
        // Uses its own server so the killed or stopped sessions leave m_server untouched.
        TSftpServer server;  // its own: its sessions are killed
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        QVERIFY(server.PutFile(QStringLiteral("big.bin"), m_big));
        const QString local = Local(QStringLiteral("dropped.bin"));
        // The connection and options are filled in by hand for this server's port, user, key and
        // known_hosts file.
        TConnection connection = Connection();
        connection.Port = server.PortText();
        connection.UserName = server.User();
        TSftpOptions options;
        options.KeyFile = server.KeyFile();
        options.KnownHostsFile = server.KnownHostsFile();
        options.UseAgent = false;
        // A 2000 ms time-out is what ends the wait in the stopped row.
        options.TimeoutMs = 2000;
        const QByteArray remote = QFile::encodeName(server.Home() + QStringLiteral("/big.bin"));
        TSftpClient client;
        client.SetCallbacks(Logging());
        QVERIFY(client.Connect(connection, options));
        bool signalled = false;
        TSftpTransferHooks hooks;
        hooks.Progress = [&](qint64 done, qint64) {
            // The signal is sent once, after at least a quarter of the file has arrived. signalled
            // turns true only when at least one session got the signal.
            if (!signalled && done >= kBig / 4)
                signalled = server.SignalSessions(signal) > 0;
            return true;
        };
        // Slows the transfer so the signal arrives while it is still running.
        hooks.Throttle = [](qint64) { QThread::msleep(2); };
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!client.Download(remote, local, 0, hooks));
        QVERIFY(signalled);
        QCOMPARE(client.LastError().Fault, TSftpFault::Connection);
        QVERIFY(timer.elapsed() < 20000);
        QVERIFY(!client.IsConnected());
        // The stopped session is killed once the client has given up.
        if (signal == SIGSTOP)
            server.SignalSessions(SIGKILL);
        const QByteArray partial = ReadAll(local);
        // At least the quarter reported before the signal reached the file, but not the whole
        // file.
        QVERIFY(partial.size() >= kBig / 4 && partial.size() < kBig);
        QVERIFY(m_big.startsWith(partial));

        TSftpClient again;
        again.SetCallbacks(Logging());
        QVERIFY(again.Connect(connection, options));
        // Resumes at the size of the partial file and must end with the complete file.
        QVERIFY2(again.Download(remote, local, partial.size()), qPrintable(again.LastError().Text));
        QVERIFY(ReadAll(local) == m_big);
    }

};

// Builds a main() that runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestSftpFiles)
#include "tst_sftpfiles.moc"
