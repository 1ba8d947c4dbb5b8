// The folder synchronisation window offscreen by its control names, and the synchronise
// command against a real server: both folders end up holding the same bytes.
#include "ftpurl.h"
#include "programfolders.h"
#include "settingsio.h"
#include "sortkeys.h"
#include "tfilelistview.h"
#include "testwindow.h"
#include "tfrmmain.h"
#include "tfrmsync.h"
#include "tmessagelog.h"
#include "panetest.h"
#include "queueitems.h"
#include "trealserver.h"
#include "tsettingsstore.h"
#include "tsitemanager.h"
#include "tsoundplayer.h"
#include "tsynclistview.h"
#include "ttempprofile.h"
#include "tthreadmanager.h"
#include "tvirtualfilelistview.h"
#include "uitest.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <memory>

namespace {

// Tests TfrmSync in two ways: on its own, fed with pane rows, and as the main window's synchronise
// command against a real server. Row and Rows build scan items from compact text. Shown and
// Colours read the sync list's model by column. WriteFile sets a file's bytes and modification
// time. Tree snapshots a folder so that both sides can be compared with one QCOMPARE. The window
// test checks labels, the rows each direction and option produces, and the upload and download
// lists it returns. The digest test skips when no digest server runs. The both-ways test answers
// the modal window through WhenModal, first queuing, then synchronising, then comparing again.
const QString S(const char *text) { return QString::fromUtf8(text); }

// "name size yyyy-MM-ddTHH:mm [dir] [link]" as a pane row.
TScanItem Row(const char *text)
{
    // Fields are split on single blanks, so names cannot contain blanks. A size of -1 is taken as
    // is.
    const QStringList f = S(text).split(u' ');
    TScanItem item;
    item.Name = f[0];
    item.Size = f[1].toLongLong();
    const QDateTime when = QDateTime::fromString(f[2], Qt::ISODate);
    // The time is packed into the DOS date and time that the window compares and hands back.
    item.FileDate = PackDosDateTime(when.date(), when.time());
    item.IsDir = f.contains(S("dir"));
    item.IsLink = f.contains(S("link"));
    return item;
}

QList<TScanItem> Rows(std::initializer_list<const char *> texts)
{
    QList<TScanItem> rows;
    for (const char *t : texts)
        rows << Row(t);
    return rows;
}

// Every row of the list as "local|remote|info", and the colours of one row's columns.
QStringList Shown(TfrmSync &w)
{
    const QAbstractItemModel *m = Find<TSyncListView>(&w, "lvSync")->model();
    QStringList rows;
    // ".." rows never appear, and every row is read as local|remote|info.
    for (int r = 0; r < m->rowCount(); ++r)
        rows << QStringList{m->index(r, scLocal).data().toString(), m->index(r, scRemote).data().toString(),
                            m->index(r, scInfo).data().toString()}
                    .join(u'|');
    return rows;
}

QStringList Colours(TfrmSync &w, int row)
{
    const QAbstractItemModel *m = Find<TSyncListView>(&w, "lvSync")->model();
    QStringList colours;
    for (int c : {scLocal, scMark, scRemote, scInfo}) {
        const QVariant v = m->index(row, c).data(Qt::ForegroundRole);
        // "text" marks a column with no foreground colour of its own.
        colours << (v.isValid() ? v.value<QColor>().name() : S("text"));
    }
    return colours;
}

bool WriteFile(const QString &path, const QByteArray &bytes, const QDateTime &when)
{
    // Parent folders are made first, so nested paths such as remotedir/deep/x.txt can be written
    // directly. A short write returns false.
    QDir().mkpath(QFileInfo(path).path());
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return false;
    }
    // Only once the bytes are written: closing would stamp the time again.
    QFile f(path);
    // setFileTime needs an open file; ReadWrite opens it without truncating it.
    return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

// Every file below `root` by its relative path, with its bytes; folders end in "/".
QMap<QString, QByteArray> Tree(const QString &root)
{
    // A QMap keeps paths sorted, so two snapshots compare equal whatever order the iterator visits
    // entries in. Folders map to empty bytes, and hidden entries are included.
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        const QString rel = QDir(root).relativeFilePath(info.filePath());
        if (info.isDir()) {
            tree.insert(rel + u'/', {});
        } else {
            QFile f(info.filePath());
            tree.insert(rel, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
        }
    }
    return tree;
}

}  // namespace

