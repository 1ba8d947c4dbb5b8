// A real browse against pyftpdlib: log in, list, create, rename, chmod, delete a real tree,
// and a file downloaded and uploaded for the editor; names with blanks listed by vsftpd.
#include "sessiontest.h"
#include "tpyftpdserver.h"
#include "ttlsservers.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <algorithm>

namespace {
// Creates any missing parent folders first, so nested paths such as tree/sub/deeper/c.txt need one
// call; a failed open records a test failure and returns from Write only, while the calling test
// keeps running.
void Write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives an empty array when the file cannot be opened, so a missing file compares unequal to any
// non-empty expected text instead of stopping the test.
QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

class TestSessionReal : public QObject {
    Q_OBJECT

private slots:
    // Two rows run the whole browse once with Settings.Passive on and once with it off, so both
    // data connection modes reach the server.
    void browse_data()
    {
        QTest::addColumn<bool>("passive");
        QTest::newRow("passive") << true;
        QTest::newRow("active") << false;
    }

    void browse()
    {
        QFETCH(bool, passive);
        TPyFtpdServer server;
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        const QString home = server.Home();
        // Files go straight into the server's home folder, which the session sees as / (checked
        // below); tree gets three levels so the later delete has to recurse.
        Write(home + QStringLiteral("/top.txt"), "top\n");
        Write(home + QStringLiteral("/tree/a.txt"), "a\n");
        Write(home + QStringLiteral("/tree/sub/b.txt"), "b\n");
        Write(home + QStringLiteral("/tree/sub/deeper/c.txt"), "c\n");

        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        // The log is attached before Connect so it records the "list" and "ready" lines the steps
        // below wait on.
        log.Attach(s);
        s.Settings.Host = QStringLiteral("127.0.0.1");
        s.Settings.Port = server.PortText();
        s.Settings.UserName = QString::fromUtf8(server.User());
        s.Settings.Password = QString::fromUtf8(server.Password());
        s.Settings.Passive = passive;
        s.SetWaitTimeoutMs(5000);
        // True only when no command is running and none is queued; waiting on it keeps the next
        // step from joining a queue that is still busy.
        auto idle = [&] { return !s.Busy() && s.QueuedCount() == 0; };

        s.Connect();
        // The "list" line marks the first listing as finished, so the name checks below read a
        // complete listing.
        QTRY_VERIFY(log.Lines.contains(QStringLiteral("list")));
        QVERIFY(s.LoggedIn());
        QCOMPARE(s.HomeDir(), QByteArray("/"));
        QCOMPARE(s.CurrentDir(), QByteArray("/"));
        QVERIFY(ListedNames(s).contains("top.txt"));
        QVERIFY(ListedNames(s).contains("tree"));
        QTRY_VERIFY(idle());

        // Each step clears the log before its command, so the line it waits for cannot be left
        // over from an earlier step.
        log.Lines.clear();
        s.MakeDir("made", true);
        QTRY_VERIFY(log.Lines.contains(QStringLiteral("created:/made")));
        QVERIFY(QFileInfo(home + QStringLiteral("/made")).isDir());

        log.Lines.clear();
        s.Rename("top.txt", "renamed.txt");
        // The rename is followed by a new listing, and that "list" line is what makes the name
        // checks below meaningful.
        QTRY_VERIFY(log.Lines.contains(QStringLiteral("list")));
        QVERIFY(QFile::exists(home + QStringLiteral("/renamed.txt")));
        QVERIFY(ListedNames(s).contains("renamed.txt"));
        QVERIFY(!ListedNames(s).contains("top.txt"));

        log.Lines.clear();
        // Qt keeps separate owner flags in 0x7000, which the 0x0777 mask drops; mode text 600 must
        // leave exactly ReadUser and WriteUser, 0x0600.
        s.SetAttributes({"renamed.txt"}, "600", true);
        QTRY_VERIFY(log.Lines.contains(QStringLiteral("ready")));
        // User, group and other bits: rw- --- ---.
        QCOMPARE(int(QFile::permissions(home + QStringLiteral("/renamed.txt")) & 0x0777), 0x0600);

        log.Lines.clear();
        // The folder entry carries a trailing slash and is removed by walking its tree, which
        // takes many commands, so the wait is raised to ten seconds.
        s.DeleteList({"/tree/", "/renamed.txt"}, true);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(home + QStringLiteral("/tree")), 10000);
        QTRY_VERIFY(log.Lines.contains(QStringLiteral("ready")));
        QVERIFY(!QFile::exists(home + QStringLiteral("/renamed.txt")));
        // No "error:" line means every command in the walk succeeded.
        QVERIFY(log.Of(QStringLiteral("error:")).isEmpty());
        // The walk left the server in a folder it removed; the window lists its folder again.
        log.Lines.clear();
        s.ChangeDir("/", true);
        QTRY_VERIFY(log.Lines.contains(QStringLiteral("list")));
        QVERIFY(!ListedNames(s).contains("tree"));

