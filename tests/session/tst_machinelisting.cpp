// FEAT, MLSD and MLST against real servers (pyftpdlib, and ProFTPD where it can run here):
// the session's listing with names with blanks, times given in UTC read in the local zone,
// rights, a link, and a folder downloaded through the queue.
#include "daycount.h"
#include "sessiontest.h"
#include "tproftpdserver.h"
#include "tpyftpdserver.h"
#include "tthreadmanager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <ctime>
#include <memory>

namespace {
// Creates the parent folders first; returns false if the file cannot be opened or fewer bytes than
// given were written, which the QVERIFY calls in Check turn into failures.
bool Write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// An absent or unreadable file reads as "<missing>", so a failed comparison shows the download did
// not arrive rather than showing an empty file.
QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// 2024-01-02 03:04:05 UTC, which is 11:04:05 in Shanghai.
const QDateTime kModified(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone::utc());

// Where a server is and who may log in.
struct TServerAt {
    // Port as text, as the session settings take it; Home is the local folder the server serves,
    // where Check builds its tree.
    QString Port;
    QString Home;
    QString User;
    QString Password;
    bool LinkListed;  // the listing shows a link as a link, not as the file it points to
};

// First entry whose name bytes equal name exactly, or null when there is none; the pointer is into
// listing.Entries and is valid only while that listing lives.
const TFtpDirInfo *Entry(const TListing &listing, const QByteArray &name)
{
    for (const TFtpDirInfo &info : listing.Entries)
        if (info.Name == name)
            return &info;
    return nullptr;
}
}  // namespace

// Each server row builds the same tree in the server's home, then checks both the session's parsed
// listing and a queued download of the whole folder.
class TestMachineListing : public QObject {
    Q_OBJECT

private slots:
    // A zone away from UTC, so a time taken as local where it is UTC shows.
    void initTestCase()
    {
        // tzset makes the C library read the new TZ at once; Shanghai is UTC+8, so a UTC time
        // wrongly kept as local is eight hours off.
        qputenv("TZ", "Asia/Shanghai");
        tzset();
    }

    void servers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pyftpdlib") << QStringLiteral("pyftpdlib");
        QTest::newRow("ProFTPD") << QStringLiteral("ProFTPD");
    }

    void servers()
    {
        QFETCH(QString, kind);
        // pyftpdlib must start, so a failure to start fails the test; ProFTPD is skipped where it
        // cannot be started.
        if (kind == QLatin1String("pyftpdlib")) {
            TPyFtpdServer server;
            QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
            // pyftpdlib rows expect the link to be listed as the file it points to; ProFTPD rows
            // expect it to be listed as a link.
            Check({server.PortText(), server.Home(), QString::fromUtf8(server.User()),
                   QString::fromUtf8(server.Password()), false});
        } else {
            TProFtpdServer server;
            if (!server.IsRunning())
                QSKIP(qPrintable(server.ErrorText()));
            Check({server.PortText(), server.Home(), QString::fromUtf8(server.User()),
                   QString::fromUtf8(server.Password()), true});
        }
    }