class TstSync : public QObject {
    Q_OBJECT

private slots:
    void window()
    {
        TfrmSync w;
        // Local is given with a trailing slash and remote without one. Both still join into
        // "/data/..." and "/pub/...".
        w.SetLocal(S("/data/"), Rows({".. 0 2024-03-01T12:00 dir", "new.txt 20 2024-03-02T08:00", "README 10 2024-03-01T12:00",
                                      "sub -1 2024-03-01T12:00 dir", "mine.txt 5 2024-03-01T12:00"}));
        w.SetRemote("/pub", Rows({".. 0 2024-03-01T12:00 dir", "new.txt 10 2024-03-01T12:00", "readme 10 2024-03-01T12:00",
                                  "theirs 0 2024-03-01T12:00 dir", "ln 3 2024-03-01T12:00 link"}));
        w.show();
        QCOMPARE(w.windowTitle(), S("Tarnel 同步文件夹"));
        const struct {
            const char *name, *text;
            bool checked;
        } controls[] = {
            {"rbUpload", "使用本地文件夹同步远程目录 (上传)", true},
            {"rbDownload", "使用远程目录同步本地文件夹 (下载)", false},
            {"rbBoth", "同步本地文件夹和远程目录 (上传和下载)", false},
            {"ckNoCase", "忽略大小写", true},
            {"ckIncludeDir", "包含目录", true},
            {"ckFileSize", "比较文件大小", true},
            {"ckFileDate", "比较文件日期", true},
        };
        for (const auto &c : controls) {
            auto *b = Find<QAbstractButton>(&w, c.name);
            QVERIFY(b);
            QCOMPARE(b->text(), S(c.text));
            QCOMPARE(b->accessibleName(), S(c.text));
            QCOMPARE(b->isChecked(), c.checked);
        }
        QCOMPARE(Find<QPushButton>(&w, "bQueue")->text(), S("添加到队列"));
        QCOMPARE(Find<QPushButton>(&w, "bSync")->text(), S("同步"));
        QCOMPARE(Find<QPushButton>(&w, "bCancel")->text(), S("取消"));
        const QAbstractItemModel *m = Find<TSyncListView>(&w, "lvSync")->model();
        QCOMPARE((QStringList{m->headerData(0, Qt::Horizontal).toString(), m->headerData(1, Qt::Horizontal).toString(),
                              m->headerData(2, Qt::Horizontal).toString(), m->headerData(3, Qt::Horizontal).toString()}),
                 (QStringList{S("本地"), S(""), S("远程"), S("信息")}));

        // In upload mode, which is the default, only local rows appear. README matches readme
        // because "忽略大小写" is on. The remote-only "theirs" and the link "ln" are not listed.
        // new.txt differs in both size (20 against 10) and date.
        QCOMPARE(Shown(w), (QStringList{S("new.txt|new.txt|大小不同 和 日期不同"), S("README|readme|好的，不要传输"),
                                        S("sub|sub|目录丢失"), S("mine.txt|mine.txt|文件丢失")}));
        QCOMPARE(Colours(w, 0), (QStringList{S("#ff0000"), S("text"), S("#c0c0c0"), S("#ff0000")}));
        QCOMPARE(Colours(w, 1), (QStringList{S("#008000"), S("text"), S("#008000"), S("#008000")}));
        QCOMPARE(Colours(w, 2), (QStringList{S("#0000ff"), S("text"), S("#c0c0c0"), S("#0000ff")}));

        // Both ways adds the remote rows after the local ones. The remote new.txt is older, so it
        // is skipped. The local row now reads "日期较新". The remote-only folder appears; the link
        // still does not.
        Click(&w, "rbBoth");
        QCOMPARE(Shown(w), (QStringList{S("new.txt|new.txt|大小不同 和 日期较新"), S("README|readme|好的，不要传输"),
                                        S("sub|sub|目录丢失"), S("mine.txt|mine.txt|文件丢失"),
                                        S("new.txt|new.txt|已跳过"), S("README|readme|好的，不要传输"),
                                        S("theirs|theirs|目录丢失")}));
        QCOMPARE(Colours(w, 4), (QStringList{S("#000080"), S("text"), S("#000080"), S("#000080")}));
        QCOMPARE(Colours(w, 6), (QStringList{S("#c0c0c0"), S("text"), S("#0000ff"), S("#0000ff")}));

        // Without folders, no row mentions 目录. With case counted, README and readme each become a
        // file missing on the other side.
        Click(&w, "ckIncludeDir");
        QCOMPARE(Shown(w).filter(S("目录")), QStringList());
        Click(&w, "ckIncludeDir");
        Click(&w, "ckNoCase");
        QVERIFY(Shown(w).contains(S("README|README|文件丢失")));
        QVERIFY(Shown(w).contains(S("readme|readme|文件丢失")));
        Click(&w, "ckNoCase");

        // rbBoth is still selected. Uploads are new.txt, sub and mine.txt; README is equal and
        // left out. Each entry is "path|size|packed date", and sub's size of -1 is listed as 0.
        // The only download is the remote-only folder, with a trailing slash and zero size and
        // date.
        Click(&w, "bQueue");
        QCOMPARE(w.result(), int(TfrmSync::Queue));
        QCOMPARE(w.UploadList(), (QStringList{S("/data/new.txt|20|%1").arg(Row("x 0 2024-03-02T08:00").FileDate),
                                              S("/data/sub|0|%1").arg(Row("x 0 2024-03-01T12:00").FileDate),
                                              S("/data/mine.txt|5|%1").arg(Row("x 0 2024-03-01T12:00").FileDate)}));
        QCOMPARE(w.DownloadList(), QList<QByteArray>{"/pub/theirs/|0|0"});

        w.show();
        // Once the session ends, only cancel stays usable. The list keeps all seven rows.
        w.SessionEnded();
        for (const char *name : {"gbDirection", "gbOptions", "bQueue", "bSync"})
            QVERIFY2(!Find<QWidget>(&w, name)->isEnabled(), name);
        QVERIFY(Find<QWidget>(&w, "bCancel")->isEnabled());
        QCOMPARE(Shown(w).size(), 7);
    }

