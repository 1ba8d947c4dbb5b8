// The manual transfer window on its own (every check and the anonymous switch), and the
// items it hands to the main window, moved against real servers.
#include "ftpurl.h"
#include "programfolders.h"
#include "settingsio.h"
#include "tfilelistview.h"
#include "tfrmmain.h"
#include "tfrmmanualtransfer.h"
#include "tftpmainthread.h"
#include "tpyftpdserver.h"
#include "tsettingsstore.h"
#include "tsitemanager.h"
#include "tsoundplayer.h"
#include "ttempprofile.h"
#include "tthreadmanager.h"
#include "tvirtualfilelistview.h"
#include "uitest.h"
#include "windowtest.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <memory>

namespace {

// Tests the manual transfer dialog on its own and the items it hands to the main window. Each
// dialog test builds the dialog directly, types into its named boxes with real key clicks and runs
// CheckInput through Check, which answers any warning box and returns its text. The tests then
// compare what the boxes show and the public fields the dialog fills in. The server tests open the
// dialog from the main window's menu through RunManual, then wait on the thread manager's queue,
// its downloaded and uploaded lists, and the files on both ends. Each test starts its own profile
// in init, and cleanup stops everything afterwards.
const QString S(const char *text) { return QString::fromUtf8(text); }
// The address every dialog is built with; the tests expect it back as the anonymous password.
const QString kEmail = QStringLiteral("me@example.org");

// Looks up a line edit by its object name, which is how every box in these tests is reached.
QLineEdit *Box(QWidget *w, const char *name) { return Find<QLineEdit>(w, name); }

// Types into a box as the user does: the box gets the focus and the keys.
void Type(QWidget *w, const char *name, const QString &text)
{
    QLineEdit *box = Box(w, name);
    // Clearing first makes the typed text replace what the dialog filled in, such as the port 21.
    // An empty text then sends no keys and leaves the box empty.
    box->clear();
    QTest::keyClicks(box, text);
}

// Runs the window's checks; a refusal's message box is answered and its text returned.
QString Check(TfrmManualTransfer &w, bool *passed = nullptr)
{
    // The text of the last warning box that was answered, or a marker when the box was not a
    // warning of Tarnel.
    QString shown;
    bool boxSeen = false;
    // CheckInput shows its message box modally and does not return until the box closes. A timer
    // firing inside that nested event loop is what reaches the box and closes it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Other modal widgets and hidden boxes are ignored until a visible message box appears.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        boxSeen = true;
        shown = box->windowTitle() == QStringLiteral("Tarnel") && box->icon() == QMessageBox::Warning
            ? box->text() : QStringLiteral("<not a warning of Tarnel>");
        // Pressing Ok ends the box's event loop, so CheckInput can return.
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(10);
    const bool ok = w.CheckInput();
    // Stopped before returning, so the lambda that captures these locals cannot run once they are
    // gone.
    poll.stop();
    if (passed)
        *passed = ok;
    // A pass must show no box and a refusal exactly one. An acceptance without a box returns the
    // empty text, and a refusal with a box returns its message. Any other pairing returns the
    // marker, so the comparison fails.
    return ok != boxSeen ? shown : QStringLiteral("<box and result disagree>");
}

}  // namespace

// Each private slot runs as one Qt Test case. A slot ending in _data fills the rows that the slot
// of the same name without that suffix runs once each.
class TstManualTransfer : public TWindowTestCase {
    Q_OBJECT

    static TVirtualFileListView *Remote(TfrmMain *w) { return RemotePane(w); }
    static int Row(TCustomFileListView *view, const QString &name) { return RowNamed(view, name); }
    std::unique_ptr<TfrmMain> Window(const QString &localFolder) { return ShownWindow(*m_sites, m_sounds, localFolder); }
    // Hands the test's site list, sound player, server, passive setting and the entry to wait for
    // on to ConnectedWindow.
    std::unique_ptr<TfrmMain> Connected(const QString &waitFor, const QString &localFolder)
    {
        return ConnectedWindow(*m_sites, m_sounds, Srv(), localFolder, waitFor, QStringLiteral(".."), m_passive);
    }

