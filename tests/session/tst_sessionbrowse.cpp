// Browsing against the scripted server: folders and listings, the PORT/PASV fallback,
// creating, renaming, permissions, recursive delete, files for the editor, the folder tree.
#include "sessiontest.h"

#include <QtTest/QAbstractItemModelTester>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using Bytes = QList<QByteArray>;

namespace {
// Fixed-format Unix long-listing lines ending in CRLF; only the name varies, and every file has
// size 5.
QByteArray UnixDir(const char *name) { return QByteArray("drwxr-xr-x 2 u g 0 Jan 01 2020 ") + name + "\r\n"; }
QByteArray UnixFile(const char *name) { return QByteArray("-rw-r--r-- 1 u g 5 Jan 01 2020 ") + name + "\r\n"; }
// A listing answer: a 150, then the text on the data connection, then the final reply. The final
// reply is 226 unless a test gives another, such as 250.
TFakeReply Listing(const QByteArray &text, const char *final = "226 done\r\n")
{
    return TFakeReply::Send("150 listing\r\n", text, final);
}

// A logged-in session whose first listing has ended.
struct TBrowse {
    TFakeFtpServer Server;
    // Declared after the server, so the session is built after it and destroyed before it.
    TFtpMainThread Session{nullptr, 5};
    TSessionLog Log;

    // Attaches the log before Connect so connecting and the log-in are recorded, then waits up to
    // 5 seconds for the first listing to finish.
    bool LogIn()
    {
        Log.Attach(Session);
        AimAt(Session, Server);
        Session.Connect();
        return QTest::qWaitFor([&] { return Idle() && Session.LoggedIn(); }, 5000);
    }
    bool Idle()
    {
        // All three conditions are needed: the server may already have LIST while the session is
        // still reading the reply or still has commands queued.
        return Server.Commands().contains("LIST") && !Session.Busy() && Session.QueuedCount() == 0;
    }
    // Commands sent since `mark` commands had been received.
    Bytes Since(qsizetype mark) const { return Server.Commands().mid(mark); }
};
}  // namespace

class TestSessionBrowse : public QObject {
    Q_OBJECT

private slots:
    void changeDirLists()
    {
        TBrowse b;
        // The log-in uses the replaced PWD and the empty listing; the two Script calls below
        // answer the PWD and LIST of ChangeDir.
        ScriptLogIn(b.Server, {{"PWD", "257 \"/home/u\"\r\n"}, {"LIST", Listing(QByteArray())}});
        b.Server.Script("PWD", "257 \"/pub\" is current\r\n");
        b.Server.Script("LIST", Listing(UnixFile("a.txt")));
        QVERIFY(b.LogIn());
        // Counts the commands already received, so Since(mark) holds only what ChangeDir sent.
        const qsizetype mark = b.Server.Commands().size();
        b.Log.Lines.clear();
        b.Session.ChangeDir("/pub", true);
        QTRY_VERIFY(b.Log.Lines.contains(QStringLiteral("list")));
        const Bytes sent = b.Since(mark);
        // ChangeDir switches to ASCII, adds a trailing slash to the folder, asks PWD, then opens
        // an active data connection. The port part of the PORT argument varies, so element 3 is
        // copied from what was sent and checked by prefix instead.
        QCOMPARE(sent.mid(0, 4), (Bytes{"TYPE A", "CWD /pub/", "PWD", sent.value(3)}));
        QVERIFY(sent[3].startsWith("PORT 127,0,0,1,"));
        QCOMPARE(sent.value(4), QByteArray("LIST"));
        // The current folder keeps the trailing slash, and the listing is the one from the second
        // LIST.
        QCOMPARE(b.Session.CurrentDir(), QByteArray("/pub/"));
        QCOMPARE(ListedNames(b.Session), QList<QByteArray>{"a.txt"});
        QTRY_COMPARE(b.Log.Lines.last(), QStringLiteral("ready"));
    }