    // "比较校验值" shows only for a server that tells digests; on, it asks ProFTPD's mod_digest
    // over a connection of its own and finds the file changed without a change of size or date.
    void compareByDigest()
    {
        TRealServer server(TServerKind::ProFtpdDigest);
        if (!server.IsRunning())
            QSKIP(qPrintable(server.ErrorText()));
        QTemporaryDir local;
        // a.bin differs by one byte but has the same size and time, so only a digest can tell the
        // two apart. b.bin is the same on both sides.
        const QByteArray theirs(4000, 'x');
        QByteArray ours = theirs;
        ours[10] = 'y';
        const QDateTime when(QDate(2024, 3, 1), QTime(12, 0));
        QVERIFY(WriteFile(server.Home() + S("/a.bin"), theirs, when));
        QVERIFY(WriteFile(server.Home() + S("/b.bin"), theirs, when));
        QVERIFY(WriteFile(local.filePath(S("a.bin")), ours, when));
        QVERIFY(WriteFile(local.filePath(S("b.bin")), theirs, when));
        TfrmSync w;
        w.SetLocal(local.path(), Rows({"a.bin 4000 2024-03-01T12:00", "b.bin 4000 2024-03-01T12:00"}));
        w.SetRemote(QFile::encodeName(server.Home()), Rows({"a.bin 4000 2024-03-01T12:00", "b.bin 4000 2024-03-01T12:00"}));
        w.show();
        QVERIFY(!Find<QCheckBox>(&w, "ckDigest")->isVisible());
        TConnection c;
        c.Host = S("127.0.0.1");
        c.Port = QString::number(server.Port());
        c.UserName = S("tester");
        c.Password = S("secret");
        c.Passive = true;
        // The digest box shows only after a connection is given for digests. Until the box is
        // turned on, size and date alone decide.
        w.EnableDigests(c, nullptr);
        QVERIFY(Find<QCheckBox>(&w, "ckDigest")->isVisible());
        QCOMPARE(Shown(w), (QStringList{S("a.bin|a.bin|好的，不要传输"), S("b.bin|b.bin|好的，不要传输")}));
        Click(&w, "ckDigest");
        // The digest answers come over the network, so the change is awaited for up to 20 seconds.
        // Once answered, the box text names the algorithm.
        QTRY_COMPARE_WITH_TIMEOUT(Shown(w), (QStringList{S("a.bin|a.bin|校验值不同"), S("b.bin|b.bin|好的，不要传输")}), 20000);
        QCOMPARE(Find<QCheckBox>(&w, "ckDigest")->text(), S("比较校验值 (SHA-256)"));
        Click(&w, "ckDigest");
        QCOMPARE(Shown(w), (QStringList{S("a.bin|a.bin|好的，不要传输"), S("b.bin|b.bin|好的，不要传输")}));
        // Turning the box on again shows the difference without waiting.
        Click(&w, "ckDigest");
        QCOMPARE(Shown(w).front(), S("a.bin|a.bin|校验值不同"));
    }