    // Opens the window from the tools menu, lets `fill` type into it, then presses `button`.
    static void RunManual(TfrmMain *w, const std::function<void(QWidget *)> &fill, const char *button)
    {
        // The handler is registered before the action fires, so it is in place when the dialog
        // opens from the trigger below. The button is pressed only when fill raised no failure.
        WhenModal([fill, button](QWidget *m) {
            fill(m);
            if (!QTest::currentTestFailed())
                Click(m, button);
        });
        Find<QAction>(w, "mnManualTransfer")->trigger();
    }

private slots:
    // A profile of its own for each test: the queue file of one must not reach the next.
    void init()
    {
        // A fresh profile for every test, so a queue file saved by one test cannot reach the next.
        StartProfile();
        SaveTransferOptions();
        // m_local is the temporary folder that every test writes its local files into.
        QVERIFY(m_local.isValid());
    }

    void cleanup() { StopAll(); }

    // A fresh window: a download over a typed-in server, anonymous, passive; every box named
    // by its label.
    void opensAsAnonymousDownload()
    {
        TfrmManualTransfer w(kEmail);
        QCOMPARE(w.windowTitle(), S("手动文件传输"));
        QVERIFY(Find<QRadioButton>(&w, "rbDownload")->isChecked());
        QVERIFY(Find<QRadioButton>(&w, "rbServer1")->isChecked());
        // With no connection, the choice of the current connection is disabled and the typed
        // server is selected.
        QVERIFY(!Find<QRadioButton>(&w, "rbServer0")->isEnabled());
        QVERIFY(Find<QCheckBox>(&w, "ckAnonymous")->isChecked());
        QVERIFY(Find<QCheckBox>(&w, "ckPassive")->isChecked());
        QVERIFY(!Find<QCheckBox>(&w, "ckBypassProxy")->isChecked());
        QCOMPARE(Box(&w, "eUsername")->text(), S("anonymous"));
        QCOMPARE(Box(&w, "ePassword")->text(), kEmail);
        // While anonymous is on, the user name box is disabled and shows the fixed name.
        QVERIFY(!Box(&w, "eUsername")->isEnabled());
        QCOMPARE(Box(&w, "ePort")->text(), S("21"));
        const struct {
            const char *box, *label;
        } labels[] = {{"eLocal", "本地文件:"}, {"eRemote", "远程文件:"}, {"eHost", "主机:"},
                      {"ePort", "端口:"},     {"eUsername", "用户名:"}, {"ePassword", "密码:"}};
        // The accessible name of each box must equal the text of its label.
        for (const auto &l : labels)
            QCOMPARE(Box(&w, l.box)->accessibleName(), S(l.label));
        const QStringList captions{S("开始传输"), S("确定"), S("取消")};
        // The captions are checked as a set: each of the three buttons must carry one of the three
        // captions.
        for (const char *name : {"Button3", "Button1", "Button2"})
            QVERIFY(captions.contains(Find<QPushButton>(&w, name)->text()));
    }

    void checks_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<QString>("local");   // "@" stands for the local folder
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("defaultLocal");  // "@" stands for the local folder
        QTest::addColumn<QString>("message");       // empty: accepted
        // What eLocal shows after the checks, with "@" read the same way as above.
        QTest::addColumn<QString>("localShown");
        QTest::addColumn<QString>("remoteShown");