    // A line no layout reads is named in the log once per listing; totals and "." are not.
    void unreadableLinesAreLogged()
    {
        TBrowse b;
        // A total line, one file, one line no layout reads, and the . and .. folders: only a.txt
        // ends up listed.
        const QByteArray text = "total 3\r\n" + UnixFile("a.txt") + "what is this\r\n" + UnixDir(".") + UnixDir("..");
        ScriptLogIn(b.Server, {{"LIST", Listing(text)}});
        b.Server.Script("LIST", Listing(text));
        QVERIFY(b.LogIn());
        const QString logged = QStringLiteral("无法解析的列表行: what is this");
        // Of strips "info:" and the message's first four characters, so the expected value is the
        // logged text from its fifth character. Exactly one such line follows the log-in listing.
        QCOMPARE(b.Log.Of(QStringLiteral("info:无法解析")), QStringList{logged.mid(4)});
        b.Session.ChangeDir("/home/u/", true);
        // Relisting the same text logs the line again, two in all: once per listing, not once per
        // session.
        QTRY_COMPARE(b.Log.Count(QStringLiteral("info:") + logged), 2);
        QCOMPARE(ListedNames(b.Session), QList<QByteArray>{"a.txt"});
    }

    // A refused CWD: no listing, the asked-for path stays, the reply is logged as an error;
    // a stray success the server sends after its refusal changes nothing.
    void changeDirRefused_data()
    {
        // Both rows refuse the CWD of ChangeDir; the second also sends a 250 in the same answer,
        // which must change nothing.
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("refused") << QByteArray("550 no such folder\r\n");
        QTest::newRow("refused, then a stray success") << QByteArray("550 no such folder\r\n250 stray\r\n");
    }
    void changeDirRefused()
    {
        QFETCH(QByteArray, reply);
        TBrowse b;
        // The log-in's CWD succeeds; the scripted reply after it answers the CWD of ChangeDir.
        ScriptLogIn(b.Server, {{"CWD", "250 ok\r\n"}});
        b.Server.Script("CWD", reply);
        QVERIFY(b.LogIn());
        const qsizetype mark = b.Server.Commands().size();
        b.Log.Lines.clear();
        b.Session.ChangeDir("/nope", true);
        QTRY_VERIFY(b.Log.Lines.contains(QStringLiteral("ready")));
        // A short wait lets a stray reply, or any extra command, arrive before the checks.
        QTest::qWait(30);
        // Only TYPE A and the CWD are sent: no PWD and no data connection follow a refusal.
        QCOMPARE(b.Since(mark), (Bytes{"TYPE A", "CWD /nope/"}));
        QCOMPARE(b.Session.CurrentDir(), QByteArray("/nope/"));
        // The refusal shows as an error-flagged response, not as an error notification.
        QVERIFY(b.Log.Lines.contains(QStringLiteral("ERR:550 no such folder")));
        QVERIFY(b.Log.Of(QStringLiteral("error:")).isEmpty());
    }

    void initialFolder_data()
    {
        QTest::addColumn<QByteArray>("initial");
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QByteArray>("cwd");
        // With no initial folder, the CWD goes to the PWD home. A relative folder is joined to
        // home with one slash, even when home is "/". An absolute folder is used as given.
        QTest::newRow("none") << QByteArray() << QByteArray("/home/u") << QByteArray("CWD /home/u");
        QTest::newRow("relative") << QByteArray("sub") << QByteArray("/home/u") << QByteArray("CWD /home/u/sub");
        QTest::newRow("relative at root") << QByteArray("sub") << QByteArray("/") << QByteArray("CWD /sub");
        QTest::newRow("absolute") << QByteArray("/abs") << QByteArray("/home/u") << QByteArray("CWD /abs");
    }

    void initialFolder()
    {
        QFETCH(QByteArray, initial);
        QFETCH(QByteArray, home);
        QFETCH(QByteArray, cwd);
        TBrowse b;
        ScriptLogIn(b.Server, {{"PWD", "257 \"" + home + "\"\r\n"}});
        b.Session.Settings.InitialDir = initial;
        QVERIFY(b.LogIn());
        // The log-in's commands from REST 100 on: the two REST commands, PWD, TYPE A, then the CWD
        // built from home and the initial folder.
        QCOMPARE(CommandsFrom(b.Server, "REST 100").mid(0, 5), (Bytes{"REST 100", "REST 0", "PWD", "TYPE A", cwd}));
        // HomeDir keeps the PWD answer as given, with no slash added.
        QCOMPARE(b.Session.HomeDir(), home);
    }

