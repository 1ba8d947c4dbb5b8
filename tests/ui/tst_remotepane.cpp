// The remote pane's commands (delete, rename, new folder, permissions, raw command, refresh),
// cached navigation, the enabling of the commands and the window's keys, driven by object names:
// against a real server for what the files become, against the scripted server for the
// exact commands.
#include "ftpurl.h"
#include "panetest.h"
#include "programfolders.h"
#include "rawnames.h"
#include "sessiontest.h"
#include "testwindow.h"
#include "tfrmmain.h"
#include "tftpmainthread.h"
#include "tfrmsetattrib.h"
#include "tmessagelog.h"
#include "tnamecodec.h"
#include "tpyftpdserver.h"
#include "trealserver.h"
#include "tsitemanager.h"
#include "tsoundplayer.h"
#include "tthreadmanager.h"
#include "ttempprofile.h"
#include "tfilelistview.h"
#include "tvirtualfilelistview.h"
#include "uitest.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtGui/QAction>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTreeView>

#include <memory>

namespace {
TVirtualFileListView *Remote(QWidget *w) { return Find<TVirtualFileListView>(w, "lvRemote"); }
QAction *Act(QWidget *w, const char *name) { return Find<QAction>(w, name); }

int Row(QWidget *w, const QString &name) { return RowNamed(Remote(w), name); }
void Select(QWidget *w, const QStringList &names) { SelectNamed(Remote(w), names); }

// Makes the named row the current one, and the only one selected.
void Focus(TCustomFileListView *view, const QString &name)
{
    const QModelIndex index = view->model()->index(RowNamed(view, name), 0);
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MakeFile(const QString &path, const QByteArray &content = "x")
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Answers the next input box: checks its caption, finds its line edit by the prompt and its
// preset, then enters `text` and presses OK (a null text cancels).
void AnswerInput(const QString &caption, const QString &prompt, const QString &preset, const QString &text)
{
    WhenModal([=](QWidget *m) {
        auto *box = qobject_cast<QInputDialog *>(m);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), caption);
        QLineEdit *edit = nullptr;
        for (QLineEdit *e : box->findChildren<QLineEdit *>())
            if (e->accessibleName() == prompt)
                edit = e;
        QVERIFY2(edit, qPrintable(prompt));
        bool labelled = false;
        for (const QLabel *l : box->findChildren<QLabel *>())
            labelled |= l->text() == prompt;
        QVERIFY(labelled);
        QCOMPARE(edit->text(), preset);
        if (text.isNull()) {
            box->reject();
            return;
        }
        edit->setText(text);  // keyClicks types Latin-1 only
        box->accept();
    });
}

int Count(QWidget *w, const QString &text) { return int(static_cast<TfrmMain *>(w)->MessageLog()->toPlainText().count(text)); }
}  // namespace

class TstRemotePane : public QObject {
    Q_OBJECT

    std::unique_ptr<TTempProfile> m_profile;
    std::unique_ptr<TSiteManager> m_sites;
    TRecordingSoundPlayer m_sounds;