        const QString h = S("ftp.example.org");
        const QString remoteMsg = S("请输入远程文件的路径和文件名");
        const QString localMsg = S("请输入本地文件的路径和文件名");
        // An empty eLocal falls back to DefaultLocalDir, and the backslashes in the remote path
        // are turned into slashes.
        QTest::newRow("download, backslashes, local from the pane")
            << false << QString() << S("\\pub\\readme.txt") << h << S("@") << QString() << S("@") << S("/pub/readme.txt");
        // The next three rows are refused, but the text stays in the boxes unchanged.
        QTest::newRow("download, relative remote")
            << false << S("@") << S("pub/readme.txt") << h << S("@") << remoteMsg << S("@") << S("pub/readme.txt");
        QTest::newRow("download, remote folder") << false << S("@") << S("/pub/") << h << S("@") << remoteMsg << S("@")
                                                 << S("/pub/");
        QTest::newRow("download, no remote") << false << S("@") << QString() << h << S("@") << remoteMsg << S("@")
                                             << QString();
        // With neither a typed local path nor a default folder, the refusal asks for a local
        // folder or file name.
        QTest::newRow("download, no local at all") << false << QString() << S("/a") << h << QString()
                                                   << S("请输入本地目录和 (或) 本地文件名") << QString() << S("/a");
        QTest::newRow("download, no host") << false << S("@") << S("/a") << QString() << S("@")
                                           << S("请输入一个有效的主机名") << S("@") << S("/a");
        QTest::newRow("upload, no local") << true << QString() << S("/") << h << S("@") << localMsg << QString() << S("/");
        // For uploads, a bare name is joined to the default folder, "notes.txt" becoming
        // "@/notes.txt". It is refused when no such file exists or when it names a folder.
        QTest::newRow("upload, bare name of a missing file")
            << true << S("notes.txt") << S("/") << h << S("@") << localMsg << S("@/notes.txt") << S("/");
        QTest::newRow("upload, bare name of a folder")
            << true << S("sub") << S("/") << h << S("@") << localMsg << S("@/sub") << S("/");
        // An existing file is accepted, and an empty remote path becomes "/".
        QTest::newRow("upload, bare name, no remote")
            << true << S("here.txt") << QString() << h << S("@") << QString() << S("@/here.txt") << S("/");
    }

    // Each check refuses what it should with its message and leaves the window open; what the
    // checks filled in or turned stays in the boxes.
    void checks()
    {
        QFETCH(bool, upload);
        QFETCH(QString, local);
        QFETCH(QString, remote);
        QFETCH(QString, host);
        QFETCH(QString, defaultLocal);
        QFETCH(QString, message);
        QFETCH(QString, localShown);
        QFETCH(QString, remoteShown);
        // A real file and a real folder, for the upload rows that name them by bare name.
        QVERIFY(WriteFile(Local("/here.txt"), "h"));
        QVERIFY(QDir().mkpath(Local("/sub")));
        // Takes its text by value, so each "@" is replaced without altering the fetched row.
        const auto folder = [&](QString text) { return text.replace(S("@"), m_local.path()); };

        TfrmManualTransfer w(kEmail);
        // The folder that an empty eLocal falls back to in the first row.
        w.DefaultLocalDir = folder(defaultLocal);
        if (upload)
            Click(&w, "rbUpload");
        Type(&w, "eLocal", folder(local));
        Type(&w, "eRemote", remote);
        Type(&w, "eHost", host);
        bool passed = false;
        QCOMPARE(Check(w, &passed), message);
        // passed must be true exactly when the row expects no message.
        QCOMPARE(passed, message.isEmpty());
        QCOMPARE(Box(&w, "eLocal")->text(), folder(localShown));
        QCOMPARE(Box(&w, "eRemote")->text(), remoteShown);
        if (passed) {
            // The dialog reports a download as 1 and an upload as 2.
            QCOMPARE(w.Direction, quint8(upload ? 2 : 1));
            QCOMPARE(w.LocalPath, folder(localShown));
            QCOMPARE(w.RemotePath, remoteShown);
            QCOMPARE(w.Host, host);
        } else {
            // On a refusal, the path fields are left empty.
            QVERIFY(w.LocalPath.isEmpty());
            QVERIFY(w.RemotePath.isEmpty());
        }
    }

    void typedServer_data()
    {
        QTest::addColumn<bool>("anonymous");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("portBack");
        // A valid port comes back as typed, 2121 staying 2121.
        QTest::newRow("named user") << false << S("bob") << S("2121") << QString() << 2121;
        // With anonymous off and no user name typed, the check refuses with the user name message.
        QTest::newRow("no user name") << false << QString() << S("21") << S("请输入用户名") << 21;
        // Letters and a port above 65535 are not refused; both come back as 21.
        QTest::newRow("anonymous, letters as port") << true << QString() << S("ftp") << QString() << 21;
        QTest::newRow("port out of range") << false << S("bob") << S("70000") << QString() << 21;
    }

    // The log-in boxes as typed, checked and handed back; a port that is none is the FTP port.
    void typedServer()
    {
        QFETCH(bool, anonymous);
        QFETCH(QString, user);
        QFETCH(QString, port);
        QFETCH(QString, message);
        QFETCH(int, portBack);
        TfrmManualTransfer w(kEmail);
        Type(&w, "eLocal", m_local.path());
        Type(&w, "eRemote", S("/f"));
        Type(&w, "eHost", S("h.example"));
        Type(&w, "ePort", port);
        if (!anonymous) {
            // The dialog starts with anonymous on, so this click turns it off and enables the
            // log-in boxes.
            Click(&w, "ckAnonymous");
            Type(&w, "eUsername", user);
            Type(&w, "ePassword", S("pw"));
        }
        QCOMPARE(Check(w), message);
        // A refused row hands nothing back, so there is nothing further to compare.
        if (!message.isEmpty())
            return;
        QCOMPARE(w.Port, portBack);
        // Anonymous hands back the fixed name together with the address the dialog was built with.
        QCOMPARE(w.UserName, anonymous ? S("anonymous") : user);
        QCOMPARE(w.Password, anonymous ? kEmail : S("pw"));
    }

    // Switching anonymous on keeps what was typed, off again shows it; a name that reads
    // anonymous in any case is not taken for a typed one.
    void anonymousSwitchRemembersTypedLogIn()
    {
        TfrmManualTransfer w(kEmail);
        QLineEdit *user = Box(&w, "eUsername"), *password = Box(&w, "ePassword");
        // Turning anonymous off enables the name box and masks the password.
        Click(&w, "ckAnonymous");
        QVERIFY(user->isEnabled());
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        Type(&w, "eUsername", S("bob"));
        Type(&w, "ePassword", S("hidden"));
        // Turning it back on shows the fixed name and the address, unmasked, so the address is
        // readable.
        Click(&w, "ckAnonymous");
        QCOMPARE(user->text(), S("anonymous"));
        QCOMPARE(password->text(), kEmail);
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        // The typed password is kept nowhere the user or a screen reader could see it.
        for (QWidget *box : {static_cast<QWidget *>(user), static_cast<QWidget *>(password)})
            QVERIFY(!box->toolTip().contains(S("hidden")));
        // Off again, the log-in typed earlier comes back.
        Click(&w, "ckAnonymous");
        QCOMPARE(user->text(), S("bob"));
        QCOMPARE(password->text(), S("hidden"));
        // "AnonyMous" with "x" is not remembered as a typed log-in. After on and off, the earlier
        // bob and hidden return instead.
        Type(&w, "eUsername", S("AnonyMous"));
        Type(&w, "ePassword", S("x"));
        Click(&w, "ckAnonymous");
        Click(&w, "ckAnonymous");
        QCOMPARE(user->text(), S("bob"));
        QCOMPARE(password->text(), S("hidden"));
    }

    // Over the current connection the log-in boxes are neither checked nor read and the
    // session's values come back with its site; a typed server comes back without that site.
    void currentConnectionOrTypedServer()
    {
        TfrmManualTransfer w(kEmail);
        w.Host = S("current.example");
        w.Port = 2100;
        w.UserName = S("sessionuser");
        w.Password = S("sessionpw");
        // Marking the dialog connected selects the current connection and disables the
        // typed-server panel.
        w.SetConnected(true);
        TSiteTag site;
        site.SiteId = 7;
        site.Name = S("站点");
        w.SiteTag = site;
        QVERIFY(Find<QRadioButton>(&w, "rbServer0")->isChecked());
        QVERIFY(!Find<QWidget>(&w, "pServer1")->isEnabled());
        Type(&w, "eLocal", m_local.path());
        Type(&w, "eRemote", S("/f"));
        // Accepted with no host typed; the session's host, port, log-in and site are handed back
        // unchanged.
        QCOMPARE(Check(w), QString());
        QCOMPARE(w.Host, S("current.example"));
        QCOMPARE(w.Port, 2100);
        QCOMPARE(w.UserName, S("sessionuser"));
        QCOMPARE(w.Password, S("sessionpw"));
        QCOMPARE(w.SiteTag, site);

        // A typed server enables the panel, and its empty host box is refused.
        Click(&w, "rbServer1");
        QVERIFY(Find<QWidget>(&w, "pServer1")->isEnabled());
        QCOMPARE(Check(w), S("请输入一个有效的主机名"));
        Type(&w, "eHost", S("other.example"));
        QCOMPARE(Check(w), QString());
        QCOMPARE(w.Host, S("other.example"));
        // A typed server is anonymous by default and hands back an empty site tag.
        QCOMPARE(w.UserName, S("anonymous"));
        QCOMPARE(w.SiteTag, TSiteTag());
    }

    // Over the current connection: "确定" only queues a download into the local pane's
    // folder; "开始传输" sends a file typed by its bare name into the remote pane's folder.
    void overCurrentConnection_data() { ServerModeRows(); }
    void overCurrentConnection()
    {
        QVERIFY2(StartServerOfRow(), qPrintable(ServerError()));
        QVERIFY(WriteFile(Home("/pub/readme.txt"), "read me"));
        QVERIFY(WriteFile(Local("/up.txt"), "up\r\n"));
        auto w = Connected(S("pub"), m_local.path());
        QVERIFY(w);
        // Opens pub in the remote pane and waits until its listing shows readme.txt.
        Remote(w.get())->ActivateRow(Row(Remote(w.get()), S("pub")));
        QTRY_VERIFY(Row(Remote(w.get()), S("readme.txt")) >= 0);
        TThreadManager *m = w->Manager();

        // The remote path is typed with backslashes, so their conversion is checked over a real
        // connection.
        const QString typed = R("/pub/readme.txt").replace(u'/', u'\\');
        RunManual(w.get(), [&typed](QWidget *d) {
            QVERIFY(Find<QRadioButton>(d, "rbServer0")->isChecked());
            Type(d, "eRemote", typed);
        }, "Button1");
        // Button1 only queues the item: it stays new and nothing runs.
        QTRY_COMPARE(m->Queue().size(), size_t(1));
        QCOMPARE(m->Queue()[0]->State, qint32(qsNew));
        QCOMPARE(m->RunningCount(), 0);
        // The download lands in the local folder under the remote file's name.
        QCOMPARE(m->Queue()[0]->FtpInfo.LocalFile, Local("/readme.txt"));
        QAction *process = Find<QAction>(w.get(), "acQueueProcess");
        // The process action is triggered only once it is enabled.
        QTRY_VERIFY(process->isEnabled());
        process->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(m->Downloaded().size(), size_t(1), 10000);
        QCOMPARE(ReadFile(Local("/readme.txt")), QByteArray("read me"));

        // Button3 starts the upload at once. The bare name is taken from the local folder and
        // lands in pub, where the remote pane stands.
        RunManual(w.get(), [](QWidget *d) {
            Click(d, "rbUpload");
            Type(d, "eLocal", S("up.txt"));
        }, "Button3");
        QTRY_COMPARE_WITH_TIMEOUT(m->Uploaded().size(), size_t(1), 10000);
        // Compared byte for byte, so the file's line ending is checked as well.
        QCOMPARE(ReadFile(Home("/pub/up.txt")), QByteArray("up\r\n"));
    }

    // Another server with its own log-in, while connected elsewhere and while disconnected:
    // the items go there, not to the current server, and count for no stored site.
    void overAnotherServer()
    {
        // A second server, so the items can be told apart from those of the current one.
        TPyFtpdServer other;
        QVERIFY2(StartServer() && other.IsRunning(), qPrintable(ServerError() + other.ErrorText()));
        QVERIFY(WriteFile(Home("/here.txt"), "current"));
        QVERIFY(WriteFile(other.Home() + S("/there.bin"), "other server"));
        QVERIFY(WriteFile(Local("/send.bin"), "to the other one"));
        QVERIFY(QDir().mkpath(Local("/in")));
        QVERIFY(QDir().mkpath(other.Home() + S("/dir")));
        // Switches to a typed server at the loopback address and the second server's port, turning
        // anonymous off for its own user.
        const auto typeServer = [&other](QWidget *d) {
            Click(d, "rbServer1");
            Type(d, "eHost", S("127.0.0.1"));
            Type(d, "ePort", other.PortText());
            Click(d, "ckAnonymous");
            Type(d, "eUsername", QString::fromUtf8(TPyFtpdServer::User()));
            Type(d, "ePassword", QString::fromUtf8(TPyFtpdServer::Password()));
        };
        {
            auto w = Connected(S("here.txt"), m_local.path());
            QVERIFY(w);
            RunManual(w.get(), [&](QWidget *d) {
                typeServer(d);
                // A local folder with a trailing slash keeps the remote file name, giving
                // /in/there.bin.
                Type(d, "eLocal", Local("/in/"));
                Type(d, "eRemote", S("/there.bin"));
            }, "Button3");
            QTRY_COMPARE_WITH_TIMEOUT(w->Manager()->Downloaded().size(), size_t(1), 10000);
            QCOMPARE(ReadFile(Local("/in/there.bin")), QByteArray("other server"));
            // An item for a typed server carries an empty site tag.
            QCOMPARE(w->Manager()->Downloaded()[0]->SiteTag, TSiteTag());
        }
        auto w = Window(m_local.path());
        RunManual(w.get(), [&](QWidget *d) {
            // This window has no connection, so the current connection choice is disabled.
            QVERIFY(!Find<QRadioButton>(d, "rbServer0")->isEnabled());
            typeServer(d);
            Click(d, "rbUpload");
            Type(d, "eLocal", Local("/send.bin"));
            // A remote folder with a trailing slash keeps the local file name.
            Type(d, "eRemote", S("/dir/"));
        }, "Button3");
        QTRY_COMPARE_WITH_TIMEOUT(w->Manager()->Uploaded().size(), size_t(1), 10000);
        QCOMPARE(ReadFile(other.Home() + S("/dir/send.bin")), QByteArray("to the other one"));
        // The current server received nothing.
        QVERIFY(!QFileInfo::exists(Home("/dir/send.bin")));
    }

    // A remote path that is a folder: the download fails with the server's reply and leaves
    // the local file that was there as it was; an upload onto it fails and the folder stays.
    void remotePathIsAFolder_data() { ServerModeRows(); }
    void remotePathIsAFolder()
    {
        QVERIFY2(StartServerOfRow(), qPrintable(ServerError()));
        QVERIFY(WriteFile(Home("/pub/inside.txt"), "inside"));
        // A local file named pub sits where the download of the folder would write.
        QVERIFY(WriteFile(Local("/pub"), "local data"));
        auto w = Connected(S("pub"), m_local.path());
        QVERIFY(w);
        TThreadManager *m = w->Manager();
        const QString folder = R("/pub");
        RunManual(w.get(), [&folder](QWidget *d) { Type(d, "eRemote", folder); }, "Button3");
        // The download stays as the only queue item, in the error state.
        QTRY_VERIFY_WITH_TIMEOUT(m->Queue().size() == 1 && m->Queue()[0]->State == qsError, 10000);
        QCOMPARE(ReadFile(Local("/pub")), QByteArray("local data"));
        QVERIFY(m->Downloaded().empty());

        RunManual(w.get(), [&](QWidget *d) {
            Click(d, "rbUpload");
            // Uploads that same local file onto the remote folder of the same name.
            Type(d, "eLocal", Local("/pub"));
            Type(d, "eRemote", folder);
        }, "Button3");
        // The second item also ends in the error state, and nothing counts as uploaded.
        QTRY_VERIFY_WITH_TIMEOUT(m->Queue().size() == 2 && m->Queue()[1]->State == qsError, 10000);
        QVERIFY(QFileInfo(Home("/pub")).isDir());
        QCOMPARE(ReadFile(Home("/pub/inside.txt")), QByteArray("inside"));
        QVERIFY(m->Uploaded().empty());
    }
};

// Creates the application and runs every private slot as a test.
QTEST_MAIN(TstManualTransfer)
#include "tst_manualtransfer.moc"
