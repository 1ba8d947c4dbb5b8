// Real drags with the mouse under Xvfb: a local row carried over to the remote pane with the
// left or the right button uploads the file, and a right click still opens the pane's menu; a
// site carried onto a folder of the site manager moves there; the editor's CAPS and NUM
// follow the lock keys. Each mouse step of
// xdotool is taken once the window has seen the previous one. Skipped where Xvfb or xdotool
// is missing.
#include "programfolders.h"
#include "tfrmeditor.h"
#include "tfrmsitemanager.h"
#include "trealserver.h"
#include "tsettingsstore.h"
#include "tsitemanager.h"
#include "tsoundplayer.h"
#include "ttempprofile.h"
#include "windowtest.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include <functional>

namespace {

// The X server this test runs on, started before the application; empty when there is none.
QString g_display;

QString StartXvfb(QProcess &xvfb)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        return {};
    for (int n = 91; n < 120; ++n) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) || QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        xvfb.start(program, {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("1280x900x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!xvfb.waitForStarted(5000))
            return {};
        // Ready once its socket is there.
        for (int i = 0; i < 100 && xvfb.state() == QProcess::Running; ++i) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                return QStringLiteral(":%1").arg(n);
            QThread::msleep(50);
        }
        xvfb.kill();
        xvfb.waitForFinished();
    }
    return {};
}

// Sends the next mouse step once the event it waits for has reached the watched widget.
class TMouseScript : public QObject {
public:
    struct TStep {
        QObject *Watched;
        QEvent::Type Seen;  // after this event the step's command runs
        QStringList Command;
    };
    QList<TStep> Steps;
    int Done = 0;
    QString Button = QStringLiteral("1");

    // Presses the button at `start` over `from`, carries it in steps to `end` over `to` and
    // releases it there.
    void Carry(QWidget *from, const QPoint &start, QWidget *to, const QPoint &end)
    {
        m_start = start;
        m_end = end;
        // Over to the target in steps, once the drag has begun.
        QStringList carry;
        for (int i = 1; i <= 6; ++i)
            carry << move(start + (end - start) * i / 6) << QStringLiteral("sleep") << QStringLiteral("0.05");
        Steps = {
            {from, QEvent::Enter, {QStringLiteral("mousedown"), Button}},
            // Two moves: an item view starts its drag on the second one past the distance.
            {from, QEvent::MouseButtonPress, move(start + QPoint(10, 0)) << QStringLiteral("sleep") << QStringLiteral("0.05")
                                                 << move(start + QPoint(20, 0))},
        };
        // Within one widget its first drag move is no sign of arrival: the release ends the carry.
        if (from == to)
            Steps << TStep{from, QEvent::DragEnter, carry << QStringLiteral("mouseup") << Button};
        else
            Steps << TStep{from, QEvent::DragEnter, carry}
                  << TStep{to, QEvent::DragMove, {QStringLiteral("mouseup"), Button}};
        // From outside the widget, so that it sees the pointer enter.
        Run(QStringList{QStringLiteral("mousemove"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("sleep"),
                        QStringLiteral("0.1")} + move(start));
    }

    void Run(const QStringList &first)
    {
        for (const TStep &s : Steps)
            s.Watched->installEventFilter(this);
        m_first = first;
        Xdotool(first);
    }

    // Waits for `done`, helping along a step that a busy machine let pass unseen: the
    // pointer's first way in again (the move came before the window was ready for it), or
    // one more move where the drag should have begun or arrived.
    bool Until(const std::function<bool()> &done, int ms = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        int seen = -1;
        qint64 since = 0;
        while (!done()) {
            if (clock.elapsed() > ms)
                return false;
            QTest::qWait(50);
            if (Done != seen) {
                seen = Done;
                since = clock.elapsed();
            } else if (clock.elapsed() - since > 2000) {
                since = clock.elapsed();
                if (Done == 0)
                    Xdotool(m_first);
                else if (Done == 2)
                    Xdotool(move(m_start + QPoint(30, 0)));
                else if (Done == 3 && Steps.size() > 3)
                    Xdotool(move(m_end));
            }
        }
        return true;
    }

    static void Xdotool(const QStringList &args)
    {
        QProcess::startDetached(QStringLiteral("xdotool"), args);
    }

protected:
    static QStringList move(const QPoint &p)
    {
        return {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
    }

    QStringList m_first;
    QPoint m_start, m_end;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (Done < Steps.size() && watched == Steps[Done].Watched && event->type() == Steps[Done].Seen)
            Xdotool(Steps[Done++].Command);
        return false;
    }
};

}  // namespace