    // Both ways against each server with resume as the overwrite setting: new files and folders
    // go both ways, a newer file replaces an older one whole on either side, and afterwards the
    // two folders hold the same bytes. A second synchronisation in the same run works too.
    void synchroniseBothWays_data() { ServerModeRows(); }
    void synchroniseBothWays()
    {
        // ServerModeRows supplies a row for each server kind and transfer mode.
        QFETCH(int, server);
        QFETCH(bool, passive);
        TTempProfile profile;
        StartProgramFolders();
        {
            TSettingsStore store;
            TOptions options = DefaultOptions();
            LoadOptions(store, options);
            // The options are written to the store before the window exists. ReplaceMode 3 is the
            // overwrite setting that the queued items below do not follow.
            options.ReplaceMode = 3;
            options.TransRetry = 1;
            SaveOptions(store, options);
            store.Sync();
        }
        TSiteManager sites;
        TRealServer srv{TServerKind(server)};
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        QTemporaryDir local;
        const QString remote = srv.Home() + S("/sync");
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime old = now.addDays(-5), recent = now.addDays(-1);
        // Local-only: up.bin and localdir/inner.txt. Local newer: mine.txt. Remote newer:
        // theirs.txt. Equal: same.txt. Remote-only: down.bin and remotedir/deep/x.txt.
        QVERIFY(WriteFile(local.path() + S("/up.bin"), QByteArray(70000, 'u'), recent));
        QVERIFY(WriteFile(local.path() + S("/localdir/inner.txt"), "inner", recent));
        QVERIFY(WriteFile(local.path() + S("/mine.txt"), "MINE, rewritten and longer", recent));
        QVERIFY(WriteFile(remote + S("/mine.txt"), "old", old));
        QVERIFY(WriteFile(local.path() + S("/theirs.txt"), "stale local copy", old));
        QVERIFY(WriteFile(remote + S("/theirs.txt"), "THEIRS", recent));
        QVERIFY(WriteFile(local.path() + S("/same.txt"), "same", old));
        QVERIFY(WriteFile(remote + S("/same.txt"), "same", old));
        QVERIFY(WriteFile(remote + S("/down.bin"), QByteArray(90000, 'd'), recent));
        QVERIFY(WriteFile(remote + S("/remotedir/deep/x.txt"), "deep", recent));

        TRecordingSoundPlayer sounds;
        TTestWindow w(sites, sounds);
        w.show();
        TSessionSettings c;
        QVERIFY(ParseFtpUrl(srv.Url(S("/sync")), QString(), c));
        c.Passive = passive;
        w.PostConnect(c);
        auto *lvRemote = Find<TVirtualFileListView>(&w, "lvRemote");
        auto *lvLocal = Find<TFileListView>(&w, "lvLocal");
        // Each pane has five top-level entries, so both listings must be complete before the
        // comparison.
        QVERIFY(QTest::qWaitFor([&] { return lvRemote->RowCount() >= 5 && !lvRemote->ScanPending(); }, 10000));
        lvLocal->SetPath(local.path() + u'/');
        QVERIFY(QTest::qWaitFor([&] { return lvLocal->RowCount() >= 5 && !lvLocal->ScanPending(); }, 10000));
        QAction *sync = Find<QAction>(&w, "acSynchronize");
        QVERIFY(QTest::qWaitFor([sync] { return sync->isEnabled(); }, 5000));

        // "添加到队列" only queues, and every item replaces its target whole.
        auto synchronise = [sync](const char *button) {
            // The command opens the window as modal. The callback answers it: both ways, then the
            // given button.
            WhenModal([button](QWidget *window) {
                QCOMPARE(window->objectName(), S("frmSync"));
                Click(window, "rbBoth");
                Click(window, button);
            });
            sync->trigger();
        };
        synchronise("bQueue");
        // Six items: three uploads (up.bin, localdir, mine.txt) and three downloads (theirs.txt,
        // down.bin, remotedir). None has started, and each has ReplaceMode 1 whatever the options
        // say.
        QTRY_COMPARE_WITH_TIMEOUT(int(w.Manager()->Queue().size()), 6, 10000);
        for (const auto &item : w.Manager()->Queue()) {
            QCOMPARE(item->State, qint32(qsNew));
            QCOMPARE(int(item->FtpInfo.ReplaceMode), 1);
        }
        // After a short wait, the remote mine.txt is still "old", so nothing was transferred.
        QTest::qWait(200);
        QCOMPARE(Tree(remote).value(S("mine.txt")), QByteArray("old"));
        Find<QAction>(&w, "acQueueClear")->trigger();
        QTRY_VERIFY(w.Manager()->Queue().empty());
        // Queuing made the remote folder already; a folder on both sides is left as it is.
        QVERIFY(QDir(remote + S("/localdir")).removeRecursively());
        Find<QAction>(&w, "acRemoteRefresh")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(RowNamed(lvRemote, S("localdir")) < 0 && !lvRemote->ScanPending(), 10000);

        // "同步" queues the same again and starts it.
        synchronise("bSync");
        const QMap<QString, QByteArray> expected{
            {S("down.bin"), QByteArray(90000, 'd')}, {S("localdir/"), {}}, {S("localdir/inner.txt"), "inner"},
            {S("mine.txt"), "MINE, rewritten and longer"}, {S("remotedir/"), {}}, {S("remotedir/deep/"), {}},
            {S("remotedir/deep/x.txt"), "deep"}, {S("same.txt"), "same"}, {S("theirs.txt"), "THEIRS"},
            {S("up.bin"), QByteArray(70000, 'u')}};
        // The wait holds until the queue has drained and both trees equal the expected ones. If it
        // times out, the message log is printed before the comparisons fail.
        const bool agreed = QTest::qWaitFor(
            [&] { return w.Manager()->Queue().empty() && Tree(local.path()) == expected && Tree(remote) == expected; }, 30000);
        if (!agreed)
            qWarning("%s", qPrintable(w.MessageLog()->toPlainText()));
        QCOMPARE(Tree(local.path()), expected);
        QCOMPARE(Tree(remote), expected);

        // Settled: uploads kept their local times as downloads kept the remote ones, so a
        // second comparison proposes nothing (it used to find every upload newer).
        Find<QAction>(&w, "acRemoteRefresh")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(RowNamed(lvRemote, S("up.bin")) >= 0 && !lvRemote->ScanPending(), 10000);
        lvLocal->SetPath(local.path() + u'/');
        QTRY_VERIFY_WITH_TIMEOUT(RowNamed(lvLocal, S("down.bin")) >= 0 && !lvLocal->ScanPending(), 10000);
        QStringList second;
        WhenModal([&second](QWidget *window) {
            Click(window, "rbBoth");
            second = Shown(*qobject_cast<TfrmSync *>(window));
            Click(window, "bCancel");
        });
        sync->trigger();
        // Seven top-level entries on each side, compared both ways, give 14 rows, and every one
        // must need no transfer.
        QCOMPARE(second.size(), 14);
        for (const QString &row : second)
            QVERIFY2(row.endsWith(S("|好的，不要传输")), qPrintable(second.join(u'\n')));
    }
};

QTEST_MAIN(TstSync)
#include "tst_sync.moc"
