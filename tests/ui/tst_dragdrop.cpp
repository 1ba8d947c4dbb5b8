// Drops on the main window's lists, delivered with the data a real drag carries: rows of
// one pane onto the other, onto the queue list, files from a file manager, and the drops
// that must do nothing. Against a real server.
#include "programfolders.h"
#include "settingsio.h"
#include "tftpmainthread.h"
#include "tpyftpdserver.h"
#include "tsettingsstore.h"
#include "tsitemanager.h"
#include "tsoundplayer.h"
#include "ttempprofile.h"
#include "tthreadmanager.h"
#include "windowtest.h"

#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtWidgets/QTreeView>

namespace {

const QString S(const char *text) { return QString::fromUtf8(text); }

// Drags `data` over the middle of a list and drops it; false when the list refused it.
bool Drop(QAbstractItemView *list, const QMimeData *data)
{
    QWidget *target = list->viewport();
    const QPoint at(target->width() / 2, target->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!enter.isAccepted() || !move.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// What a drag of the named rows of a pane carries.
std::unique_ptr<QMimeData> DragOf(TCustomFileListView *pane, const QStringList &rows)
{
    SelectNamed(pane, rows);
    return std::unique_ptr<QMimeData>(pane->OnStartDrag());
}

}  // namespace

class TstDragDrop : public TWindowTestCase {
    Q_OBJECT

    // The window connected to the server (pyftpdlib unless the test chose one) with a file and
    // a folder on either side.
    std::unique_ptr<TfrmMain> Connected()
    {
        if (!WriteFile(Home("/remote.txt"), "remote") || !WriteFile(Home("/rtree/deep.bin"), "deep"))
            return nullptr;
        return ConnectedWindow(*m_sites, m_sounds, Srv(), m_local.path(), S("remote.txt"), S("local.txt"), m_passive);
    }
    static QTreeView *Queue(TfrmMain *w) { return Find<QTreeView>(w, "lvQueue"); }

private slots:
    // A profile of its own for each test: the queue file of one must not reach the next.
    void init()
    {
        StartProfile();
        SaveTransferOptions();
        QVERIFY(m_local.isValid());
        QVERIFY(WriteFile(Local("/local.txt"), "local"));
        QVERIFY(WriteFile(Local("/tree/inner.bin"), "inner"));
    }

    void cleanup() { StopAll(); }

    // Rows dropped on the other pane start at once, folders with what they hold.
    void rowsBetweenPanesStart_data() { ServerModeRows(); }
    void rowsBetweenPanesStart()
    {
        QVERIFY2(StartServerOfRow(), qPrintable(ServerError()));
        auto w = Connected();
        QVERIFY(w);
        const auto up = DragOf(LocalPane(w.get()), {S(".."), S("local.txt"), S("tree")});
        QVERIFY(up);
        QCOMPARE(up->text(), S("\r\n") + Local("/tree") + S("\r\n") + Local("/local.txt"));
        QVERIFY(Drop(RemotePane(w.get()), up.get()));
        QTRY_COMPARE_WITH_TIMEOUT(w->Manager()->Uploaded().size(), size_t(2), 10000);
        QCOMPARE(ReadFile(Home("/local.txt")), QByteArray("local"));
        QCOMPARE(ReadFile(Home("/tree/inner.bin")), QByteArray("inner"));

        // The pane lists the folder again after the uploads: rows are chosen once that is done.
        QTRY_VERIFY_WITH_TIMEOUT(RowNamed(RemotePane(w.get()), S("local.txt")) >= 0 && !RemotePane(w.get())->ScanPending(),
                                 10000);
        const auto down = DragOf(RemotePane(w.get()), {S("remote.txt"), S("rtree")});
        QVERIFY(down);
        QVERIFY(down->text().startsWith(S("\r\n%1|0|0\r\n%2|6|").arg(R("/rtree/"), R("/remote.txt"))));
        QVERIFY(Drop(LocalPane(w.get()), down.get()));
        QTRY_COMPARE_WITH_TIMEOUT(w->Manager()->Downloaded().size(), size_t(2), 10000);
        QCOMPARE(ReadFile(Local("/remote.txt")), QByteArray("remote"));
        QCOMPARE(ReadFile(Local("/rtree/deep.bin")), QByteArray("deep"));
    }

    // On the queue list rows only queue, downloads and uploads alike; files a file manager
    // drops on the remote pane go up at once.
    void queueListOnlyQueuesAndFileManagerFilesUpload_data() { ServerModeRows(); }
    void queueListOnlyQueuesAndFileManagerFilesUpload()
    {
        QVERIFY2(StartServerOfRow(), qPrintable(ServerError()));
        auto w = Connected();
        QVERIFY(w);
        TThreadManager *m = w->Manager();
        QVERIFY(Drop(Queue(w.get()), DragOf(RemotePane(w.get()), {S("remote.txt")}).get()));
        QVERIFY(Drop(Queue(w.get()), DragOf(LocalPane(w.get()), {S("local.txt")}).get()));
        QTRY_COMPARE(m->Queue().size(), size_t(2));
        for (const auto &item : m->Queue())
            QCOMPARE(item->State, qint32(qsNew));
        QCOMPARE(m->RunningCount(), 0);
        QVERIFY(!m->Queue()[0]->FtpInfo.IsUpload);
        QVERIFY(m->Queue()[1]->FtpInfo.IsUpload);

        QVERIFY(WriteFile(Local("/elsewhere/from file manager.txt"), "fm"));
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(Local("/elsewhere/from file manager.txt"))});
        files.setText(Local("/elsewhere/from file manager.txt"));
        QVERIFY(!Drop(LocalPane(w.get()), &files));
        QVERIFY(Drop(RemotePane(w.get()), &files));
        QTRY_COMPARE_WITH_TIMEOUT(m->Uploaded().size(), size_t(1), 10000);
        QCOMPARE(ReadFile(Home("/from file manager.txt")), QByteArray("fm"));
        QCOMPARE(m->Queue().size(), size_t(2));
    }

