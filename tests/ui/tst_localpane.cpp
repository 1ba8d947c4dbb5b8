// The local pane through the window: delete after the question into the trash, rename and new
// folder with their refusals in the log, sorting, the enabling of the commands, the place box
// and the folder tree following the folder shown.
#include "panetest.h"
#include "programfolders.h"
#include "tfilelistview.h"
#include "testwindow.h"
#include "tfrmmain.h"
#include "tmessagelog.h"
#include "tsitemanager.h"
#include "tsoundplayer.h"
#include "ttempprofile.h"
#include "uitest.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFileSystemModel>
#include <QtGui/QAction>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTreeView>

#include <algorithm>
#include <memory>

namespace {
TFileListView *Local(QWidget *w) { return Find<TFileListView>(w, "lvLocal"); }
QAction *Act(QWidget *w, const char *name) { return Find<QAction>(w, name); }

int Row(QWidget *w, const QString &name) { return RowNamed(Local(w), name); }
void Select(QWidget *w, const QStringList &names) { SelectNamed(Local(w), names); }

void MakeFile(const QString &path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

void AnswerInput(const QString &caption, const QString &text)
{
    WhenModal([=](QWidget *m) {
        auto *box = qobject_cast<QInputDialog *>(m);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), caption);
        box->setTextValue(text);
        box->accept();
    });
}
}  // namespace

class TstLocalPane : public QObject {
    Q_OBJECT

    std::unique_ptr<TTempProfile> m_profile;
    std::unique_ptr<TSiteManager> m_sites;
    TRecordingSoundPlayer m_sounds;
    QString m_folder;

    std::unique_ptr<TfrmMain> Showing()
    {
        auto w = std::make_unique<TTestWindow>(*m_sites, m_sounds);
        w->show();
        if (!QTest::qWaitFor([&w] { return Row(w.get(), QStringLiteral("b.txt")) >= 0; }, 10000))
            qWarning("the local folder was not listed");
        return w;
    }

    static QString Log(TfrmMain *w) { return w->MessageLog()->toPlainText(); }

private slots:
    void init()
    {
        m_profile = std::make_unique<TTempProfile>();
        m_folder = m_profile->FilePath(QStringLiteral("local"));
        for (const char *name : {"a.txt", "b.txt", "sub/inner.txt"})
            MakeFile(m_folder + u'/' + QString::fromUtf8(name));
        QSettings ini(m_profile->FilePath(QStringLiteral("Tarnel.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Options/DefaultFolder"), m_folder);
        ini.sync();
        StartProgramFolders();
        m_sites = std::make_unique<TSiteManager>();
    }

    void cleanup()
    {
        m_sites.reset();
        m_profile.reset();
    }

    // "No" keeps everything; "Yes" moves the chosen rows, never "..", to the trash.
    void deleteAsks()
    {
        QTemporaryDir data;
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        auto w = Showing();
        QAction *del = Act(w.get(), "acLocalDelete");
        Select(w.get(), {QStringLiteral("..")});
        QVERIFY(!del->isEnabled());
        QVERIFY(!Act(w.get(), "acLocalRename")->isEnabled());
        Select(w.get(), {QStringLiteral(".."), QStringLiteral("a.txt"), QStringLiteral("sub")});
        QVERIFY(del->isEnabled());
        QVERIFY(!Act(w.get(), "acLocalRename")->isEnabled());

        QString question;
        AnswerBox(QMessageBox::No, &question);
        del->trigger();
        QCOMPARE(question, QStringLiteral("您确实要删除选定的本地文件或目录吗?"));
        QVERIFY(QFileInfo::exists(m_folder + QStringLiteral("/a.txt")));

        AnswerBox(QMessageBox::Yes);
        QTest::keyClick(Local(w.get()), Qt::Key_Delete);
        QVERIFY(!QFileInfo::exists(m_folder + QStringLiteral("/a.txt")));
        QVERIFY(!QFileInfo::exists(m_folder + QStringLiteral("/sub")));
        QVERIFY(QFileInfo::exists(m_folder + QStringLiteral("/b.txt")));
        QVERIFY(QFileInfo::exists(m_profile->Path()));
        QTRY_VERIFY_WITH_TIMEOUT(Row(w.get(), QStringLiteral("a.txt")) < 0 && Row(w.get(), QStringLiteral("b.txt")) >= 0, 10000);
        QVERIFY2(!Log(w.get()).contains(QStringLiteral("无法删除")), qPrintable(Log(w.get())));
        qunsetenv("XDG_DATA_HOME");
    }

    // Where no trash can be made, a second question comes before anything is deleted for good:
    // "No" keeps the file, "Yes" deletes it and says so.
    void deleteWithoutTrashAsksAgain()
    {
        QTemporaryDir data;
        const QString blocker = data.filePath(QStringLiteral("a file"));
        QFile(blocker).open(QIODevice::WriteOnly);
        qputenv("XDG_DATA_HOME", (blocker + QStringLiteral("/share")).toUtf8());  // below a file: never a folder
        auto w = Showing();
        const QString file = m_folder + QStringLiteral("/a.txt");
        QString second;
        for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
            Select(w.get(), {QStringLiteral("a.txt")});
            WhenModal([&second, answer](QWidget *box) {
                qobject_cast<QMessageBox *>(box)->button(QMessageBox::Yes)->click();
                AnswerBox(answer, &second);
            });
            Act(w.get(), "acLocalDelete")->trigger();
            QCOMPARE(second, QStringLiteral("无法将 %1 移到回收站。\n\n是否永久删除?").arg(file));
            QCOMPARE(QFileInfo::exists(file), answer == QMessageBox::No);
        }
        QVERIFY(Log(w.get()).contains(QStringLiteral("%1 无法移到回收站，已永久删除。").arg(file)));
        QVERIFY(!QFileInfo::exists(QStringLiteral("files")));
        qunsetenv("XDG_DATA_HOME");
    }