        // Line ends survive the round trip: the editor's transfers are binary.
        const QByteArray text = "one\ntwo\r\nthree\n";
        // The text mixes LF and CRLF endings, so a text-mode conversion in either direction would
        // change the bytes compared below.
        Write(home + QStringLiteral("/edit.txt"), text);
        QTemporaryDir local;
        const QString file = local.filePath(QStringLiteral("edit.txt"));
        log.Lines.clear();
        s.DownloadForEdit("edit.txt", file);
        QTRY_VERIFY(log.Lines.contains(QStringLiteral("downloaded")));
        QCOMPARE(Read(file), text);
        // The appended line makes the local copy differ from the server copy, so the final
        // comparison shows the upload replaced the file.
        Write(file, text + "four\n");
        s.UploadEdited(file, "/edit.txt");
        QTRY_VERIFY(log.Lines.contains(QStringLiteral("uploaded")));
        QCOMPARE(Read(home + QStringLiteral("/edit.txt")), text + "four\n");
        QVERIFY(log.Of(QStringLiteral("error:")).isEmpty());

        // These checks come straight after the call, with no wait: Disconnect has already cleared
        // the login and set csIdle when it returns.
        s.Disconnect();
        QVERIFY(!s.LoggedIn());
        QCOMPARE(s.ConnState(), csIdle);
    }

    // Every completion is reported with its command and result, also where the session
    // logs nothing (the delete walk) or ends without a ready notice.
    void completionsReported()
    {
        TPyFtpdServer server;
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        Write(server.Home() + QStringLiteral("/f.txt"), "f");
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        s.Settings.Host = QStringLiteral("127.0.0.1");
        s.Settings.Port = server.PortText();
        s.Settings.UserName = QString::fromUtf8(server.User());
        s.Settings.Password = QString::fromUtf8(server.Password());
        s.Settings.Passive = true;
        s.Connect();
        QTRY_VERIFY(log.Lines.contains(QStringLiteral("ready")));
        // Done entries read command, reply code and a flag, joined by colons; the finished listing
        // of the home folder shows up as the directory command with 226 and flag 0.
        QVERIFY(log.Done.contains(QStringLiteral("%1:226:0").arg(int(fcDir))));

        log.Lines.clear();
        log.Done.clear();
        // none.txt does not exist, so the second delete gets 550 and flag 1, and both completions
        // are still reported, in order.
        s.DeleteList({"/f.txt", "/none.txt"}, true);
        QTRY_VERIFY(log.Lines.contains(QStringLiteral("ready")));
        QCOMPARE(log.Done, (QStringList{QStringLiteral("%1:250:0").arg(int(fcDele)),
                                        QStringLiteral("%1:550:1").arg(int(fcDele))}));

        log.Done.clear();
        s.SetAttributes({"none.txt"}, "600", true);
        // QTRY_COMPARE polls the Done list itself, because a failed chmod on a missing name gives
        // no "ready" line to wait for.
        QTRY_COMPARE(log.Done, QStringList{QStringLiteral("%1:550:1").arg(int(fcChMod))});
    }

    // vsftpd lists by LIST alone: names with leading and trailing blanks come back whole.
    void blankNamesOnVsftpd()
    {
        TVsftpdServer server;
        // The test is skipped rather than failed when no vsftpd server can be started.
        if (!server.IsRunning())
            QSKIP(qPrintable(server.SkipReason()));
        // The names have two leading blanks, one leading blank and two trailing blanks, plus a
        // folder with leading blanks, so blanks at both ends of a name must survive the listing
        // parse.
        Write(server.Home() + QStringLiteral("/  two lead.bin"), "12 bytes....");
        Write(server.Home() + QStringLiteral("/ one"), "1");
        Write(server.Home() + QStringLiteral("/trail  "), "3..");
        Write(server.Home() + QStringLiteral("/  lead dir/x"), "x");
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        s.Settings.Host = QStringLiteral("127.0.0.1");
        s.Settings.Port = server.PortText();
        s.Settings.UserName = QStringLiteral("anonymous");
        s.Settings.Password = QStringLiteral("guest@");
        s.Settings.Passive = true;
        s.Connect();
        QTRY_VERIFY(log.Lines.contains(QStringLiteral("list")));
        QList<QByteArray> names = ListedNames(s);
        // Sorting removes the server's order; a blank sorts before any letter, which puts both
        // two-blank names first and " one" before "trail  ".
        std::sort(names.begin(), names.end());
        QCOMPARE(names, (QList<QByteArray>{"  lead dir", "  two lead.bin", " one", "trail  "}));
        // Exactly one entry, the folder, may be flagged as a directory.
        for (const TFtpDirInfo &info : s.Listing()->Entries)
            QCOMPARE(info.IsDir, info.Name == "  lead dir");
        QVERIFY(log.Of(QStringLiteral("info:无法解析")).isEmpty());
    }

    void wrongPassword()
    {
        TPyFtpdServer server;
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        TFtpMainThread s(nullptr, 5);
        TSessionLog log;
        log.Attach(s);
        s.Settings.Host = QStringLiteral("127.0.0.1");
        s.Settings.Port = server.PortText();
        s.Settings.UserName = QString::fromUtf8(server.User());
        s.Settings.Password = QStringLiteral("wrong");
        s.Connect();
        // A failed login returns the session to csIdle; the longer wait leaves room for every
        // login attempt to fail.
        QTRY_VERIFY_WITH_TIMEOUT(s.ConnState() == csIdle, 10000);
        QVERIFY(!s.LoggedIn());
        QVERIFY(log.Lines.contains(QStringLiteral("error:无法登录到 127.0.0.1:%1:0").arg(server.Port())));
        QVERIFY(log.Lines.contains(QStringLiteral("error:所有登录尝试均已失败。:0")));
    }
};

QTEST_GUILESS_MAIN(TestSessionReal)
#include "tst_sessionreal.moc"
