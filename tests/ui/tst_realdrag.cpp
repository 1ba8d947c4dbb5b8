// One real drag with the mouse under Xvfb: a local row pressed, carried over to the remote
// pane and released there uploads the file. Each mouse step of xdotool is taken once the
// window has seen the previous one. Skipped where Xvfb or xdotool is missing.
#include "programfolders.h"
#include "tpyftpdserver.h"
#include "tsitemanager.h"
#include "tsoundplayer.h"
#include "ttempprofile.h"
#include "windowtest.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QMouseEvent>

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

    void Run(const QStringList &first)
    {
        for (const TStep &s : Steps)
            s.Watched->installEventFilter(this);
        Xdotool(first);
    }

    static void Xdotool(const QStringList &args)
    {
        QProcess::startDetached(QStringLiteral("xdotool"), args);
    }

protected:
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
    void localRowDroppedOnRemotePaneUploads()
    {
        if (g_display.isEmpty())
            QSKIP("Xvfb or xdotool is not installed");
        TTempProfile profile;
        StartProgramFolders();
        TSiteManager sites;
        TRecordingSoundPlayer sounds;
        TPyFtpdServer srv;
        QVERIFY2(srv.IsRunning(), qPrintable(srv.ErrorText()));
        QTemporaryDir local;
        QVERIFY(WriteFile(local.path() + QStringLiteral("/dragged.txt"), "carried by the mouse"));
        QVERIFY(WriteFile(srv.Home() + QStringLiteral("/there.txt"), "x"));

        auto w = ConnectedWindow(sites, sounds, srv.Port(), local.path(), QStringLiteral("there.txt"),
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
        const auto move = [](const QPoint &p) {
            return QStringList{QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
        };
        // Press, then past the drag distance, then over to the other pane in steps, then release.
        QStringList carry;
        for (int i = 1; i <= 6; ++i)
            carry << move(start + (end - start) * i / 6) << QStringLiteral("sleep") << QStringLiteral("0.05");
        TMouseScript script;
        script.Steps = {
            {from->viewport(), QEvent::Enter, {QStringLiteral("mousedown"), QStringLiteral("1")}},
            {from->viewport(), QEvent::MouseButtonPress, move(start + QPoint(20, 0))},
            {from->viewport(), QEvent::DragEnter, carry},
            {to->viewport(), QEvent::DragMove, {QStringLiteral("mouseup"), QStringLiteral("1")}},
        };
        // From outside the list, so that the list sees the pointer enter.
        script.Run(QStringList{QStringLiteral("mousemove"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.1")} + move(start));
        const QString uploaded = srv.Home() + QStringLiteral("/dragged.txt");
        const bool arrived = QTest::qWaitFor([&] { return ReadFile(uploaded) == "carried by the mouse"; }, 30000);
        if (!arrived)
            TMouseScript::Xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        QVERIFY2(arrived, qPrintable(QStringLiteral("mouse steps taken: %1 of %2").arg(script.Done).arg(script.Steps.size())));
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