    // Rename and new folder: a name with "/" or one taken already is refused with a line in
    // the log; good ones show up in the pane.
    void renameAndNewFolder()
    {
        auto w = Showing();
        Select(w.get(), {QStringLiteral("a.txt")});
        AnswerInput(QStringLiteral("重命名文件或目录"), QStringLiteral("../escaped.txt"));
        Act(w.get(), "acLocalRename")->trigger();
        QVERIFY(Log(w.get()).contains(QStringLiteral("名称中不能含有“/”")));
        AnswerInput(QStringLiteral("重命名文件或目录"), QStringLiteral("b.txt"));
        Act(w.get(), "acLocalRename")->trigger();
        QVERIFY(Log(w.get()).contains(QStringLiteral("“b.txt”已存在")));
        QVERIFY(QFileInfo::exists(m_folder + QStringLiteral("/a.txt")));
        AnswerInput(QStringLiteral("重命名文件或目录"), QStringLiteral("新 名.txt"));
        Act(w.get(), "acLocalRename")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(Row(w.get(), QStringLiteral("新 名.txt")) >= 0, 10000);

        AnswerInput(QStringLiteral("新建目录"), QStringLiteral("新目录"));
        Act(w.get(), "acLocalCreateDir")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(Row(w.get(), QStringLiteral("新目录")) >= 0, 10000);
        QVERIFY(QFileInfo(m_folder + QStringLiteral("/新目录")).isDir());

        Act(w.get(), "acLocalSortSize")->trigger();
        QCOMPARE(Local(w.get())->SortColumn(), 1);
        QVERIFY(!Act(w.get(), "acLocalSortName")->isChecked());
        const QStringList popup = [&w] {
            QStringList texts;
            for (QAction *a : Find<QMenu>(w.get(), "pmLocal")->actions())
                if (!a->isSeparator())
                    texts << a->text();
            return texts;
        }();
        QCOMPARE(popup, (QStringList{QStringLiteral("上传"), QStringLiteral("添加到队列(&A)"), QStringLiteral("查看或编辑(&V)"),
                                     QStringLiteral("重命名(&R)..."), QStringLiteral("删除(&D)"), QStringLiteral("新建目录(&C)..."),
                                     QStringLiteral("排列顺序(&S)"), QStringLiteral("刷新")}));
    }