    // The log-in's CWD into a folder the server refuses lists the home folder instead.
    void initialFolderRefused()
    {
        TBrowse b;
        ScriptLogIn(b.Server, {{"CWD", "550 gone\r\n"}});
        b.Session.Settings.InitialDir = "/gone";
        QVERIFY(b.LogIn());
        // Three commands run from the refused CWD to LIST, and CurrentDir falls back to the home
        // folder with a trailing slash.
        const Bytes sent = CommandsFrom(b.Server, "CWD /gone");
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent.last(), QByteArray("LIST"));
        QCOMPARE(b.Session.CurrentDir(), QByteArray("/home/u/"));
        QVERIFY(b.Log.Lines.contains(QStringLiteral("list")));
    }

    // PORT refused: the listing is tried again in passive mode, once per connection.
    void listFallsBackOnce_data()
    {
        QTest::addColumn<bool>("passive");
        QTest::newRow("active first") << false;
        QTest::newRow("passive first") << true;
    }

    void listFallsBackOnce()
    {
        QFETCH(bool, passive);
        TBrowse b;
        // Only the first answer to the starting mode's command is replaced with a 500.
        const QByteArray refused = passive ? "PASV" : "PORT";
        ScriptLogIn(b.Server, {{refused, "500 not here\r\n"}});
        b.Session.Settings.Passive = passive;
        QVERIFY(b.LogIn());
        const Bytes sent = CommandsFrom(b.Server, refused);
        // The refused mode's command, then the other mode's command, then LIST: exactly one
        // switch.
        QCOMPARE(sent.size(), 3);
        QVERIFY(sent[0].startsWith(refused));
        QVERIFY(sent[1].startsWith(passive ? "PORT" : "PASV"));
        QCOMPARE(sent[2], QByteArray("LIST"));
        QVERIFY(b.Log.Lines.contains(QStringLiteral("list")));
        QVERIFY(b.Log.Of(QStringLiteral("error:")).isEmpty());
        // The engine keeps the mode that worked for later listings in this connection.
        QCOMPARE(b.Session.Engine()->Passive, !passive);

        // The other mode refused too: no second switch in this connection.
        b.Server.Script(passive ? "PORT" : "PASV", "500 nor this\r\n");
        const qsizetype mark = b.Server.Commands().size();
        b.Log.Lines.clear();
        b.Session.ChangeDir("/home/u", true);
        QTRY_VERIFY(b.Log.Lines.contains(QStringLiteral("error:接收目录列表错误。:500")));
        const Bytes again = b.Since(mark);
        // TYPE A, CWD, PWD, then the now-current mode's command, which is refused with 500. There
        // is no switch back, and the listing error carries the code 500.
        QCOMPARE(again.size(), 4);
        QVERIFY(again[3].startsWith(passive ? "PORT" : "PASV"));
        QVERIFY(!b.Log.Lines.contains(QStringLiteral("list")));
    }

    // A listing ending with 250 instead of 226 is reported once as a listing error and is never
    // announced as a listing.
    void listEndedWith250()
    {
        TBrowse b;
        ScriptLogIn(b.Server, {{"LIST", Listing(UnixFile("x"), "250 odd\r\n")}});
        QVERIFY(b.LogIn());
        QTRY_COMPARE(b.Log.Of(QStringLiteral("error:接收目录列表错误。")).size(), 1);
        QVERIFY(!b.Log.Lines.contains(QStringLiteral("list")));
    }

    void makeDir_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("outcome");
        // The permission message carries the full path and host, and the 550 and 521 rows use it.
        // 553 is passed on as the reply text with its code. The fatal 421 is reported with code
        // 30421.
        const QString denied = QStringLiteral("error:没有创建目录 /home/u/a/b 在 127.0.0.1 上的权限:%1");
        QTest::newRow("257") << QByteArray("257 \"/home/u/a/b\" created\r\n") << QStringLiteral("created:/home/u/a/b");
        QTest::newRow("250") << QByteArray("250 made\r\n") << QStringLiteral("created:/home/u/a/b");
        QTest::newRow("550") << QByteArray("550 exists\r\n") << denied.arg(550);
        QTest::newRow("denied") << QByteArray("521 Permission DENIED\r\n") << denied.arg(521);
        QTest::newRow("other refusal") << QByteArray("553 bad name\r\n") << QStringLiteral("error:553 bad name:553");
        QTest::newRow("fatal") << QByteArray("421 closing\r\n") << QStringLiteral("error:421 closing:30421");
    }

    void makeDir()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, outcome);
        TBrowse b;
        ScriptLogIn(b.Server, {{"MKD", reply}});
        QVERIFY(b.LogIn());
        b.Log.Lines.clear();
        // A relative name with a backslash is made under the current folder as a path: a\b becomes
        // MKD /home/u/a/b.
        b.Session.MakeDir("a\\b", true);
        QTRY_VERIFY(b.Server.Commands().contains("MKD /home/u/a/b"));
        // A 250 that names no path reports the same created path as the 257.
        QTRY_VERIFY(b.Log.Lines.contains(outcome));
        // Exactly one outcome per MakeDir: a created line or an error line, never both.
        QCOMPARE(b.Log.Of(QStringLiteral("created:")).size() + b.Log.Of(QStringLiteral("error:")).size(), 1);
    }

    // A path is made where it says, whatever the current folder; a "\" in it stays.
    void makeDirAtPath()
    {
        TBrowse b;
        ScriptLogIn(b.Server, {{"MKD", "257 \"/other/a\\b\" created\r\n"}});
        QVERIFY(b.LogIn());
        // An absolute path is sent unchanged, backslash included, unlike the relative name in
        // makeDir.
        b.Session.MakeDir("/other/a\\b", true);
        QTRY_VERIFY(b.Log.Lines.contains(QStringLiteral("created:/other/a\\b")));
        QVERIFY(b.Server.Commands().contains("MKD /other/a\\b"));
    }

    void renameLists()
    {
        TBrowse b;
        ScriptLogIn(b.Server, {{"RNFR", "350 ready\r\n"}, {"RNTO", "250 renamed\r\n"}});
        QVERIFY(b.LogIn());
        const qsizetype mark = b.Server.Commands().size();
        // Names go out as given, without the current folder; a successful rename is followed by a
        // relisting of /home/u/.
        b.Session.Rename("old", "new");
        QTRY_VERIFY(b.Since(mark).contains("LIST"));
        const Bytes sent = b.Since(mark);
        QCOMPARE(sent.mid(0, 5), (Bytes{"RNFR old", "RNTO new", "TYPE A", "CWD /home/u/", "PWD"}));
    }

    // A folder whose name is no UTF-8 reaches the session's users as the server's bytes, and
    // those bytes open, rename and delete it.
    void folderNamedInAnotherEncoding()
    {
        // Two bytes that are not valid UTF-8, used as a folder name.
        const QByteArray gbk = "\xd6\xd0";
        TBrowse b;
        ScriptLogIn(b.Server, {{"LIST", Listing("drwxr-xr-x 2 u g 0 Jan 01 2020 " + gbk + "\r\n")},
                               {"PWD", "257 \"/home/u\"\r\n"}, {"RNFR", "350 ready\r\n"}, {"RNTO", "250 renamed\r\n"}});
        b.Server.Script("PWD", "257 \"/home/u\"\r\n");  // the log-in asks twice
        // This third PWD answers the CWD into the folder, followed by an empty listing; the RMD
        // answer serves the delete.
        b.Server.Script("PWD", "257 \"/home/u/" + gbk + "\"\r\n");
        b.Server.Script("LIST", Listing(QByteArray()));
        b.Server.Script("RMD", "250 removed\r\n");
        QList<QByteArray> pushed;
        std::shared_ptr<const TListing> shown;
        // For each announced listing, collects folder plus raw name bytes and keeps the shared
        // listing, to compare with the session's own.
        QObject::connect(&b.Session, &TFtpMainThread::OnListing, [&](TFtpMainThread *, const QByteArray &dir,
                                                                     const std::shared_ptr<const TListing> &l) {
            shown = l;
            for (const TFtpDirInfo &info : l->Entries)
                pushed << dir + info.Name;
        });
        // The tree is attached before log-in so the first listing also fills it.
        b.Session.AttachTree(true);
        QVERIFY(b.LogIn());
        QCOMPARE(pushed, (Bytes{"/home/u/" + gbk}));
        // One parse serves the window and the tree.
        QCOMPARE(shown.get(), b.Session.Listing().get());
        const QModelIndex node = b.Session.TreeModel()->FindNode("/home/u/" + gbk);
        QVERIFY(node.isValid());
        // The node keeps the server's bytes as its name, and encoding its display text gives those
        // same bytes back.
        QCOMPARE(b.Session.TreeModel()->Info(node)->DirInfo.Name, gbk);
        QCOMPARE(b.Session.Names().Encode(node.data().toString()), gbk);

        qsizetype mark = b.Server.Commands().size();
        // The raw bytes open the folder: the CWD carries them unchanged, with a trailing slash.
        b.Session.ChangeDir(pushed[0], true);
        QTRY_VERIFY(b.Since(mark).contains("LIST"));
        QVERIFY(b.Since(mark).contains("CWD /home/u/" + gbk + '/'));
        QCOMPARE(b.Session.CurrentDir(), "/home/u/" + gbk + '/');

        mark = b.Server.Commands().size();
        // With full paths, RNFR and RNTO carry the raw bytes.
        b.Session.Rename(pushed[0], "/home/u/" + gbk + gbk);
        QTRY_VERIFY(b.Since(mark).contains("RNTO /home/u/" + gbk + gbk));
        QCOMPARE(b.Since(mark).first(), "RNFR /home/u/" + gbk);

        // Waiting for idle lets the rename's relisting finish before the delete starts.
        QTRY_VERIFY(b.Idle());
        mark = b.Server.Commands().size();
        // A trailing slash marks a folder to delete; the RMD is sent without it.
        b.Session.DeleteList({"/home/u/" + gbk + gbk + '/'}, true);
        QTRY_VERIFY(b.Since(mark).contains("RMD /home/u/" + gbk + gbk));
    }

    void renameFatal()
    {
        TBrowse b;
        // A 530 to RNTO is fatal: it is reported with code 30530, and no relisting or other
        // command follows.
        ScriptLogIn(b.Server, {{"RNFR", "350 ready\r\n"}, {"RNTO", "530 not logged in\r\n"}});
        QVERIFY(b.LogIn());
        const qsizetype mark = b.Server.Commands().size();
        b.Session.Rename("old", "new");
        QTRY_VERIFY(b.Log.Lines.contains(QStringLiteral("error:530 not logged in:30530")));
        // The wait makes any command sent after the error show up in Since(mark).
        QTest::qWait(30);
        QCOMPARE(b.Since(mark), (Bytes{"RNFR old", "RNTO new"}));
    }

    void setAttributes_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("ready");
        // An accepted SITE CHMOD leads to exactly one ready after both commands; a refused one
        // leads to none.
        QTest::newRow("accepted") << QByteArray("200 ok\r\n") << 1;
        QTest::newRow("refused") << QByteArray("500 no chmod\r\n") << 0;
    }

    void setAttributes()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, ready);
        TBrowse b;
        ScriptLogIn(b.Server, {{"SITE", reply}});
        QVERIFY(b.LogIn());
        const qsizetype mark = b.Server.Commands().size();
        b.Log.Lines.clear();
        // Each name is joined to the current folder with its blank kept, giving one SITE CHMOD per
        // name in the order given.
        b.Session.SetAttributes({"a", "b c"}, "644", true);
        QTRY_COMPARE(b.Since(mark).size(), 2);
        // Gives a third command or a second ready time to show up before the checks.
        QTest::qWait(50);
        QCOMPARE(b.Since(mark), (Bytes{"SITE CHMOD 644 /home/u/a", "SITE CHMOD 644 /home/u/b c"}));
        QCOMPARE(b.Log.Count(QStringLiteral("ready")), ready);
    }

    // Files first in the order found, then folders from the last found to the first; links
    // are removed as links, names with "/" are never used.
    void recursiveDelete()
    {
        TBrowse b;
        ScriptLogIn(b.Server);
        // The listing for dir holds a folder, a file, a link and a DOS-format folder whose name
        // holds slashes. The second listing, for sub, holds one file.
        b.Server.Script("LIST", Listing(UnixDir("sub") + UnixFile("inner.txt") +
                                        "lrwxrwxrwx 1 u g 4 Jan 01 2020 link -> /etc\r\n" +
                                        "01-01-20  10:00AM       <DIR>          up/../x\r\n"));
        b.Server.Script("LIST", Listing(UnixFile("deep.txt")));
        b.Server.Script("DELE", "250 deleted\r\n");
        b.Server.Script("RMD", "250 removed\r\n");
        QVERIFY(b.LogIn());
        const qsizetype mark = b.Server.Commands().size();
        b.Log.Lines.clear();
        // A plain path is a file; a trailing slash marks a folder to walk.
        b.Session.DeleteList({"/home/u/file.txt", "/home/u/dir/"}, true);
        QTRY_VERIFY(b.Server.Commands().contains("RMD /home/u/dir"));
        Bytes sent;
        for (const QByteArray &c : b.Since(mark))
            if (c.startsWith("DELE") || c.startsWith("RMD") || c.startsWith("CWD"))
                sent << c;
        // Every CWD of the walk comes first. Then every file is deleted in the order found, the
        // top-level file before the walked ones, and the link with DELE. Then RMD runs from the
        // deepest folder up.
        QCOMPARE(sent, (Bytes{"CWD /home/u/dir", "CWD /home/u/dir/sub", "DELE /home/u/file.txt",
                              "DELE /home/u/dir/inner.txt", "DELE /home/u/dir/link", "DELE /home/u/dir/sub/deep.txt",
                              "RMD /home/u/dir/sub", "RMD /home/u/dir"}));
        QTRY_COMPARE(b.Log.Lines.last(), QStringLiteral("ready"));
        // The folders read for the delete are not announced as listings: nobody is to show them.
        QVERIFY(!b.Log.Lines.contains(QStringLiteral("list")));
    }

    // A server that lists a folder inside every folder leads the walk down no further than
    // 64 levels: the deepest one is reported and left, the rest is deleted and the walk ends.
    void deleteWalkDepthLimit()
    {
        TBrowse b;
        ScriptLogIn(b.Server);
        // Every listing shows folder a and file f, and RMD always fails, so only the depth limit
        // can stop the walk.
        b.Server.Script("LIST", Listing(UnixDir("a") + UnixFile("f")));
        b.Server.Script("DELE", "250 deleted\r\n");
        b.Server.Script("RMD", "550 not empty\r\n");
        QVERIFY(b.LogIn());
        const qsizetype mark = b.Server.Commands().size();
        b.Log.Lines.clear();
        b.Session.DeleteList({"/d/"}, true);
        // 65 listings take time, hence the longer timeout; RMD /d is the last command.
        QTRY_VERIFY_WITH_TIMEOUT(b.Server.Commands().contains("RMD /d"), 20000);
        int lists = 0, deletes = 0;
        for (const QByteArray &c : b.Since(mark)) {
            lists += c == "LIST";
            deletes += c.startsWith("DELE");
        }
        QCOMPARE(lists, 65);  // the chosen folder and 64 below it
        // One f is deleted in each listed folder.
        QCOMPARE(deletes, 65);
        // /d plus 65 levels of /a: the folder found in the last listed level, which is reported
        // and not entered.
        const QString deepest = QStringLiteral("/d") + QStringLiteral("/a").repeated(65);
        QVERIFY2(!b.Log.Of(QStringLiteral("error:目录层次超过 64 层, 未删除: ") + deepest).isEmpty(),
                 qPrintable(b.Log.Lines.join(QLatin1Char('\n'))));
        QTRY_COMPARE(b.Log.Lines.last(), QStringLiteral("ready"));
    }

    // A folder that cannot be entered adds nothing, even right after log-in: the home
    // folder is never listed in its place.
    void deleteUnenterableFolder()
    {
        TBrowse b;
        // The log-in's CWD succeeds and its listing shows precious in home; the delete's CWD is
        // then refused, and RMD fails.
        ScriptLogIn(b.Server, {{"CWD", "250 ok\r\n"}, {"LIST", Listing(UnixFile("precious"))}});
        b.Server.Script("CWD", "550 locked\r\n");
        b.Server.Script("RMD", "550 not empty\r\n");
        QVERIFY(b.LogIn());
        const qsizetype mark = b.Server.Commands().size();
        b.Session.DeleteList({"/home/u/locked/"}, true);
        QTRY_VERIFY(b.Server.Commands().contains("RMD /home/u/locked"));
        QTest::qWait(30);
        // Only the CWD and the RMD: no LIST is sent, so nothing from home is deleted.
        QCOMPARE(b.Since(mark), (Bytes{"CWD /home/u/locked", "RMD /home/u/locked"}));
    }

    void commandWithLineBreakIsRefused()
    {
        TBrowse b;
        ScriptLogIn(b.Server);
        QVERIFY(b.LogIn());
        const qsizetype mark = b.Server.Commands().size();
        b.Log.Lines.clear();
        // A command with CR LF inside is refused before anything is sent, and an error is
        // notified.
        b.Session.SendCommand("NOOP\r\nDELE x");
        QTRY_VERIFY(!b.Log.Of(QStringLiteral("error:")).isEmpty());
        QTest::qWait(30);
        QCOMPARE(b.Since(mark), Bytes{});
        // The queue goes on afterwards.
        b.Server.Script("SYST", "215 UNIX\r\n");
        b.Session.SendCommand("SYST");
        QTRY_VERIFY(b.Server.Commands().contains("SYST"));
    }

    void editFiles()
    {
        TBrowse b;
        const QByteArray text = "line one\nline two\n";
        ScriptLogIn(b.Server);
        // RETR sends the text over the data connection; STOR takes the upload, which Uploaded
        // returns.
        b.Server.Script("RETR", TFakeReply::Send("150 sending\r\n", text, "226 sent\r\n"));
        b.Server.Script("STOR", TFakeReply::Receive("150 send it\r\n", "226 stored\r\n"));
        QVERIFY(b.LogIn());
        QTemporaryDir dir;
        const QString local = dir.filePath(QStringLiteral("edit.txt"));
        const qsizetype mark = b.Server.Commands().size();
        qint64 progress = -1;
        // OnListProgress is a plain callback member; it keeps the largest byte count seen, so a
        // single call with 0 already passes the check below.
        b.Session.OnListProgress = [&](TFtpMainThread *, bool &, qint64 bytes) { progress = qMax(progress, bytes); };
        b.Session.DownloadForEdit("notes.txt", local);
        QTRY_VERIFY(b.Log.Lines.contains(QStringLiteral("downloaded")));
        QVERIFY(progress >= 0);
        QFile f(local);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), text);
        f.close();
        const Bytes got = b.Since(mark);
        // The edit download switches to binary first and ends with RETR of the name as given.
        QCOMPARE(got.first(), QByteArray("TYPE I"));
        QCOMPARE(got.last(), QByteArray("RETR notes.txt"));

        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write("line three\n");
        f.close();
        // The upload takes a full remote path and sends the changed local file.
        b.Session.UploadEdited(local, "/home/u/notes.txt");
        QTRY_VERIFY(b.Log.Lines.contains(QStringLiteral("uploaded")));
        QCOMPARE(b.Server.Uploaded(), text + "line three\n");
        QVERIFY(b.Server.Commands().contains("STOR /home/u/notes.txt"));
        // The session lists again in ASCII afterwards.
        const qsizetype mark2 = b.Server.Commands().size();
        b.Session.ChangeDir("/home/u", true);
        QTRY_VERIFY(b.Since(mark2).contains("LIST"));
        QCOMPARE(b.Since(mark2).first(), QByteArray("TYPE A"));
    }

    // A user action while a listing is under way waits for it, and leaves the listing and
    // the engine's settings of the listing alone.
    void actionDuringListing()
    {
        TBrowse b;
        // Two LIST answers in order: empty for the log-in, one file for ChangeDir.
        ScriptLogIn(b.Server, {{"LIST", Listing(QByteArray())},
                               {"LIST", Listing(UnixFile("a"))},
                               {"MKD", "257 \"/home/u/new\"\r\n"}});
        QVERIFY(b.LogIn());
        b.Log.Lines.clear();
        b.Session.ChangeDir("/home/u", true);
        // MakeDir is queued while ChangeDir's listing is under way.
        b.Session.MakeDir("new", true);
        QTRY_VERIFY(b.Log.Lines.contains(QStringLiteral("created:/home/u/new")));
        // The listing completes before MKD is sent.
        QVERIFY(b.Log.Lines.indexOf(QStringLiteral("list")) < b.Log.Lines.indexOf(QStringLiteral("cmd:MKD /home/u/new")));
        // The listing kept is still the one from ChangeDir.
        QCOMPARE(ListedNames(b.Session), QList<QByteArray>{"a"});
    }

    // The tree grows with the listings; choosing a folder that was never listed lists it.
    void folderTree()
    {
        TBrowse b;
        // The tester watches the session's own tree model through the whole test.
        QAbstractItemModelTester tester(b.Session.TreeModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Home lists two folders, a file and a folder named with a slash; only the two folders
        // become tree nodes.
        ScriptLogIn(b.Server, {{"LIST", Listing(UnixDir("Docs") + UnixDir("apps") + UnixFile("f.txt") +
                                                UnixDir("bad/name"))}});
        // The second PWD answers the CWD into Docs chosen from the tree; the empty listing after
        // it is Docs' listing.
        b.Server.Script("PWD", "257 \"/home/u\"\r\n");
        b.Server.Script("PWD", "257 \"/home/u/Docs\"\r\n");
        b.Server.Script("LIST", Listing(QByteArray()));
        b.Session.AttachTree(true);
        QVERIFY(b.LogIn());
        TRemoteTreeModel *m = b.Session.TreeModel();
        QTRY_COMPARE(m->rowCount(), 1);
        const QModelIndex root = m->index(0, 0);
        // The top node is named by the host, and the home path splits into the nodes home and u.
        QCOMPARE(root.data().toString(), QStringLiteral("127.0.0.1"));
        const QModelIndex home = m->index(0, 0, root);
        QCOMPARE(home.data().toString(), QStringLiteral("home"));
        // home was never listed, so it is disabled; u is listed, selected and opened.
        QCOMPARE(home.data(TRemoteTreeModel::IconStateRole).toInt(), int(tiDisabled));
        const QModelIndex u = m->index(0, 0, home);
        QCOMPARE(u.data(TRemoteTreeModel::PathRole).toByteArray(), QByteArray("/home/u"));
        QCOMPARE(u.data(TRemoteTreeModel::IconStateRole).toInt(), int(tiOpened));
        QCOMPARE(m->Selected(), QModelIndex(u));
        QCOMPARE(m->rowCount(u), 2);
        // apps sorts before Docs because case is ignored.
        QCOMPARE(m->index(0, 0, u).data().toString(), QStringLiteral("apps"));
        const QModelIndex docs = m->index(1, 0, u);
        QCOMPARE(docs.data().toString(), QStringLiteral("Docs"));
        // The tree selection is announced once, with a trailing slash.
        QCOMPARE(b.Log.Of(QStringLiteral("treeselect:")), QStringList{QStringLiteral("/home/u/")});

        const qsizetype mark = b.Server.Commands().size();
        // Choosing an unlisted folder sends a CWD into it, then lists it; afterwards that folder
        // is opened and u is closed.
        b.Session.TreeSelectionChanged(docs);
        QTRY_VERIFY(b.Since(mark).contains("LIST"));
        QCOMPARE(b.Since(mark).mid(0, 2), (Bytes{"TYPE A", "CWD /home/u/Docs/"}));
        QTRY_COMPARE(docs.data(TRemoteTreeModel::IconStateRole).toInt(), int(tiOpened));
        QCOMPARE(u.data(TRemoteTreeModel::IconStateRole).toInt(), int(tiClosed));

        // A listed folder chosen again only tells the window.
        b.Log.Lines.clear();
        b.Session.TreeSelectionChanged(u);
        QCOMPARE(b.Log.Of(QStringLiteral("treeselect:")), QStringList{QStringLiteral("/home/u/")});

        // The window shows a cached listing: the tree follows without a command.
        const qsizetype quiet = b.Server.Commands().size();
        b.Log.Lines.clear();
        // SetCurrentDir selects the matching node and announces it without sending anything to the
        // server.
        b.Session.SetCurrentDir("/home/u/Docs/");
        QCOMPARE(m->Selected(), QModelIndex(docs));
        QCOMPARE(b.Log.Of(QStringLiteral("treeselect:")), QStringList{QStringLiteral("/home/u/Docs/")});
        QCOMPARE(b.Session.CurrentDir(), QByteArray("/home/u/Docs/"));
        QTest::qWait(20);
        QCOMPARE(b.Server.Commands().size(), quiet);
        // A path that differs in case only: the node is renamed, unlisted, and listed anew.
        b.Session.SetCurrentDir("/home/u/APPS");
        QTRY_VERIFY(b.Since(quiet).contains("CWD /home/u/APPS/"));
        QCOMPARE(m->index(0, 0, u).data().toString(), QStringLiteral("APPS"));

        b.Session.Disconnect();
        // Disconnecting empties the tree.
        QCOMPARE(m->rowCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSessionBrowse)
#include "tst_sessionbrowse.moc"
