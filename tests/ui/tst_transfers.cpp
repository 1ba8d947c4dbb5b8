// Moving files from the main window against a real server: uploads of folder trees, downloads
// by copy and by move, the queue commands and the virus check, driven by object names.
#include "ftpurl.h"
#include "programfolders.h"
#include "settingsio.h"
#include "tfilelistview.h"
#include "testwindow.h"
#include "tfrmmain.h"
#include "tftpcli.h"
#include "tftpmainthread.h"
#include "tmessagelog.h"
#include "tsettingsstore.h"
#include "tsitemanager.h"
#include "tsoundplayer.h"
#include "ttempprofile.h"
#include "tqueuelistmodel.h"
#include "tthreadmanager.h"
#include "tvirtualfilelistview.h"
#include "uitest.h"
#include "rawnames.h"
#include "windowtest.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtWidgets/QTreeView>

#include <algorithm>
#include <memory>

namespace {

// Wraps UTF-8 literals, since the tests' names and expected log texts hold Chinese characters that
// a plain const char* conversion would not keep as intended.
const QString S(const char *text) { return QString::fromUtf8(text); }

// Fills a buffer with bytes from 0 to 255, so the data holds CR and LF bytes that any line-end
// conversion in transit would change.
QByteArray RandomBytes(int size)
{
    // Qt::Uninitialized skips zero-filling, because the loop below overwrites every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// The paths of the commands of one kind in the message log, in order.
QStringList Sent(TfrmMain *w, const char *command)
{
    QStringList paths;
    // With MultilineOption, ^ and $ match at each line of the log, so "> MKD /up/top" yields
    // "/up/top" for command "MKD". The command is inserted into the pattern unescaped, so callers
    // pass plain letters.
    const QRegularExpression line(QStringLiteral("^>\\s+%1 (.*)$").arg(QLatin1String(command)),
                                  QRegularExpression::MultilineOption);
    for (const auto &match : line.globalMatch(w->MessageLog()->toPlainText()))
        paths << match.captured(1);
    return paths;
}

// Linear scan over the view's items by Name; returns -1 when no row has that name, so callers
// compare against 0 to wait for a row to appear or vanish.
template <typename View>
int Row(View *view, const QString &name)
{
    for (int i = 0; i < view->RowCount(); ++i)
        if (view->Item(i)->Name == name)
            return i;
    return -1;
}

template <typename View>
void Select(View *view, const QStringList &names)
{
    QItemSelectionModel *selection = view->selectionModel();
    // Clearing first makes the selection exactly `names`, rather than adding to whatever an
    // earlier step left selected.
    selection->clearSelection();
    for (const QString &name : names)
        selection->select(view->model()->index(Row(view, name), 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

}  // namespace

// Each slot runs against a fresh profile from init() with stored options set there, and cleanup()
// stops everything afterwards. The tests find controls by object name and read results from the
// window's thread manager and message log.
class TstTransfers : public TWindowTestCase {
    Q_OBJECT

    static TVirtualFileListView *Remote(TfrmMain *w) { return Find<TVirtualFileListView>(w, "lvRemote"); }
    static TFileListView *LocalPane(TfrmMain *w) { return Find<TFileListView>(w, "lvLocal"); }
    static QAction *Action(TfrmMain *w, const char *name) { return Find<QAction>(w, name); }
    // A command as the user gives it: once the window has enabled it.
    static bool Press(TfrmMain *w, const char *name)
    {
        // A disabled action ignores trigger(), so waiting up to 5 s for the window to enable it
        // keeps a late enable from silently dropping the command.
        QAction *action = Action(w, name);
        // Returns false without triggering, so the caller's QVERIFY fails at this step instead of
        // at a later wait.
        if (!QTest::qWaitFor([action] { return action->isEnabled(); }, 5000))
            return false;
        action->trigger();
        return true;
    }

    // The window connected to the server's `folder` (a listing row `waitFor` shown), the local
    // pane in `localFolder`.
    std::unique_ptr<TfrmMain> Connected(const QString &folder, const QString &waitFor, const QString &localFolder,
                                        const QString &user = QString(), const QString &charset = QString())
    {
        // Built as the test window type but returned as TfrmMain, so tests only use the main
        // window's interface.
        auto w = std::make_unique<TTestWindow>(*m_sites, m_sounds);
        w->show();
        TSessionSettings c;
        // An empty `user` falls back to the server's own login, while the refused-upload and GBK
        // tests log in as other accounts.
        const QString login = user.isEmpty() ? Srv().UserInfo() : user;
        // The URL carries the login, the server's port and its path for `folder`. A URL the parser
        // rejects returns nullptr, which every caller turns into a failed QVERIFY.
        if (!ParseFtpUrl(QStringLiteral("ftp://%1@127.0.0.1:%2%3").arg(login).arg(Srv().Port()).arg(Srv().UrlPath(folder)), QString(), c))
            return nullptr;
        // Passive mode and character set are not part of the URL, so they are set on the parsed
        // settings before connecting.
        c.Passive = m_passive;
        c.Charset = charset;
        w->PostConnect(c);
        // A listing row named `waitFor` proves the connection is up and the remote listing
        // arrived; after 10 s without it the window is dropped and nullptr returned.
        if (!QTest::qWaitFor([&] { return Row(Remote(w.get()), waitFor) >= 0; }, 10000))
            return nullptr;
        // The local pane is given a path with a trailing slash, the same form the tests use when
        // they call SetPath themselves.
        LocalPane(w.get())->SetPath(localFolder + u'/');
        // Waiting for any row makes the local listing ready before the test selects from it; an
        // empty pane after 10 s returns nullptr.
        if (!QTest::qWaitFor([&] { return LocalPane(w.get())->RowCount() > 0; }, 10000))
            return nullptr;
        return w;
    }

    // Loads stored options over the defaults, applies `change` and writes them back. Sync() makes
    // them readable by a window created afterwards, so this must run before Connected().
    static void SetOptions(const std::function<void(TOptions &)> &change)
    {
        TSettingsStore store;
        TOptions options = DefaultOptions();
        LoadOptions(store, options);
        change(options);
        SaveOptions(store, options);
        store.Sync();
    }

    // Counts queue items in one state; the comparison adds 1 for each match and 0 otherwise.
    static int QueuedInState(TfrmMain *w, qint32 state)
    {
        int n = 0;
        for (const auto &item : w->Manager()->Queue())
            n += item->State == state;
        return n;
    }

private slots:
    void init()
    {
        // The profile starts before the options are written, so each test's options land in its
        // own fresh store.
        StartProfile();
        QVERIFY(m_local.isValid());
        // Every test begins with these two values. The pause test below later expects ReplaceMode
        // 3 on a resumed item, so that value comes from the resume, not from here.
        SetOptions([](TOptions &o) {
            o.ReplaceMode = 1;
            o.TransRetry = 1;
        });
    }

    // Runs after each test, failed ones too, so no server or session outlives its test.
    void cleanup() { StopAll(); }

    // A three-level tree with empty folders, a Chinese name and a folder that exists already:
    // every folder is made first, parents before children, and the files arrive unchanged.
    void uploadFolderTree_data() { ServerModeRows(); }
    // Four files must arrive, and six folders must be made before the first file is queued.
    void uploadFolderTree()
    {
        QVERIFY2(StartServerOfRow(), qPrintable(ServerError()));
        // Keys are paths under the local folder; the same keys under /up on the server must read
        // back byte for byte.
        const QMap<QString, QByteArray> files{
            {S("/top/root.txt"), "root\r\n"},
            {S("/top/.dotfile"), "dot"},
            {S("/top/a/b/中文文件.txt"), S("中文内容").toUtf8()},
            {S("/top/a/b/c/deep.bin"), RandomBytes(300000)},
        };
        for (auto it = files.begin(); it != files.end(); ++it)
            QVERIFY(WriteFile(Local(it.key()), it.value()));
        // Written outside `files`, so the expected upload count leaves it out, and the check below
        // requires /up/top/.hidden never to appear. A dot-file directly in /top is still uploaded.
        QVERIFY(WriteFile(Local("/top/.hidden/secret.txt"), "no"));
        QVERIFY(QDir().mkpath(Local("/top/a/empty1")));
        QVERIFY(QDir().mkpath(Local("/top/empty2")));
        // With /up/top/a already on the server, its MKD is refused, and the log must show the
        // "already exists" note instead of an error.
        QVERIFY(QDir().mkpath(Home("/up/top/a")));  // the server refuses to make it again

        auto w = Connected(S("/up"), S("top"), m_local.path());
        QVERIFY(w);
        // Holds the number of MKD commands sent when the first queue row appears, and stays -1
        // until then.
        int madeBeforeQueued = -1;
        connect(w->Manager(), &TThreadManager::RowAppended, this, [&] {
            // Only the first RowAppended counts; later rows do not overwrite the value.
            if (madeBeforeQueued < 0)
                madeBeforeQueued = int(Sent(w.get(), "MKD").size());
        });
        QTRY_VERIFY(Row(LocalPane(w.get()), S("top")) >= 0);
        Select(LocalPane(w.get()), {S("top")});
        // ".txt" goes as ASCII by default, which a Unix server stores with its own line ends.
        Action(w.get(), "tbTransferBinary")->trigger();
        QVERIFY(Action(w.get(), "mnTransferBinary")->isChecked());
        Action(w.get(), "acUpCopy")->trigger();

        // On timeout, the log is printed to help find the stuck step, and the QCOMPARE below then
        // fails.
        if (!QTest::qWaitFor([&] { return w->Manager()->Uploaded().size() == size_t(files.size()); }, 20000))
            qWarning("%s", qPrintable(w->MessageLog()->toPlainText()));
        QCOMPARE(w->Manager()->Uploaded().size(), size_t(files.size()));
        for (auto it = files.begin(); it != files.end(); ++it)
            QCOMPARE(ReadFile(Home(S("/up") + it.key())), it.value());
        // Expected in the order MKD is sent: each parent before its children, and a/b/c before
        // a/empty1.
        const QStringList folders{S("/up/top"), S("/up/top/a"), S("/up/top/a/b"), S("/up/top/a/b/c"),
                                  S("/up/top/a/empty1"), S("/up/top/empty2")};
        QStringList remoteFolders;
        for (const QString &folder : folders) {
            remoteFolders << R(folder);
            QVERIFY2(QFileInfo(Home(folder)).isDir(), qPrintable(folder));
        }
        QCOMPARE(Sent(w.get(), "MKD"), remoteFolders);
        // All 6 MKD commands were already sent when the first file was queued.
        QCOMPARE(madeBeforeQueued, int(folders.size()));
        QVERIFY(!QFileInfo::exists(Home("/up/top/.hidden")));
        QVERIFY(w->MessageLog()->toPlainText().contains(S("文件夹“%1”已存在。").arg(R("/up/top/a"))));
        // The preparation's notes stay in the pane; the log file has the session's lines.
        const QByteArray logFile = ReadFile(w->LogFile().FileName());
        QVERIFY(logFile.contains(S("目录列表已接收。").toUtf8()));
        QVERIFY(!logFile.contains(S("正在准备用于上传的目录").toUtf8()));
        QVERIFY(!logFile.contains(S("已存在。").toUtf8()));
    }

    // A folder the server will not make stops that upload: one clear line, nothing queued.
    void uploadFolderRefused()
    {
        // The server refuses to make folders in /pub for this login, so the upload of "tree" has
        // to stop at its first MKD.
        QVERIFY(WriteFile(Local("/tree/file.txt"), "x"));
        QVERIFY(WriteFile(Home("/pub/readme.txt"), "r"));
        auto w = Connected(S("/pub"), S("readme.txt"), m_local.path(), S("anonymous:guest"));
        QVERIFY(w);
        QTRY_VERIFY(Row(LocalPane(w.get()), S("tree")) >= 0);
        Select(LocalPane(w.get()), {S("tree")});
        Action(w.get(), "acUpCopy")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w->MessageLog()->toPlainText().contains(S("无法创建文件夹“/pub/tree”")), 10000);
        // The file under the refused folder is reported as not queued instead of failing later in
        // the queue.
        QVERIFY(w->MessageLog()->toPlainText().contains(S("1 个文件未排队")));
        QVERIFY(w->Manager()->Queue().empty());
        // Exactly one MKD is tried: no retry, and nothing deeper in the tree is attempted.
        QCOMPARE(Sent(w.get(), "MKD"), QStringList{S("/pub/tree")});
    }

    // The local pane's own commands: add to the queue only queues; upload starts what it queued.
    void localPaneUploadAndQueue_data() { ServerModeRows(); }
    void localPaneUploadAndQueue()
    {
        QVERIFY2(StartServerOfRow(), qPrintable(ServerError()));
        QVERIFY(WriteFile(Local("/one.txt"), "1"));
        QVERIFY(WriteFile(Local("/two.txt"), "2"));
        QVERIFY(WriteFile(Home("/x.bin"), "x"));
        auto w = Connected(S("/"), S("x.bin"), m_local.path());
        QVERIFY(w);
        TThreadManager *m = w->Manager();
        QTRY_VERIFY(Row(LocalPane(w.get()), S("two.txt")) >= 0);
        Select(LocalPane(w.get()), {S("one.txt")});
        // Adding to the queue must leave the item new and start nothing.
        QVERIFY(Press(w.get(), "acLocalAddQueue"));
        QTRY_COMPARE(m->Queue().size(), size_t(1));
        QCOMPARE(m->Queue()[0]->State, qint32(qsNew));
        QCOMPARE(m->RunningCount(), 0);
        // ".." is selected together with the file and must not turn into a transfer, so only
        // two.txt is uploaded.
        Select(LocalPane(w.get()), {S(".."), S("two.txt")});
        QVERIFY(Press(w.get(), "acLocalUpload"));
        QTRY_COMPARE_WITH_TIMEOUT(m->Uploaded().size(), size_t(1), 10000);
        QCOMPARE(ReadFile(Home("/two.txt")), QByteArray("2"));
        // Upload starts only what it queued itself; the earlier queued one.txt stays waiting.
        QVERIFY(!QFileInfo::exists(Home("/one.txt")));
        QCOMPARE(m->Queue().size(), size_t(1));
        // Processing the queue runs the remaining item, bringing the upload count to 2.
        QVERIFY(Press(w.get(), "acQueueProcess"));
        QTRY_COMPARE_WITH_TIMEOUT(m->Uploaded().size(), size_t(2), 10000);
        QCOMPARE(ReadFile(Home("/one.txt")), QByteArray("1"));
    }

    // Copy leaves the server as it was; move removes the remote folders once every file is
    // down, and keeps a folder in which one file failed.
    void downloadCopyAndMove_data() { ServerModeRows(); }
    void downloadCopyAndMove()
    {
        QVERIFY2(StartServerOfRow(), qPrintable(ServerError()));
        QVERIFY(WriteFile(Home("/d/f1.txt"), "one"));
        const QByteArray two = RandomBytes(200000);
        QVERIFY(WriteFile(Home("/d/sub/f2.bin"), two));
        QVERIFY(QDir().mkpath(Home("/d/sub/deeper")));
        QVERIFY(WriteFile(Home("/x.bin"), "x"));
        QVERIFY(WriteFile(Home("/m/ok.txt"), "ok"));
        QVERIFY(WriteFile(Home("/m/bad.txt"), "bad"));
        // A folder with the file's name blocks writing /moved/m/bad.txt locally, so that single
        // file fails in the move below.
        QVERIFY(QDir().mkpath(Local("/moved/m/bad.txt")));  // in the way of the download
        QVERIFY(QDir().mkpath(Local("/copy")));
        QVERIFY(QDir().mkpath(Local("/moved")));

        auto w = Connected(S("/"), S("x.bin"), Local("/copy"));
        QVERIFY(w);
        // Three files come down (f1.txt, f2.bin, x.bin); ".." adds nothing, and the empty folder
        // "deeper" is made locally.
        Select(Remote(w.get()), {S(".."), S("d"), S("x.bin")});
        Action(w.get(), "acDownCopy")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(w->Manager()->Downloaded().size(), size_t(3), 20000);
        QCOMPARE(ReadFile(Local("/copy/d/f1.txt")), QByteArray("one"));
        QCOMPARE(ReadFile(Local("/copy/d/sub/f2.bin")), two);
        QCOMPARE(ReadFile(Local("/copy/x.bin")), QByteArray("x"));
        QVERIFY(QFileInfo(Local("/copy/d/sub/deeper")).isDir());
        QVERIFY(QFileInfo::exists(Home("/d/sub/f2.bin")));

        // Every folder removal, with the number of files down by then.
        QStringList removed;
        // Downloaded() counts across the whole test, so this records the total when the first RMD
        // completes.
        size_t downloadedBeforeRemoving = 0;
        // Each completed RMD is recorded by the remote file name the engine holds at that moment.
        QObject::connect(w->Session(), &TFtpMainThread::OnCommandDone, w.get(),
                         [&](TFtpMainThread *s, TFtpCommand command, int, int) {
                             if (command == fcRmd) {
                                 if (removed.isEmpty())
                                     downloadedBeforeRemoving = w->Manager()->Downloaded().size();
                                 // The session's engine holds that RMD's remote path here, and the
                                 // order of the records gives the order of removal.
                                 removed << QString::fromUtf8(s->Engine()->RemoteFile);
                             }
                         });
        LocalPane(w.get())->SetPath(Local("/moved/"));
        Select(Remote(w.get()), {S("d")});
        Action(w.get(), "acDownMove")->trigger();
        // The server removes a folder before the client has read its reply: wait for the replies.
        QTRY_COMPARE_WITH_TIMEOUT(removed, (QStringList{R("/d/sub/deeper"), R("/d/sub"), R("/d")}), 20000);
        QVERIFY(!QFileInfo::exists(Home("/d")));
        QCOMPARE(ReadFile(Local("/moved/d/sub/f2.bin")), two);
        QCOMPARE(ReadFile(Local("/moved/d/f1.txt")), QByteArray("one"));
        QVERIFY(QFileInfo(Local("/moved/d/sub/deeper")).isDir());
        // 3 from the copy plus 2 from the move: no folder is removed before both of the move's
        // files are down.
        QCOMPARE(downloadedBeforeRemoving, size_t(3 + 2));
        QTRY_VERIFY_WITH_TIMEOUT(Row(Remote(w.get()), S("d")) < 0, 10000);  // listed again

        Select(Remote(w.get()), {S("m")});
        Action(w.get(), "acDownMove")->trigger();
        // One item fails (bad.txt), and the wait lasts until nothing is running, so the checks
        // below see the finished move.
        QTRY_VERIFY_WITH_TIMEOUT(QueuedInState(w.get(), qsError) == 1 && w->Manager()->RunningCount() == 0, 20000);
        QCOMPARE(ReadFile(Local("/moved/m/ok.txt")), QByteArray("ok"));
        // ok.txt is deleted remotely after its download, while bad.txt stays on the server.
        QVERIFY(!QFileInfo::exists(Home("/m/ok.txt")));
        QVERIFY(QFileInfo::exists(Home("/m/bad.txt")));
        // Because one file in /m failed, its folder is kept and never sent an RMD.
        QVERIFY(!removed.contains(R("/m")));
    }

    // A server whose names are GBK, with the GBK character set: a folder and a file come down
    // under their Chinese names, a Chinese local name goes up as GBK bytes, and the queue's
    // messages show the names as text.
    void namesInGbk()
    {
        // The server home as raw bytes with a trailing slash, because the names made below are
        // byte strings rather than QStrings.
        const QByteArray home = QFile::encodeName(Srv().Home()) + '/';
        const TRawCleanup cleanup{home};
        QVERIFY(MakeRawFolder(home + "\xd6\xd0"));                            // 中
        QVERIFY(MakeRawFile(home + "\xd6\xd0/\xce\xc4.txt", "inner"));      // 中/文.txt
        QVERIFY(MakeRawFile(home + "\xb1\xa8.txt", "report"));               // 报.txt
        QVERIFY(WriteFile(Local("/up/新.txt"), "new"));
        QVERIFY(QDir().mkpath(Local("/down")));
        // The remote listing must show the raw name decoded as text before the test can select it.
        auto w = Connected(S("/"), S("报.txt"), Local("/down"), S("tester:secret"), S("GBK"));
        QVERIFY(w);
        Select(Remote(w.get()), {S("中"), S("报.txt")});
        Action(w.get(), "acDownCopy")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(w->Manager()->Downloaded().size(), size_t(2), 20000);
        QCOMPARE(ReadFile(Local("/down/报.txt")), QByteArray("report"));
        QCOMPARE(ReadFile(Local("/down/中/文.txt")), QByteArray("inner"));
        QVERIFY(w->MessageLog()->toPlainText().contains(S("下载 /报.txt")));

        LocalPane(w.get())->SetPath(Local("/up/"));
        QTRY_VERIFY(Row(LocalPane(w.get()), S("新.txt")) >= 0);
        Select(LocalPane(w.get()), {S("新.txt")});
        Action(w.get(), "acUpCopy")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(w->Manager()->Uploaded().size(), size_t(1), 20000);
        // Read back by its raw bytes, so this checks the name the upload put on the server's disk.
        QCOMPARE(ReadRaw(home + "\xd0\xc2.txt"), QByteArray("new"));  // 新 in GBK
        QVERIFY(w->MessageLog()->toPlainText().contains(S("上传 /新.txt")));
    }

    // Add to the queue without starting, then start it; pause, resume, abort and remove single
    // rows, then pause and clear all.
    void queueCommands_data() { ServerModeRows(); }
    void queueCommands()
    {
        QVERIFY2(StartServerOfRow(), qPrintable(ServerError()));
        QVERIFY(WriteFile(Home("/small.txt"), "small"));
        for (const char *name : {"/q1.bin", "/q2.bin", "/q3.bin"})
            QVERIFY(WriteFile(Home(S(name)), RandomBytes(2 * 1024 * 1024)));
        auto w = Connected(S("/"), S("q3.bin"), m_local.path());
        QVERIFY(w);
        TThreadManager *m = w->Manager();
        auto *queue = Find<QTreeView>(w.get(), "lvQueue");
        auto selectQueueRow = [&](int row) {
            queue->selectionModel()->clearSelection();
            queue->selectionModel()->select(queue->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        };

        Select(Remote(w.get()), {S("small.txt")});
        Action(w.get(), "acRemoteAddQueue")->trigger();
        QTRY_COMPARE(m->Queue().size(), size_t(1));
        QCOMPARE(m->Queue()[0]->State, qint32(qsNew));
        QCOMPARE(m->RunningCount(), 0);
        QVERIFY(Press(w.get(), "acQueueProcess"));
        QTRY_COMPARE_WITH_TIMEOUT(m->Downloaded().size(), size_t(1), 10000);
        QCOMPARE(ReadFile(Local("/small.txt")), QByteArray("small"));

        // The limit is set before the three downloads start, so they are still running when the
        // queue commands are pressed.
        m->SetDownloadLimit(16 * 1024);
        Select(Remote(w.get()), {S("q1.bin"), S("q2.bin"), S("q3.bin")});
        Action(w.get(), "acRemoteDownload")->trigger();
        // All three must be downloading at once before any row is paused.
        QTRY_COMPARE_WITH_TIMEOUT(QueuedInState(w.get(), qsDownloading), 3, 10000);

        selectQueueRow(0);
        // The item number is kept because rows shift as items are aborted and removed.
        const qint32 first = m->Queue()[0]->ItemNo;
        QVERIFY(Press(w.get(), "acQueuePause"));
        // Pause takes effect at once: state and status text are checked without waiting.
        QCOMPARE(m->Queue()[0]->State, qint32(qsStopped));
        QCOMPARE(TQueueListModel::StatusText(*m->Queue()[0]), S("已暂停."));
        // Only the other two downloads keep running.
        QTRY_VERIFY_WITH_TIMEOUT(m->RunningCount() == 2, 10000);
        QVERIFY(Press(w.get(), "acQueueResume"));
        QTRY_COMPARE_WITH_TIMEOUT(m->Queue()[0]->State, qint32(qsDownloading), 10000);
        // The resumed item carries ReplaceMode 3 rather than the default 1 set in init.
        QCOMPARE(m->Queue()[0]->FtpInfo.ReplaceMode, quint8(3));

        selectQueueRow(1);
        const qint32 second = m->Queue()[1]->ItemNo;
        QVERIFY(Press(w.get(), "acQueueAbort"));
        // Abort takes the item out of the queue, leaving 2 rows, and none with the aborted item's
        // number.
        QCOMPARE(m->Queue().size(), size_t(2));
        QVERIFY(std::none_of(m->Queue().begin(), m->Queue().end(), [&](const auto &i) { return i->ItemNo == second; }));

        selectQueueRow(0);
        QVERIFY(Press(w.get(), "acQueueRemove"));
        QCOMPARE(m->Queue().size(), size_t(1));
        // Removing row 0 drops the first item, so the one left must be a different item.
        QVERIFY(m->Queue()[0]->ItemNo != first);

        QVERIFY(Press(w.get(), "acQueuePauseAll"));
        // Pause all stops the single remaining item.
        QCOMPARE(QueuedInState(w.get(), qsStopped), 1);
        QVERIFY(Press(w.get(), "acQueueClear"));
        QVERIFY(m->Queue().empty());
        QTRY_COMPARE_WITH_TIMEOUT(m->RunningCount(), 0, 10000);
        // Only small.txt finished; the three large files were paused, aborted, removed or cleared
        // before completing.
        QCOMPARE(m->Downloaded().size(), size_t(1));
    }

    // The scanner gets the downloaded file as one argument whatever its name holds; only
    // the listed types are scanned.
    void virusCheck()
    {
        const QString record = Local("/argv");
        const QString scanner = Local("/scanner.sh");
        // The script appends each argument it receives, followed by a NUL byte, to the record
        // file, so the file shows the exact argv split.
        QVERIFY(WriteFile(scanner, QStringLiteral("#!/bin/sh\nprintf '%s\\0' \"$@\" >> '%1'\n").arg(record).toUtf8()));
        QVERIFY(QFile::setPermissions(scanner, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        SetOptions([&](TOptions &o) {
            o.UseAntiVirus = true;
            o.AVOnlyTypes = true;
            // With AVOnlyTypes, only files of these types are scanned, so plain.txt must not reach
            // the scanner.
            o.AVType = S("exe;zip");
            o.AVScanner = scanner;
            // The placeholder sits inside quotes in the command line; the expected record below
            // requires the whole path to arrive as a single argument anyway.
            o.AVCmdLine = S("--scan \"%filename\" --end");
        });
        // Quotes, a semicolon, $() and backticks: if the name went through a shell, the touch
        // commands would create files named pwned.
        const QString hostile = S("it's \"x\"; $(touch pwned) `touch pwned2` 名.exe");
        QVERIFY(WriteFile(Home(S("/") + hostile), "MZ"));
        QVERIFY(WriteFile(Home("/plain.txt"), "text"));
        QVERIFY(QDir().mkpath(Local("/in")));

        auto w = Connected(S("/"), S("plain.txt"), Local("/in"));
        QVERIFY(w);
        Select(Remote(w.get()), {hostile, S("plain.txt")});
        Action(w.get(), "acRemoteDownload")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(w->Manager()->Downloaded().size(), size_t(2), 10000);
        // The scanner runs after the download completes, so the wait is for its last argument to
        // be recorded.
        QTRY_VERIFY_WITH_TIMEOUT(ReadFile(record).endsWith(QByteArray("--end") + '\0'), 10000);
        // Exactly three arguments from one run; a second run for plain.txt would append more and
        // break the comparison.
        const QByteArray expected = QByteArray("--scan") + '\0' + QFile::encodeName(Local("/in/") + hostile) + '\0' +
                                    QByteArray("--end") + '\0';
        QCOMPARE(ReadFile(record), expected);
        QCOMPARE(ReadFile(Local("/in/") + hostile), QByteArray("MZ"));
        // No pwned files in the download folder or the working directory, so neither touch command
        // was run.
        QVERIFY(QDir(Local("/in")).entryList({S("pwned*")}).isEmpty());
        QVERIFY(QDir::current().entryList({S("pwned*")}).isEmpty());
    }

    // A scanner that is not there: one line in the log, the download stays.
    void virusScannerMissing()
    {
        SetOptions([&](TOptions &o) {
            o.UseAntiVirus = true;
            // Every type is scanned, so tool.exe reaches the missing scanner.
            o.AVOnlyTypes = false;
            o.AVScanner = Local("/no/such/scanner");
            o.AVCmdLine = S("%filename");
        });
        QVERIFY(WriteFile(Home("/tool.exe"), "MZ"));
        auto w = Connected(S("/"), S("tool.exe"), m_local.path());
        QVERIFY(w);
        Select(Remote(w.get()), {S("tool.exe")});
        Action(w.get(), "acDownCopy")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(w->Manager()->Downloaded().size(), size_t(1), 10000);
        // Exactly one log line for the missing scanner, and the downloaded file is left in place.
        QCOMPARE(w->MessageLog()->toPlainText().count(S("The scanner software is missing!")), 1);
        QCOMPARE(ReadFile(Local("/tool.exe")), QByteArray("MZ"));
    }
};

// Q_OBJECT is declared in this source file, so the moc output is included here for the signals and
// slots to link.
QTEST_MAIN(TstTransfers)
#include "tst_transfers.moc"