    // The place box offers home and "/" and selects the place of the folder shown; the tree
    // shows folders only and follows; a double click on a folder row opens it; keys in the
    // tree open the folder they reach.
    void navigation()
    {
        auto w = Showing();
        auto *places = Find<QComboBox>(w.get(), "cbDrive");
        QVERIFY(places->findData(QDir::homePath() + u'/') >= 0);
        const int root = places->findData(QStringLiteral("/"));
        QVERIFY(root >= 0);
        auto *tree = Find<QTreeView>(w.get(), "tvLocal");
        QCOMPARE(tree->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("名称"));

        emit places->activated(root);
        QTRY_COMPARE_WITH_TIMEOUT(Find<QLabel>(w.get(), "pLocalStatus")->text(), QStringLiteral("/"), 10000);
        QCOMPARE(places->currentIndex(), root);

        const QModelIndex sub = static_cast<QFileSystemModel *>(tree->model())->index(m_folder + QStringLiteral("/sub"));
        QVERIFY(sub.isValid());
        emit tree->clicked(sub);
        QTRY_COMPARE_WITH_TIMEOUT(Local(w.get())->GetPath(), m_folder + QStringLiteral("/sub/"), 10000);
        QTRY_COMPARE(Find<QLabel>(w.get(), "pLocalStatus")->text(), m_folder + QStringLiteral("/sub/"));
        QTRY_VERIFY(Row(w.get(), QStringLiteral("inner.txt")) >= 0);
        emit Local(w.get())->doubleClicked(Local(w.get())->model()->index(Row(w.get(), QStringLiteral("..")), 0));
        QTRY_COMPARE_WITH_TIMEOUT(QDir::cleanPath(Local(w.get())->GetPath()), m_folder, 10000);

        // Moving through the tree by keys opens the folder reached, once the keys pause.
        if (!tree->isVisible())
            Act(w.get(), "mnLocalTreeView")->trigger();
        QVERIFY(tree->isVisible());
        QTRY_COMPARE(tree->currentIndex(), static_cast<QFileSystemModel *>(tree->model())->index(m_folder));
        tree->expand(tree->currentIndex());
        QTRY_VERIFY_WITH_TIMEOUT(tree->model()->rowCount(tree->currentIndex()) > 0, 10000);
        QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(static_cast<QFileSystemModel *>(tree->model())->filePath(tree->currentIndex()), m_folder + QStringLiteral("/sub"));
        QTRY_COMPARE_WITH_TIMEOUT(Local(w.get())->GetPath(), m_folder + QStringLiteral("/sub/"), 10000);
        QTRY_VERIFY(Row(w.get(), QStringLiteral("inner.txt")) >= 0);
    }

    // In the 列表 style the keys and the pop-up menu reach the pane from the list that shows
    // the rows: Return opens a folder, Backspace goes up, the menu is the pane's.
    void listStyleKeepsKeysAndMenu()
    {
        auto w = Showing();
        QTRY_VERIFY_WITH_TIMEOUT(Row(w.get(), QStringLiteral("sub")) >= 0, 10000);
        const QList<QAction *> styles = Find<QMenu>(w.get(), "mnLocal")->findChildren<QAction *>();
        const auto list = std::find_if(styles.begin(), styles.end(),
                                       [](QAction *a) { return a->text() == QStringLiteral("列表(&L)"); });
        QVERIFY(list != styles.end());
        (*list)->trigger();
        QCOMPARE(Local(w.get())->ViewStyle(), int(TCustomFileListView::vsList));
        QListView *icons = Local(w.get())->IconView();
        QVERIFY(icons->isVisible());

        Local(w.get())->setCurrentIndex(Local(w.get())->model()->index(Row(w.get(), QStringLiteral("sub")), 0));
        QTest::keyClick(icons, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(Local(w.get())->GetPath(), m_folder + QStringLiteral("/sub/"), 10000);
        QTRY_VERIFY(Row(w.get(), QStringLiteral("inner.txt")) >= 0);
        QTest::keyClick(icons, Qt::Key_Backspace);
        QTRY_COMPARE_WITH_TIMEOUT(QDir::cleanPath(Local(w.get())->GetPath()), m_folder, 10000);

        emit icons->customContextMenuRequested(QPoint(5, 5));
        QTRY_VERIFY(QApplication::activePopupWidget());
        QCOMPARE(QApplication::activePopupWidget()->objectName(), QStringLiteral("pmLocal"));
        QApplication::activePopupWidget()->close();
    }
};

QTEST_MAIN(TstLocalPane)
#include "tst_localpane.moc"