class TstRealDrag : public QObject {
    Q_OBJECT

private slots:
    void localRowDroppedOnRemotePaneUploads_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("left") << QStringLiteral("1");
        QTest::newRow("right") << QStringLiteral("3");
    }

    void localRowDroppedOnRemotePaneUploads()
    {
        QFETCH(QString, button);
        if (g_display.isEmpty())
            QSKIP("Xvfb or xdotool is not installed");
        TTempProfile profile;
        StartProgramFolders();
        TSiteManager sites;
        TRecordingSoundPlayer sounds;
        TRealServer srv(TServerKind::PyFtpd);
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        QTemporaryDir local;
        QVERIFY(WriteFile(local.path() + QStringLiteral("/dragged.txt"), "carried by the mouse"));
        QVERIFY(WriteFile(srv.Home() + QStringLiteral("/there.txt"), "x"));

        auto w = ConnectedWindow(sites, sounds, srv, local.path(), QStringLiteral("there.txt"),
                                 QStringLiteral("dragged.txt"));
        QVERIFY(w);
        w->move(0, 0);
        w->resize(1100, 760);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();

        TFileListView *from = LocalPane(w.get());
        TVirtualFileListView *to = RemotePane(w.get());
        const QModelIndex row = from->model()->index(RowNamed(from, QStringLiteral("dragged.txt")), 0);
        from->scrollTo(row);
        const QPoint start = from->viewport()->mapToGlobal(from->visualRect(row).center());
        const QPoint end = to->viewport()->mapToGlobal(to->viewport()->rect().center());
        TMouseScript script;
        script.Button = button;
        script.Carry(from->viewport(), start, to->viewport(), end);
        const QString uploaded = srv.Home() + QStringLiteral("/dragged.txt");
        const bool arrived = script.Until([&] { return ReadFile(uploaded) == "carried by the mouse"; });
        if (!arrived) {
            TMouseScript::Xdotool({QStringLiteral("mouseup"), button});
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        }
        QVERIFY2(arrived, qPrintable(QStringLiteral("mouse steps taken: %1 of %2").arg(script.Done).arg(script.Steps.size())));
        QVERIFY(!QApplication::activePopupWidget());

        // A right click without a drag opens the pane's menu, on the button's release.
        TMouseScript::Xdotool({QStringLiteral("mousemove"), QString::number(start.x()), QString::number(start.y()),
                               QStringLiteral("click"), QStringLiteral("3")});
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget(), 10000);
        QCOMPARE(QApplication::activePopupWidget()->objectName(), QStringLiteral("pmLocal"));
        QApplication::activePopupWidget()->close();
        // Out of the way, so that the next window does not open under the pointer.
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("1"), QStringLiteral("1")});
    }

    // The lock keys light their labels while on, in the text colour; off, they are grey.
    void editorShowsLockKeys()
    {
        if (g_display.isEmpty())
            QSKIP("Xvfb or xdotool is not installed");
        TTempProfile profile;
        StartProgramFolders();
        TSettingsStore store;
        TfrmEditor editor(store);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.activateWindow();
        auto *text = Find<QPlainTextEdit>(&editor, "reEditor");
        text->setFocus();
        QTRY_VERIFY(text->hasFocus());
        const auto lit = [&editor](const char *label) {
            return Find<QLabel>(&editor, label)->palette().color(QPalette::WindowText)
                   == editor.palette().color(QPalette::ButtonText);
        };
        QVERIFY(!lit("Panel3"));
        QVERIFY(!lit("Panel4"));
        TMouseScript::Xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")});
        QTRY_VERIFY_WITH_TIMEOUT(lit("Panel3"), 10000);
        QVERIFY(!lit("Panel4"));
        TMouseScript::Xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock"), QStringLiteral("Num_Lock")});
        QTRY_VERIFY_WITH_TIMEOUT(lit("Panel4"), 10000);
        QTRY_VERIFY(!lit("Panel3"));
        TMouseScript::Xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
        QTRY_VERIFY_WITH_TIMEOUT(!lit("Panel4"), 10000);
    }

    // A site dropped on a folder is in that folder, with its password, after 保存并退出.
    void siteDroppedOnFolderMoves()
    {
        if (g_display.isEmpty())
            QSKIP("Xvfb or xdotool is not installed");
        TTempProfile profile;
        StartProgramFolders();
        TSiteManager sites;
        auto folder = std::make_unique<TFtpSiteInfo>();
        folder->Tag.Name = QStringLiteral("目录");
        folder->Tag.IsFolder = true;
        sites.AddSite(std::move(folder));
        auto site = std::make_unique<TFtpSiteInfo>();
        site->Tag.Name = QStringLiteral("moved site");
        site->Tag.SiteId = sites.NewSiteId();
        site->Detail.Host = QStringLiteral("moved.example");
        site->Detail.UserName = QStringLiteral("bob");
        site->Detail.Password = QStringLiteral("pw");
        site->Detail.Anonymous = false;
        sites.AddSite(std::move(site));

        TOptions options;
        TfrmSiteManager d(sites, options);
        d.move(0, 0);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.activateWindow();
        QTreeWidget *tree = d.Tree();
        QTreeWidgetItem *root = tree->topLevelItem(0);
        root->setExpanded(true);
        QTreeWidgetItem *siteNode = nullptr, *folderNode = nullptr;
        for (int i = 0; i < root->childCount(); ++i)
            (root->child(i)->text(0) == QStringLiteral("目录") ? folderNode : siteNode) = root->child(i);
        QVERIFY(siteNode && folderNode);
        const QPoint start = tree->viewport()->mapToGlobal(tree->visualItemRect(siteNode).center());
        const QPoint end = tree->viewport()->mapToGlobal(tree->visualItemRect(folderNode).center());
        TMouseScript script;
        script.Carry(tree->viewport(), start, tree->viewport(), end);
        const bool moved = script.Until([&] { return folderNode->childCount() == 1; });
        if (!moved)
            TMouseScript::Xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        QVERIFY2(moved, qPrintable(QStringLiteral("mouse steps taken: %1 of %2").arg(script.Done).arg(script.Steps.size())));
        QTest::qWait(200);  // whatever the view does after its drag has run by now
        QCOMPARE(folderNode->childCount(), 1);
        QCOMPARE(folderNode->child(0)->text(0), QStringLiteral("moved site"));
        d.findChild<QPushButton *>(QStringLiteral("bSave"))->click();

        TSiteManager reread;
        QCOMPARE(reread.LoadSites(options), TSiteFileResult::Loaded);
        QCOMPARE(reread.SiteCount(), 2);
        const TFtpSiteInfo stored = reread.GetSite(1);
        QCOMPARE(stored.Tag.Name, QStringLiteral("moved site"));
        QCOMPARE(stored.Tag.Level, 1);
        QCOMPARE(stored.Detail.Password, QStringLiteral("pw"));
    }
};

int main(int argc, char **argv)
{
    QProcess xvfb;
    g_display = StartXvfb(xvfb);
    if (!g_display.isEmpty()) {
        qputenv("DISPLAY", g_display.toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        TstRealDrag test;
        result = QTest::qExec(&test, argc, argv);
    }
    if (xvfb.state() == QProcess::Running) {
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }
    return result;
}

#include "tst_realdrag.moc"