private:
    void Check(const TServerAt &server)
    {
        const QString tree = server.Home + QStringLiteral("/tree");
        // A name with two blanks, and a folder with a blank, check that machine-listing names are
        // taken whole and not split on spaces.
        QVERIFY(Write(tree + QStringLiteral("/a  b.txt"), "hello"));
        QVERIFY(Write(tree + QStringLiteral("/sub dir/in.txt"), "one\ntwo\n"));
        // The link target is relative, so it resolves inside the tree wherever the server's home
        // is.
        QVERIFY(QFile::link(QStringLiteral("a  b.txt"), tree + QStringLiteral("/link")));
        QFile file(tree + QStringLiteral("/a  b.txt"));
        // The time is set after writing, since the write itself would change it.
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(kModified, QFileDevice::FileModificationTime));
        file.close();

        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        s.Settings.Host = QStringLiteral("127.0.0.1");
        s.Settings.Port = server.Port;
        s.Settings.UserName = server.User;
        s.Settings.Password = server.Password;
        s.Settings.Passive = true;
        // A relative initial folder is joined to the home folder the server reports.
        s.Settings.InitialDir = "tree";
        s.SetWaitTimeoutMs(5000);
        s.Connect();
        // The first listing ends the wait; an error line before it fails the next check, with the
        // whole log shown.
        QTRY_VERIFY_WITH_TIMEOUT(log.Lines.contains(QStringLiteral("list")), 10000);
        QVERIFY2(log.Of(QStringLiteral("error:")).isEmpty(), qPrintable(log.Lines.join(QLatin1Char('\n'))));
        QVERIFY(log.Lines.contains(QStringLiteral("cmd:MLSD")));
        QVERIFY(log.Lines.contains(QStringLiteral("cmd:OPTS UTF8 ON")));

        const TListing &listing = *s.Listing();
        QCOMPARE(listing.Format, TListingFormat::Mlsd);
        QVERIFY(listing.Unreadable.isEmpty());
        const TFtpDirInfo *text = Entry(listing, "a  b.txt");
        QVERIFY(text);
        QCOMPARE(text->Size, qint64(5));
        QCOMPARE(text->Attributes, QByteArray("-rw-r--r--"));
        // The expected time is days since 1899-12-30 plus the fraction of the day. 2024-01-02 is
        // day 45293, and 11:04:05 is 39845 seconds, so 39845/86400 ≈ 0.4612. That gives about
        // 45293.4612, the UTC time seen in Shanghai's zone.
        const double shanghai = QDate(1899, 12, 30).daysTo(QDate(2024, 1, 2)) + (11 * 3600 + 4 * 60 + 5) / 86400.0;
        // Both sides pass through SecondsOfDays, so the check compares the same conversion of each
        // value rather than raw doubles.
        QCOMPARE(SecondsOfDays(text->ModTime), SecondsOfDays(shanghai));
        const TFtpDirInfo *folder = Entry(listing, "sub dir");
        // The folder with a blank must be a folder and must not be taken for a link.
        QVERIFY(folder && folder->IsDir && !folder->IsLink);
        const TFtpDirInfo *link = Entry(listing, "link");
        QVERIFY(link);
        QCOMPARE(link->IsLink, server.LinkListed);

        // The whole folder through the queue: a folder search by MLSD, then the files.
        TThreadManager manager(nullptr, 10);
        QSignalSpy idle(&manager, &TThreadManager::OnQueueIdle);
        QSignalSpy errors(&manager, &TThreadManager::OnError);
        // Two workers, and one try per item so a failure shows as an error instead of being
        // retried, with a 10-second limit per worker.
        manager.MaxThread = 2;
        manager.TransferType = 2;
        manager.DefaultTries = 1;
        manager.WorkerTimeOutMs = 10000;
        QTemporaryDir local;
        TFtpInfo item;
        item.Host = s.Settings.Host;
        item.Port = server.Port;
        item.UserName = server.User;
        item.Password = server.Password;
        item.Passive = item.NoProxy = item.IsDir = true;
        item.ReplaceMode = 1;
        item.RemoteSize = -1;
        // RemoteFile is the session's current folder, which ends in "tree/". Dropping those five
        // characters leaves its parent as RemoteBase: "/srv/tree/" gives "/srv/". The files then
        // land under tree/ in the local folder.
        item.RemoteFile = s.CurrentDir();
        item.RemoteBase = s.CurrentDir().chopped(5);  // without "tree/"
        item.LocalFile = local.path() + QLatin1Char('/');
        manager.QueueDownload(TSiteTag(), item);
        // Waits up to 30 seconds for the queue to report idle; errors are checked only after that.
        QVERIFY(QTest::qWaitFor([&] { return !idle.isEmpty(); }, 30000));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.isEmpty() ? QString() : errors.first().first().toString()));
        QCOMPARE(Read(local.filePath(QStringLiteral("tree/a  b.txt"))), QByteArray("hello"));
        // On both servers the link arrives as a file holding its target's bytes, whether or not
        // the listing showed it as a link.
        QCOMPARE(Read(local.filePath(QStringLiteral("tree/link"))), QByteArray("hello"));
        QCOMPARE(Read(local.filePath(QStringLiteral("tree/sub dir/in.txt"))), QByteArray("one\ntwo\n"));
    }
};

QTEST_GUILESS_MAIN(TestMachineListing)
#include "tst_machinelisting.moc"