    void dropsThatDoNothing_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("the parent row alone") << S("parent");
        QTest::newRow("local rows on the local pane") << S("local on local");
        QTest::newRow("remote rows on the remote pane") << S("remote on remote");
        QTest::newRow("text on the local pane") << S("text on local");
        QTest::newRow("rows of another window on the local pane") << S("foreign rows");
        QTest::newRow("text naming no local file on the remote pane") << S("text on remote");
        QTest::newRow("remote rows on the local pane while disconnected") << S("disconnected");
    }

    // Nothing is transferred and nothing queued; the list refuses what it does not take.
    void dropsThatDoNothing()
    {
        QFETCH(QString, what);
        auto w = Connected();
        QVERIFY(w);
        QMimeData text;
        if (what == S("parent")) {
            QVERIFY(!DragOf(RemotePane(w.get()), {S("..")}));
            QVERIFY(!DragOf(LocalPane(w.get()), {S("..")}));
        } else if (what == S("local on local")) {
            QVERIFY(!Drop(LocalPane(w.get()), DragOf(LocalPane(w.get()), {S("local.txt")}).get()));
        } else if (what == S("remote on remote")) {
            QVERIFY(!Drop(RemotePane(w.get()), DragOf(RemotePane(w.get()), {S("remote.txt")}).get()));
        } else if (what == S("text on local")) {
            text.setText(S("\r\n/remote.txt|6|0"));
            QVERIFY(!Drop(LocalPane(w.get()), &text));
        } else if (what == S("foreign rows")) {
            // The same rows as this window's, made by another window.
            auto other = ShownWindow(*m_sites, m_sounds, m_local.path());
            const auto rows = DragOf(RemotePane(w.get()), {S("remote.txt")});
            QVERIFY(!Drop(LocalPane(other.get()), rows.get()));
            text.setData(S("application/x-tarnel-rows"), QByteArray("garbage"));
            QVERIFY(!Drop(LocalPane(w.get()), &text));
            QVERIFY(!Drop(Queue(w.get()), &text));
        } else if (what == S("text on remote")) {
            text.setText(S("just some words\nrelative/path.txt\n") + Local("/missing.txt"));
            QVERIFY(!Drop(RemotePane(w.get()), &text));
            QVERIFY(!Drop(Queue(w.get()), &text));
        } else if (what == S("disconnected")) {
            const auto rows = DragOf(RemotePane(w.get()), {S("remote.txt")});
            Find<QAction>(w.get(), "acDisconnect")->trigger();
            QTRY_VERIFY(!w->Session()->LoggedIn());
            QVERIFY(!Drop(LocalPane(w.get()), rows.get()));
            QVERIFY(!Drop(Queue(w.get()), rows.get()));
        }
        QTest::qWait(200);
        QVERIFY(w->Manager()->Queue().empty());
        QVERIFY(w->Manager()->Uploaded().empty());
        QVERIFY(w->Manager()->Downloaded().empty());
        QVERIFY(!QFileInfo::exists(Local("/remote.txt")));
        QVERIFY(!QFileInfo::exists(Home("/local.txt")));
    }
};

QTEST_MAIN(TstDragDrop)
#include "tst_dragdrop.moc"