    // A window connecting to `port`, its first folder `folder`.
    std::unique_ptr<TfrmMain> Connecting(const QString &user, quint16 port, const QString &folder = QStringLiteral("/"),
                                         const QString &charset = QString(), bool passive = true)
    {
        auto w = std::make_unique<TTestWindow>(*m_sites, m_sounds);
        w->show();
        TSessionSettings c;
        ParseFtpUrl(QStringLiteral("ftp://%1@127.0.0.1:%2%3").arg(user).arg(port).arg(folder), QString(), c);
        c.Passive = passive;
        c.Charset = charset;
        w->PostConnect(c);
        return w;
    }

private slots:
    void init()
    {
        m_profile = std::make_unique<TTempProfile>();
        QSettings ini(m_profile->FilePath(QStringLiteral("Tarnel.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Options/DirectoryCache"), (1 << 24) | (10 << 8));  // on, ten minutes
        ini.sync();
        StartProgramFolders();
        m_sites = std::make_unique<TSiteManager>();
    }

    void cleanup()
    {
        m_sites.reset();
        m_profile.reset();
    }

    // Two of three files in a folder below the home folder get a new mode; ".." in the
    // selection and a cancelled window send nothing.
    void setAttributes_data()
    {
        QTest::addColumn<int>("server");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("pyftpdlib") << int(TServerKind::PyFtpd) << true;
        QTest::newRow("ProFTPD") << int(TServerKind::ProFtpd) << true;
        QTest::newRow("vsftpd refuses anonymous users") << int(TServerKind::Vsftpd) << false;
    }
    void setAttributes()
    {
        QFETCH(int, server);
        QFETCH(bool, allowed);
        TRealServer srv{TServerKind(server)};
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        const QString folder = srv.Home() + QStringLiteral("/sub");
        QVERIFY(QDir().mkpath(folder));
        const QStringList names{QStringLiteral("a.txt"), QStringLiteral("b 文件.txt"), QStringLiteral("c.txt")};
        const auto rw_r__r__ = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        for (const QString &name : names) {
            QFile f(folder + u'/' + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.setPermissions(rw_r__r__ | QFile::ReadUser | QFile::WriteUser));
        }

        auto w = std::make_unique<TTestWindow>(*m_sites, m_sounds);
        w->show();
        QAction *setAttrib = Find<QAction>(w.get(), "acRemoteSetAttrib");
        QVERIFY(!setAttrib->isEnabled());
        TSessionSettings c;
        QVERIFY(ParseFtpUrl(srv.Url(QStringLiteral("/sub")), QString(), c));
        c.Passive = true;
        w->PostConnect(c);
        QTRY_VERIFY_WITH_TIMEOUT(Row(w.get(), QStringLiteral("c.txt")) >= 0, 10000);
        QVERIFY(!setAttrib->isEnabled());
        Select(w.get(), {QStringLiteral("..")});
        QVERIFY(!setAttrib->isEnabled());
        Select(w.get(), {QStringLiteral(".."), names[0], names[1]});
        QVERIFY(setAttrib->isEnabled());

        WhenModal([](QWidget *m) {
            QVERIFY(qobject_cast<TfrmSetAttrib *>(m));
            Click(m, "Button2");
        });
        setAttrib->trigger();

        QString preset;
        WhenModal([&preset](QWidget *m) {
            QVERIFY(qobject_cast<TfrmSetAttrib *>(m));
            preset = Find<QLineEdit>(m, "eValue")->text();
            Find<QCheckBox>(m, "ck_O_E")->click();
            Find<QCheckBox>(m, "ck_G_W")->click();
            Click(m, "Button1");
        });
        setAttrib->trigger();
        QCOMPARE(preset, QStringLiteral("644"));

        const auto rwxrw_r__ = rw_r__r__ | QFile::ExeOwner | QFile::WriteGroup;
        auto mode = [&](const QString &name) {
            return QFile::permissions(folder + u'/' + name)
                & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        };
        const QRegularExpression sent(QStringLiteral("^\\S+\\s+SITE CHMOD "), QRegularExpression::MultilineOption);
        if (!allowed) {
            // The refusal is in the log and nothing changed.
            QTRY_VERIFY_WITH_TIMEOUT(!w->Session()->Busy() && w->MessageLog()->toPlainText().count(sent) >= 1, 10000);
            QVERIFY(QRegularExpression(QStringLiteral("^\\S+\\s+5\\d\\d "), QRegularExpression::MultilineOption)
                        .match(w->MessageLog()->toPlainText())
                        .hasMatch());
            for (const QString &name : names)
                QCOMPARE(mode(name), rw_r__r__);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(mode(names[1]), rwxrw_r__, 10000);
        QCOMPARE(mode(names[0]), rwxrw_r__);
        QCOMPARE(mode(names[2]), rw_r__r__);
        // The listing is read again and shows the new permissions.
        QTRY_COMPARE_WITH_TIMEOUT(Remote(w.get())->Item(Row(w.get(), names[0]))->Attributes,
                                  QStringLiteral("-rwxrw-r--"), 10000);
        const QString after = w->MessageLog()->toPlainText();
        QCOMPARE(after.count(sent), 2);  // nothing for ".." nor for the cancelled window
        QVERIFY(after.contains(QStringLiteral("SITE CHMOD 764 %1").arg(srv.Remote(QStringLiteral("/sub/a.txt")))));
        QVERIFY(after.contains(QStringLiteral("SITE CHMOD 764 %1").arg(srv.Remote(QStringLiteral("/sub/b 文件.txt")))));
    }

    // Files, a folder tree and a link to a folder go after a confirmation; ".." in the
    // selection, the link's target and what was not selected stay; "No" deletes nothing.
    void deleteFilesAndFolders_data() { ServerModeRows(); }
    void deleteFilesAndFolders()
    {
        QFETCH(int, server);
        QFETCH(bool, passive);
        TRealServer srv{TServerKind(server)};
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        const QString home = srv.Home();
        for (const char *name : {"a.txt", "b 文件.txt", "dir/x.txt", "dir/inner/deep.txt", "keep.txt",
                                 "target/precious.txt"})
            MakeFile(home + u'/' + QString::fromUtf8(name));
        QVERIFY(QFile::link(home + QStringLiteral("/target"), home + QStringLiteral("/link")));
        auto w = Connecting(srv.UserInfo(), srv.Port(), srv.UrlPath(QStringLiteral("/")), QString(), passive);
        QTRY_VERIFY_WITH_TIMEOUT(Remote(w.get())->RowCount() > 1, 10000);
        QTRY_VERIFY(Row(w.get(), QStringLiteral("link")) >= 0);
        QAction *del = Act(w.get(), "acRemoteDelete");
        const QStringList chosen{QStringLiteral(".."), QStringLiteral("a.txt"), QStringLiteral("b 文件.txt"),
                                 QStringLiteral("dir"), QStringLiteral("link")};
        Select(w.get(), chosen);
        QVERIFY(del->isEnabled());

        QString question;
        AnswerBox(QMessageBox::No, &question);
        del->trigger();
        QCOMPARE(question, QStringLiteral("您确实要删除选定的远程文件或目录吗?"));
        QVERIFY(!w->Session()->Busy());
        QCOMPARE(w->Session()->QueuedCount(), 0);

        AnswerBox(QMessageBox::Yes);
        del->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(home + QStringLiteral("/dir")), 10000);
        for (const char *gone : {"a.txt", "b 文件.txt", "link"})
            QVERIFY2(!QFileInfo(home + u'/' + QString::fromUtf8(gone)).exists()
                         && !QFileInfo(home + u'/' + QString::fromUtf8(gone)).isSymLink(), gone);
        QVERIFY(QFileInfo::exists(home + QStringLiteral("/keep.txt")));
        QVERIFY(QFileInfo::exists(home + QStringLiteral("/target/precious.txt")));
        // The pane is listed again once the session is done.
        QTRY_VERIFY_WITH_TIMEOUT(Row(w.get(), QStringLiteral("a.txt")) < 0 && Row(w.get(), QStringLiteral("keep.txt")) >= 0,
                                 10000);
        QCOMPARE(Remote(w.get())->RemotePath(), srv.Remote(QStringLiteral("/")).toUtf8());
    }

    // The exact commands: ".." and a name that points elsewhere are never part of one, the
    // folder is emptied before it is removed, and a refused DELE says why in the log.
    void deleteSendsOnlyTheChosenPaths()
    {
        TFakeFtpServer server;
        ScriptLogIn(server, {{"LIST", TFakeReply::Send("150 here\r\n",
                                                       "-rw-r--r-- 1 u g 5 Jan 01 2020 a.txt\r\n"
                                                       "drwxr-xr-x 2 u g 0 Jan 01 2020 d\r\n"
                                                       "01-01-20  10:00AM       <DIR>          up/../x\r\n",
                                                       "226 done\r\n")}});
        server.Script("LIST", TFakeReply::Send("150 here\r\n", QByteArray(), "226 done\r\n"));
        server.Script("DELE", "550 file busy\r\n");
        server.Script("RMD", "250 removed\r\n");
        auto w = Connecting(QStringLiteral("u:p"), server.Port());
        QTRY_VERIFY_WITH_TIMEOUT(Row(w.get(), QStringLiteral("up/../x")) >= 0, 10000);
        Select(w.get(), {QStringLiteral(".."), QStringLiteral("a.txt"), QStringLiteral("d"), QStringLiteral("up/../x")});
        AnswerBox(QMessageBox::Yes);
        const qsizetype mark = server.Commands().size();
        Act(w.get(), "acRemoteDelete")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(server.Commands().contains("RMD /home/u/d"), 10000);
        QList<QByteArray> sent;  // up to the removal; the pane's own listing follows
        for (const QByteArray &command : server.Commands().mid(mark))
            if ((command.startsWith("DELE") || command.startsWith("RMD") || command.startsWith("CWD"))
                && !sent.contains("RMD /home/u/d"))
                sent << command;
        QCOMPARE(sent, (QList<QByteArray>{"CWD /home/u/d", "DELE /home/u/a.txt", "RMD /home/u/d"}));
        QTRY_COMPARE(Count(w.get(), QStringLiteral("无法删除 /home/u/a.txt: 550 file busy")), 1);
    }

    void typedRemotePathOpensWhatWasTyped_data() { ServerRows(); }

    // A path typed into the remote path box opens that folder, never a history entry that starts
    // with it; every folder shown joins the history, the first one too.
    void typedRemotePathOpensWhatWasTyped()
    {
        QFETCH(int, server);
        TRealServer srv{TServerKind(server)};
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        MakeFile(srv.Home() + QStringLiteral("/four/f.txt"));
        MakeFile(srv.Home() + QStringLiteral("/tree/sub2/g.txt"));
        MakeFile(srv.Home() + QStringLiteral("/tree/t.txt"));
        auto w = Connecting(srv.UserInfo(), srv.Port(), srv.UrlPath(QStringLiteral("/four/")));
        TVirtualFileListView *remote = Remote(w.get());
        const auto shown = [remote](const QString &path, const QString &row) {
            return QTest::qWaitFor([&] { return remote->GetPath() == path && RowNamed(remote, row) >= 0; }, 10000);
        };
        QVERIFY(shown(srv.Remote(QStringLiteral("/four/")), QStringLiteral("f.txt")));
        auto *box = Find<QComboBox>(w.get(), "cbRemotePath");
        // The history completes only what is typed into the focused box.
        QApplication::setActiveWindow(w.get());
        box->lineEdit()->setFocus();
        QTRY_VERIFY(box->lineEdit()->hasFocus());
        const auto type = [box](const QString &text) {
            box->lineEdit()->clear();
            QTest::keyClicks(box->lineEdit(), text);
            QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        };
        type(srv.Remote(QStringLiteral("/tree/sub2")));
        QVERIFY(shown(srv.Remote(QStringLiteral("/tree/sub2/")), QStringLiteral("g.txt")));
        type(srv.Remote(QStringLiteral("/tree")));
        QVERIFY(shown(srv.Remote(QStringLiteral("/tree/")), QStringLiteral("t.txt")));
        type(srv.Remote(QStringLiteral("/")));
        QVERIFY(shown(srv.Remote(QStringLiteral("/")), QStringLiteral("four")));
        type(QStringLiteral("/"));
        QTRY_COMPARE_WITH_TIMEOUT(remote->GetPath(), QStringLiteral("/"), 10000);
        QTRY_COMPARE(box->itemText(0), QStringLiteral("/"));
        QCOMPARE(box->findText(srv.Remote(QStringLiteral("/four/"))) >= 0, true);
    }

    // Folders come back from the cache through the path history and the folder tree, and a
    // rename there names its file by its whole path: the server still stands in the folder
    // listed last.
    void cachedNavigationAndRename()
    {
        TPyFtpdServer srv;
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        MakeFile(srv.Home() + QStringLiteral("/old.txt"), "keep me");
        MakeFile(srv.Home() + QStringLiteral("/sub/inner.txt"));
        auto w = Connecting(QStringLiteral("tester:secret"), srv.Port());
        QTRY_VERIFY_WITH_TIMEOUT(Remote(w.get())->RowCount() > 1, 10000);
        const auto listings = [&w] { return Count(w.get(), QStringLiteral("目录列表已接收。")); };
        QCOMPARE(listings(), 1);
        emit Remote(w.get())->OnRemotePathChange(Remote(w.get()), "/sub/");
        QTRY_COMPARE_WITH_TIMEOUT(Remote(w.get())->GetPath(), QStringLiteral("/sub/"), 10000);
        QCOMPARE(listings(), 2);

        auto *history = Find<QComboBox>(w.get(), "cbRemotePath");
        QTRY_COMPARE(history->itemText(0), QStringLiteral("/sub/"));
        QCOMPARE(history->itemText(1), QStringLiteral("/"));
        emit history->activated(1);
        QTRY_COMPARE(Remote(w.get())->GetPath(), QStringLiteral("/"));
        QCOMPARE(Count(w.get(), QStringLiteral("使用 / 的已缓存的目录列表")), 1);
        QTRY_COMPARE(history->itemText(0), QStringLiteral("/"));
        QCOMPARE(listings(), 2);
        emit history->activated(0);  // the folder shown: nothing at all
        QCOMPARE(Count(w.get(), QStringLiteral("使用 / 的已缓存的目录列表")), 1);

        QTRY_VERIFY(Row(w.get(), QStringLiteral("old.txt")) >= 0);
        Select(w.get(), {QStringLiteral("old.txt")});
        AnswerInput(QStringLiteral("重命名文件或目录"), QStringLiteral("将“old.txt”重命名"), QStringLiteral("old.txt"),
                    QStringLiteral("新 名.txt"));
        Act(w.get(), "acRemoteRename")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(srv.Home() + QStringLiteral("/新 名.txt")), 10000);
        QVERIFY(!QFileInfo::exists(srv.Home() + QStringLiteral("/old.txt")));
        // The folder is read again and replaces its cached listing.
        QTRY_VERIFY_WITH_TIMEOUT(Row(w.get(), QStringLiteral("新 名.txt")) >= 0, 10000);
        QCOMPARE(Row(w.get(), QStringLiteral("old.txt")), -1);
        QCOMPARE(listings(), 3);

        auto *tree = Find<QTreeView>(w.get(), "tvRemote");
        const QModelIndexList sub = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole,
                                                          QStringLiteral("sub"), 1, Qt::MatchRecursive);
        QCOMPARE(sub.size(), 1);
        emit tree->clicked(sub.first());
        QTRY_COMPARE(Remote(w.get())->GetPath(), QStringLiteral("/sub/"));
        QCOMPARE(Count(w.get(), QStringLiteral("使用 /sub/ 的已缓存的目录列表")), 1);
        QCOMPARE(listings(), 3);
    }

    // Keys move through the folder tree and open the folder they reach; a folder gone from a
    // fresh listing leaves the tree instead of answering 550 when chosen.
    void treeKeysAndGoneFolders()
    {
        TPyFtpdServer srv;
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        MakeFile(srv.Home() + QStringLiteral("/a/1.txt"));
        MakeFile(srv.Home() + QStringLiteral("/b/2.txt"));
        auto w = Connecting(QStringLiteral("tester:secret"), srv.Port());
        TVirtualFileListView *remote = Remote(w.get());
        auto *tree = Find<QTreeView>(w.get(), "tvRemote");
        const auto nodes = [tree](const QString &text) {
            return tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, text, -1,
                                        Qt::MatchRecursive | Qt::MatchFixedString | Qt::MatchCaseSensitive).size();
        };
        QTRY_COMPARE_WITH_TIMEOUT(nodes(QStringLiteral("b")), 1, 10000);
        QTRY_COMPARE(tree->currentIndex(), tree->model()->index(0, 0));

        QTest::keyClick(tree, Qt::Key_Down);
        QTRY_COMPARE_WITH_TIMEOUT(remote->GetPath(), QStringLiteral("/a/"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(Row(w.get(), QStringLiteral("1.txt")) >= 0, 10000);
        QTest::keyClick(tree, Qt::Key_Down);
        QTRY_COMPARE_WITH_TIMEOUT(remote->GetPath(), QStringLiteral("/b/"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(Row(w.get(), QStringLiteral("2.txt")) >= 0, 10000);

        QVERIFY(QDir(srv.Home() + QStringLiteral("/a")).removeRecursively());
        QTest::keyClick(tree, Qt::Key_Home);
        QTRY_COMPARE_WITH_TIMEOUT(remote->GetPath(), QStringLiteral("/"), 10000);
        Act(w.get(), "acRemoteRefresh")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(nodes(QStringLiteral("a")), 0, 10000);
        QCOMPARE(nodes(QStringLiteral("b")), 1);
    }

    // A new folder appears in the pane once created; a raw command's reply lands in the log,
    // a refused one's too.
    void newFolderAndRawCommand()
    {
        TPyFtpdServer srv;
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        MakeFile(srv.Home() + QStringLiteral("/sub/inner.txt"));
        auto w = Connecting(QStringLiteral("tester:secret"), srv.Port(), QStringLiteral("/sub"));
        QTRY_VERIFY_WITH_TIMEOUT(Remote(w.get())->RowCount() > 1, 10000);
        AnswerInput(QStringLiteral("新建目录"), QStringLiteral("目录名:"), QString(), QStringLiteral("新目录"));
        Act(w.get(), "acRemoteCreateDir")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(srv.Home() + QStringLiteral("/sub/新目录")).isDir(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(Row(w.get(), QStringLiteral("新目录")) >= 0, 10000);
        QCOMPARE(Count(w.get(), QStringLiteral("文件夹“/sub/新目录”已被创建。")), 1);

        AnswerInput(QStringLiteral("新建目录"), QStringLiteral("目录名:"), QString(), QString());
        Act(w.get(), "acRemoteCreateDir")->trigger();
        QVERIFY(!w->Session()->Busy());

        AnswerInput(QStringLiteral("输入 FTP 命令"), QStringLiteral("请输入要执行的命令:"), QString(), QStringLiteral("SYST"));
        Act(w.get(), "acSendCommand")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(Count(w.get(), QStringLiteral("215 UNIX")) == 1, 10000);
        QCOMPARE(Count(w.get(), QStringLiteral("\t SYST")), 1);

        AnswerInput(QStringLiteral("输入 FTP 命令"), QStringLiteral("请输入要执行的命令:"), QString(), QStringLiteral("XYZZY"));
        Act(w.get(), "acSendCommand")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w->MessageLog()->toPlainText().contains(QRegularExpression(
                                     QStringLiteral("^\\S+\\t 500 .*XYZZY"), QRegularExpression::MultilineOption)),
                                 10000);
    }

    // Names in GBK, read in auto (as escapes) or as GBK (as their text), show in the pane, the
    // tree and the log, and open, rename and delete as the server's bytes; a new name that
    // keeps part of the shown one keeps its bytes, the typed part goes in the site's set.
    void namesInAnotherEncoding_data()
    {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<QString>("shownFile");
        QTest::newRow("auto") << QString() << QString();
        QTest::newRow("GBK") << QStringLiteral("GBK") << QStringLiteral("报.txt");
    }

    void namesInAnotherEncoding()
    {
        QFETCH(QString, charset);
        QFETCH(QString, shownFile);
        TPyFtpdServer srv;
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        const QByteArray home = QFile::encodeName(srv.Home()) + '/';
        const TRawCleanup cleanup{home};
        const QByteArray folder = "\xd6\xd0", inner = "\xce\xc4.txt", file = "\xb1\xa8.txt";
        QVERIFY(MakeRawFolder(home + folder));
        QVERIFY(MakeRawFile(home + folder + '/' + inner));
        QVERIFY(MakeRawFile(home + file));
        const TNameCodec names(charset);
        if (!shownFile.isEmpty())
            QCOMPARE(names.Decode(file), shownFile);
        auto w = Connecting(QStringLiteral("tester:secret"), srv.Port(), QStringLiteral("/"), charset);
        TVirtualFileListView *remote = Remote(w.get());
        QTRY_VERIFY_WITH_TIMEOUT(Row(w.get(), names.Decode(file)) >= 0, 10000);
        auto *tree = Find<QTreeView>(w.get(), "tvRemote");
        QCOMPARE(tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, names.Decode(folder), 1,
                                      Qt::MatchRecursive).size(), 1);

        Focus(remote, names.Decode(folder));
        QTest::keyClick(remote, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(Row(w.get(), names.Decode(inner)) >= 0, 10000);
        QCOMPARE(remote->RemotePath(), '/' + folder + '/');
        QVERIFY(w->MessageLog()->toPlainText().contains(QStringLiteral("CWD /") + names.Decode(folder)));
        QTest::keyClick(remote, Qt::Key_Backspace);
        QTRY_VERIFY(Row(w.get(), names.Decode(file)) >= 0);

        Select(w.get(), {names.Decode(file)});
        const QString renamed = names.Decode(file) + QStringLiteral(" 副本");
        AnswerInput(QStringLiteral("重命名文件或目录"), QStringLiteral("将“%1”重命名").arg(names.Decode(file)),
                    names.Decode(file), renamed);
        Act(w.get(), "acRemoteRename")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(RawExists(home + names.Encode(renamed)), 10000);
        QVERIFY(names.Encode(renamed).startsWith(file + ' '));
        QVERIFY(!RawExists(home + file));
        QTRY_VERIFY_WITH_TIMEOUT(Row(w.get(), renamed) >= 0, 10000);

        Select(w.get(), {names.Decode(folder)});
        AnswerBox(QMessageBox::Yes);
        Act(w.get(), "acRemoteDelete")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!RawExists(home + folder), 10000);
    }

    // Refresh lists the folder again and takes the stale mark away; F5 does the same.
    void refresh()
    {
        TPyFtpdServer srv;
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        MakeFile(srv.Home() + QStringLiteral("/a.txt"));
        auto w = Connecting(QStringLiteral("tester:secret"), srv.Port());
        QTRY_VERIFY_WITH_TIMEOUT(Remote(w.get())->RowCount() > 1, 10000);
        auto *header = Find<QLabel>(w.get(), "pRemoteHeader");
        const QString title = header->text();
        emit w->Manager()->OnQueueIdle(4);  // an upload ran
        QCOMPARE(header->text(), QStringLiteral("请刷新列表!"));

        MakeFile(srv.Home() + QStringLiteral("/b.txt"));
        Act(w.get(), "acRemoteRefresh")->trigger();
        QCOMPARE(header->text(), title);
        QTRY_VERIFY_WITH_TIMEOUT(Row(w.get(), QStringLiteral("b.txt")) >= 0, 10000);

        MakeFile(srv.Home() + QStringLiteral("/c.txt"));
        QTest::keyClick(Remote(w.get()), Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(Row(w.get(), QStringLiteral("c.txt")) >= 0, 10000);
    }

    // The window's commands follow the rules as selection, connection and queue change.
    void windowFollowsTheRules()
    {
        TPyFtpdServer srv;
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        MakeFile(srv.Home() + QStringLiteral("/a.txt"));
        MakeFile(srv.Home() + QStringLiteral("/b.txt"));
        auto enabled = [](QWidget *w, const char *names) {
            QStringList on;
            for (const QString &name : QString::fromLatin1(names).split(u' '))
                if (Act(w, qPrintable(name))->isEnabled())
                    on << name;
            return on.join(u' ');
        };
        const char *const remote = "acRemoteCreateDir acSendCommand acRemoteDelete acRemoteRename acRemoteSetAttrib";
        {
            TTestWindow idle(*m_sites, m_sounds);
            QCOMPARE(enabled(&idle, remote), QString());
            QCOMPARE(enabled(&idle, "acRemoteRefresh acRemoteSortName acRefresh acQueueProcess"),
                     QStringLiteral("acRemoteRefresh acRemoteSortName acRefresh"));
        }
        auto w = Connecting(QStringLiteral("tester:secret"), srv.Port());
        QTRY_VERIFY_WITH_TIMEOUT(Remote(w.get())->RowCount() > 1, 10000);
        QTRY_VERIFY(Row(w.get(), QStringLiteral("b.txt")) >= 0);
        QCOMPARE(enabled(w.get(), remote), QStringLiteral("acRemoteCreateDir acSendCommand"));
        Select(w.get(), {QStringLiteral("..")});
        QCOMPARE(enabled(w.get(), remote), QStringLiteral("acRemoteCreateDir acSendCommand"));
        QAction *menuDownload = Act(w.get(), "acRemoteDownloadMenu");  // the menu's own caption
        QCOMPARE(menuDownload->text(), QStringLiteral("下载文件(&D)"));
        QVERIFY(!menuDownload->isEnabled());
        Select(w.get(), {QStringLiteral("a.txt")});
        QCOMPARE(enabled(w.get(), remote), QString::fromLatin1(remote));
        QVERIFY(menuDownload->isEnabled());
        Select(w.get(), {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
        QCOMPARE(enabled(w.get(), remote),
                 QStringLiteral("acRemoteCreateDir acSendCommand acRemoteDelete acRemoteSetAttrib"));

        QVERIFY(!Act(w.get(), "acQueueProcess")->isEnabled());
        TFtpInfo item;
        item.Host = QStringLiteral("127.0.0.1");
        item.RemoteFile = "/a.txt";
        item.LocalFile = QDir::tempPath() + QStringLiteral("/never.txt");
        w->Manager()->QueueDownloadLater(TSiteTag(), item);
        QTRY_VERIFY(Act(w.get(), "acQueueProcess")->isEnabled());

        Act(w.get(), "acRemoteSortSize")->trigger();
        QCOMPARE(Remote(w.get())->SortColumn(), 1);
        QVERIFY(Act(w.get(), "acRemoteSortSize")->isChecked());
        QVERIFY(!Act(w.get(), "acRemoteSortName")->isChecked());

        Act(w.get(), "acDisconnect")->trigger();
        QTRY_VERIFY(!w->Session()->LoggedIn());
        QTRY_COMPARE(enabled(w.get(), remote), QString());
    }

    // Delete goes to the list that has the key: the remote list asks, the queue list and the
    // local list (whose delete comes later) do nothing; F7 and F8 need a connection.
    void keys()
    {
        TPyFtpdServer srv;
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        MakeFile(srv.Home() + QStringLiteral("/a.txt"));
        {
            TTestWindow idle(*m_sites, m_sounds);
            idle.show();
            QSignalSpy send(Act(&idle, "acSendCommand"), &QAction::triggered);
            QSignalSpy sync(Act(&idle, "acSynchronize"), &QAction::triggered);
            QTest::keyClick(&idle, Qt::Key_F8);
            QTest::keyClick(Remote(&idle), Qt::Key_F7);
            QCOMPARE(send.count() + sync.count(), 0);
        }
        auto w = Connecting(QStringLiteral("tester:secret"), srv.Port());
        QTRY_VERIFY_WITH_TIMEOUT(Remote(w.get())->RowCount() > 1, 10000);
        QTRY_VERIFY(Row(w.get(), QStringLiteral("a.txt")) >= 0);
        Select(w.get(), {QStringLiteral("a.txt")});
        QSignalSpy remoteDelete(Act(w.get(), "acRemoteDelete"), &QAction::triggered);
        QTest::keyClick(Find<QWidget>(w.get(), "lvQueue"), Qt::Key_Delete);
        QTest::keyClick(Find<QWidget>(w.get(), "lvLocal"), Qt::Key_Delete);
        QCOMPARE(remoteDelete.count(), 0);
        AnswerBox(QMessageBox::No);
        QTest::keyClick(Remote(w.get()), Qt::Key_Delete);
        QCOMPARE(remoteDelete.count(), 1);
        QVERIFY(QFileInfo::exists(srv.Home() + QStringLiteral("/a.txt")));

        QSignalSpy send(Act(w.get(), "acSendCommand"), &QAction::triggered);
        AnswerInput(QStringLiteral("输入 FTP 命令"), QStringLiteral("请输入要执行的命令:"), QString(), QString());
        QTest::keyClick(Find<QWidget>(w.get(), "lvQueue"), Qt::Key_F8);
        QCOMPARE(send.count(), 1);
    }

    // The keys and clicks of a file manager in both panes: Enter opens a folder, Backspace and
    // Alt+Up go up, Ctrl+A selects all, F2 renames; Enter or a double click on a file downloads
    // it from the remote pane and uploads it from the local one. The path boxes follow the
    // folders and take typed ones.
    void fileManagerKeysAndPathBoxes()
    {
        TPyFtpdServer srv;
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        MakeFile(srv.Home() + QStringLiteral("/a.txt"), "remote a");
        MakeFile(srv.Home() + QStringLiteral("/sub/b.txt"));
        const QString local = m_profile->FilePath(QStringLiteral("local"));
        MakeFile(local + QStringLiteral("/up.txt"), "local up");
        QVERIFY(QDir().mkpath(local + QStringLiteral("/inner")));
        QSettings ini(m_profile->FilePath(QStringLiteral("Tarnel.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Options/DefaultFolder"), local);
        ini.sync();
        auto w = Connecting(QStringLiteral("tester:secret"), srv.Port());
        TVirtualFileListView *remote = Remote(w.get());
        auto *lv = Find<TFileListView>(w.get(), "lvLocal");
        QTRY_VERIFY_WITH_TIMEOUT(RowNamed(remote, QStringLiteral("sub")) >= 0, 10000);

        auto remoteAt = [&](const QByteArray &path) { return remote->RemotePath() == path; };
        Focus(remote, QStringLiteral("sub"));
        QTest::keyClick(remote, Qt::Key_Return);
        QTRY_VERIFY(remoteAt("/sub/") && RowNamed(remote, QStringLiteral("b.txt")) >= 0);
        QTest::keyClick(remote, Qt::Key_Backspace);
        QTRY_VERIFY(remoteAt("/") && RowNamed(remote, QStringLiteral("sub")) >= 0);
        Focus(remote, QStringLiteral("sub"));
        QTest::keyClick(remote, Qt::Key_Enter);
        QTRY_VERIFY(remoteAt("/sub/") && RowNamed(remote, QStringLiteral("b.txt")) >= 0);
        QTest::keyClick(remote, Qt::Key_Up, Qt::AltModifier);
        QTRY_VERIFY(remoteAt("/") && RowNamed(remote, QStringLiteral("a.txt")) >= 0);
        QCOMPARE(Find<QComboBox>(w.get(), "cbRemotePath")->currentText(), QStringLiteral("/"));

        QTest::keyClick(remote, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(remote->selectionModel()->selectedRows().size(), remote->RowCount());
        Focus(remote, QStringLiteral("a.txt"));
        QSignalSpy rename(Act(w.get(), "acRemoteRename"), &QAction::triggered);
        AnswerInput(QStringLiteral("重命名文件或目录"), QStringLiteral("将“a.txt”重命名"), QStringLiteral("a.txt"), QString());
        QTest::keyClick(remote, Qt::Key_F2);
        QCOMPARE(rename.count(), 1);

        QTest::keyClick(remote, Qt::Key_Return);  // a file: downloaded into the local folder
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(local + QStringLiteral("/a.txt")).size() == 8, 10000);
        QFile down(local + QStringLiteral("/a.txt"));
        QVERIFY(down.open(QIODevice::ReadOnly));
        QCOMPARE(down.readAll(), QByteArray("remote a"));

        QTRY_VERIFY(RowNamed(lv, QStringLiteral("a.txt")) >= 0);  // rescanned after the download
        const QRect upRow = lv->visualRect(lv->model()->index(RowNamed(lv, QStringLiteral("up.txt")), 0));
        QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, upRow.center());  // the press a double click follows
        QTest::mouseDClick(lv->viewport(), Qt::LeftButton, {}, upRow.center());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(srv.Home() + QStringLiteral("/up.txt")).size() == 8, 10000);

        Focus(lv, QStringLiteral("inner"));
        QTest::keyClick(lv, Qt::Key_Return);
        auto localAt = [&](const QString &path) { return QDir::cleanPath(lv->GetPath()) == path; };
        QVERIFY(localAt(local + QStringLiteral("/inner")));
        auto *localBox = Find<QComboBox>(w.get(), "cbDrive");
        QCOMPARE(localBox->currentText(), lv->GetPath());
        QTRY_VERIFY(RowNamed(lv, QStringLiteral("..")) == 0);
        QTest::keyClick(lv, Qt::Key_Backspace);
        QVERIFY(localAt(local));

        // Typed paths: a relative local one, a local one that does not exist, a remote one.
        QCOMPARE(localBox->accessibleName(), QStringLiteral("本地路径"));
        localBox->lineEdit()->setText(QStringLiteral("inner"));
        QTest::keyClick(localBox->lineEdit(), Qt::Key_Return);
        QVERIFY(localAt(local + QStringLiteral("/inner")));
        localBox->lineEdit()->setText(QStringLiteral("/no/such/folder"));
        QTest::keyClick(localBox->lineEdit(), Qt::Key_Return);
        QVERIFY(localAt(local + QStringLiteral("/inner")));
        QCOMPARE(localBox->currentText(), lv->GetPath());
        QCOMPARE(Count(w.get(), QStringLiteral("文件夹“/no/such/folder”不存在。")), 1);
        auto *remoteBox = Find<QComboBox>(w.get(), "cbRemotePath");
        QCOMPARE(remoteBox->accessibleName(), QStringLiteral("远程路径"));
        remoteBox->lineEdit()->setText(QStringLiteral("/sub"));
        QTest::keyClick(remoteBox->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(remoteAt("/sub/") && RowNamed(remote, QStringLiteral("b.txt")) >= 0);
    }
};

QTEST_MAIN(TstRemotePane)
#include "tst_remotepane.moc"
