// The main window against a fresh profile: what the first start shows and stores, layout
// restore, size and splitter limits, view toggles, the queue pages, hints, and the session's
// events reaching the log, the log file, the sounds and the site statistics; help and about.
#include "ftpurl.h"
#include "helpers.h"
#include "queuefile.h"
#include "sessiontest.h"
#include "testwindow.h"
#include "tfrmmain.h"
#include "tmessagelog.h"
#include "tpyftpdserver.h"
#include "tqueuegaugedelegate.h"
#include "tqueuelistmodel.h"
#include "tsitemanager.h"
#include "tsoundplayer.h"
#include "tsplitterbar.h"
#include "tthreadmanager.h"
#include "tvirtualfilelistview.h"
#include "ttempprofile.h"
#include "uitest.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtCore/QSettings>
#include <QtGui/QAction>
#include <QtGui/QDesktopServices>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QStatusTipEvent>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeView>

#include <memory>

namespace {
QStringList Keys(const QString &ini, const QString &group)
{
    QSettings s(ini, QSettings::IniFormat);
    s.beginGroup(group);
    return s.childKeys();
}

void Store(const QString &ini, const QString &group, const QList<QPair<QString, QVariant>> &values)
{
    QSettings s(ini, QSettings::IniFormat);
    s.beginGroup(group);
    for (const auto &[k, v] : values)
        s.setValue(k, v);
}

TFtpInfo Item(bool upload, qint64 size)
{
    TFtpInfo f;
    f.Host = QStringLiteral("h.example");
    f.Port = QStringLiteral("2121");
    f.UserName = QStringLiteral("bob");
    f.RemoteFile = "/pub/file";
    f.LocalFile = QStringLiteral("/tmp/file");
    (upload ? f.LocalSize : f.RemoteSize) = size;
    f.IsUpload = upload;
    return f;
}
}  // namespace

// Takes the URLs the program hands to the desktop.
class TOpenedUrls : public QObject {
    Q_OBJECT

public:
    QList<QUrl> Urls;
    Q_INVOKABLE void Open(const QUrl &url) { Urls << url; }
};

class TstMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TTempProfile> m_profile;
    TSiteManager *m_sites = nullptr;
    TRecordingSoundPlayer m_sounds;

    QString Ini() const { return m_profile->FilePath(QStringLiteral("Tarnel.ini")); }
    std::unique_ptr<TfrmMain> Make()
    {
        auto w = std::make_unique<TTestWindow>(*m_sites, m_sounds);
        return w;
    }
    template <typename T>
    static T *Find(QObject *w, const char *name)
    {
        T *found = w->findChild<T *>(QLatin1String(name));
        if (!found)
            qWarning("no control %s", name);
        return found;
    }

private slots:
    void init()
    {
        m_profile = std::make_unique<TTempProfile>();
        StartProgramFolders();
        m_sites = new TSiteManager;
        m_sounds.Played.clear();
    }

    void cleanup()
    {
        delete m_sites;
        m_profile.reset();
    }

    void firstStart()
    {
        {
            auto w = Make();
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            for (const char *name : {"MainCoolBar", "MainToolBar", "pTop", "HSplitter1", "pCenter", "pLeft",
                                     "VSplitter1", "pRight", "HSplitter2", "pBottom", "pLocalStatus", "pRemoteStatus",
                                     "pLocalDir", "pRemoteDir", "lvLocal", "lvRemote", "MainStatusBar"}) {
                QWidget *c = Find<QWidget>(w.get(), name);
                QVERIFY2(c && c->isVisible(), name);
            }
            // The folder trees would take rows from the lists: they wait in the menus.
            for (const char *name : {"pLTree", "pRTree", "spL", "spR"})
                QVERIFY2(Find<QWidget>(w.get(), name)->isHidden(), name);
            QVERIFY(!Find<QAction>(w.get(), "mnLocalTreeView")->isChecked());
            auto *pages = Find<QTabWidget>(w.get(), "pcQueue");
            QCOMPARE(pages->currentWidget(), Find<QWidget>(w.get(), "tsQueue"));
            QCOMPARE(pages->tabText(1), QStringLiteral("已上传"));
            QCOMPARE(pages->tabText(2), QStringLiteral("已下载"));
            QVERIFY(!Find<QWidget>(w.get(), "pRight")->isEnabled());  // until a listing arrives
            QCOMPARE(w->windowTitle(), QStringLiteral("Tarnel"));
            for (const char *name : {"acConnectTo", "acDisconnect", "acQueueProcess", "acRefresh", "acOption",
                                     "mnToolBar", "mnStatusBar", "mnTextLabels", "mnMessageLog", "mnTransferQueue",
                                     "mnLocalTreeView", "mnRemoteTreeView", "mnClearMessageLog"})
                QVERIFY2(Find<QAction>(w.get(), name), name);
            QVERIFY(Find<QAction>(w.get(), "mnMessageLog")->isChecked());
            // The log file got its start line.
            const QDir logs(ProgramFolders().DefaultLogFolder);
            QCOMPARE(logs.entryList(QDir::Files).size(), 1);
        }
        // Every value is in the store after the run.
        const QStringList settings = Keys(Ini(), QStringLiteral("Settings"));
        for (const char *k : {"ProgPath", "ProgName", "X", "Y", "CX", "CY", "VS", "HST", "HSB", "ShowTool", "ShowText",
                              "ShowStatus", "ShowMsgLog", "ShowQueue", "ShowLocalTree", "ShowRemoteTree",
                              "ListViewMode"})
            QVERIFY2(settings.contains(QLatin1String(k)), k);
        const QStringList options = Keys(Ini(), QStringLiteral("Options"));
        QVERIFY(options.contains(QStringLiteral("RememberWindow")));
        QVERIFY(options.contains(QStringLiteral("DirectoryCache")));
        QVERIFY(options.contains(QStringLiteral("RemoteLastVisibleColumn")));
        QCOMPARE(options.size(), 56);  // every value of the options record
        QCOMPARE(Keys(Ini(), QStringLiteral("Options/Display")).size(), 30);
        QSettings s(Ini(), QSettings::IniFormat);
        QCOMPARE(s.value(QStringLiteral("Settings/ListViewMode")).toInt(), 3 * 256 + 3);
        QVERIFY(QFileInfo::exists(m_profile->FilePath(QStringLiteral("Tarnel.QFL"))));
        const QDir logs(ProgramFolders().DefaultLogFolder);
        QFile log(logs.filePath(logs.entryList(QDir::Files).first()));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY(text.contains(QStringLiteral("连接开始。")));
        QVERIFY(text.contains(QStringLiteral(" - 连接结束。\r\n")));
        QVERIFY(text.endsWith(QStringLiteral(" - -------------------------------------\r\n")));
    }

    void startFolder_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fixed") << QStringLiteral("%1") << QStringLiteral("%1/");
        QTest::newRow("last") << QStringLiteral("*/nowhere") << QStringLiteral("%1/");
        QTest::newRow("gone") << QStringLiteral("%1/gone/deeper") << QStringLiteral("~/");
    }

    void startFolder()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        shown.replace(u'~', QDir::homePath());
        const QString home = m_profile->Path();
        Store(Ini(), QStringLiteral("Options"),
              {{QStringLiteral("DefaultFolder"), QString(stored).replace(QStringLiteral("%1"), home)}, {QStringLiteral("LocalFolder"), home}});
        {
            auto w = Make();
            // The status line names the folder once it has been listed.
            QTRY_COMPARE(Find<QLabel>(w.get(), "pLocalStatus")->text(), QString(shown).replace(QStringLiteral("%1"), home));
        }
        QSettings s(Ini(), QSettings::IniFormat);
        QCOMPARE(s.value(QStringLiteral("Options/LocalFolder")).toString(), QString(shown).replace(QStringLiteral("%1"), home));
    }

    void layoutRestore_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<bool>("maximised");
        QTest::newRow("bounds") << QRect(40, 30, 620, 410) << false;
        QTest::newRow("maximised") << QRect(30, 20, 560, 380) << true;
    }

    void layoutRestore()
    {
        QFETCH(QRect, stored);
        QFETCH(bool, maximised);
        const int sign = maximised ? -1 : 1;
        Store(Ini(), QStringLiteral("Options"), {{QStringLiteral("RememberWindow"), 1}});
        Store(Ini(), QStringLiteral("Settings"),
              {{QStringLiteral("X"), sign * stored.x()}, {QStringLiteral("Y"), sign * stored.y()},
               {QStringLiteral("CX"), sign * stored.width()}, {QStringLiteral("CY"), sign * stored.height()},
               {QStringLiteral("HST"), 90}, {QStringLiteral("HSB"), 110}, {QStringLiteral("ShowQueue"), 0}});
        {
            auto w = Make();
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            QCOMPARE(w->isMaximized(), maximised);
            QCOMPARE(Find<QWidget>(w.get(), "pTop")->height(), 90);
            QVERIFY(!Find<QWidget>(w.get(), "pBottom")->isVisible());
            QVERIFY(!Find<QAction>(w.get(), "mnTransferQueue")->isChecked());
            if (maximised) {
                w->showNormal();
                QTRY_VERIFY(!w->isMaximized());
                w->showMaximized();
                QTRY_VERIFY(w->isMaximized());
            } else {
                QCOMPARE(w->size(), stored.size());
            }
        }
        QSettings s(Ini(), QSettings::IniFormat);
        QCOMPARE(s.value(QStringLiteral("Settings/CX")).toInt(), sign * stored.width());
        QCOMPARE(s.value(QStringLiteral("Settings/CY")).toInt(), sign * stored.height());
        QCOMPARE(s.value(QStringLiteral("Settings/HSB")).toInt(), 110);
        QCOMPARE(s.value(QStringLiteral("Settings/ShowQueue")).toInt(), 0);
    }

    // Nothing stored yet, or bounds on no screen: centred over most of the screen.
    void firstStartBounds_data()
    {
        QTest::addColumn<QRect>("stored");
        QTest::newRow("nothing stored") << QRect();
        QTest::newRow("off every screen") << QRect(9000, 9000, 600, 400);
    }

    void firstStartBounds()
    {
        QFETCH(QRect, stored);
        if (!stored.isNull())
            Store(Ini(), QStringLiteral("Settings"),
                  {{QStringLiteral("X"), stored.x()}, {QStringLiteral("Y"), stored.y()},
                   {QStringLiteral("CX"), stored.width()}, {QStringLiteral("CY"), stored.height()}});
        auto w = Make();
        const QRect area = w->screen()->availableGeometry();
        QCOMPARE(w->size(), QSize(area.width() * 4 / 5, area.height() * 9 / 10));
        QCOMPARE(QRect(w->pos(), w->size()).center(), area.center());
    }

    // At the size a 1400 x 900 screen gives, each list shows twenty rows and every column in
    // full; the widths and the sort order the user leaves come back at the next start.
    void listsShowTwentyRowsAndWholeColumns()
    {
        const QString folder = m_profile->FilePath(QStringLiteral("files"));
        QVERIFY(QDir().mkpath(folder));
        for (int i = 0; i < 30; ++i) {
            QFile f(folder + QStringLiteral("/quarterly-report-%1-final.pdf").arg(i));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(i * 40000, 'x'));
        }
        Store(Ini(), QStringLiteral("Options"), {{QStringLiteral("DefaultFolder"), folder}});
        Store(Ini(), QStringLiteral("Settings"), {{QStringLiteral("CX"), 1120}, {QStringLiteral("CY"), 810}});
        {
            auto w = Make();
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            auto *local = Find<TCustomFileListView>(w.get(), "lvLocal");
            QTRY_COMPARE(local->RowCount(), 31);
            QVERIFY(local->viewport()->height() / local->visualRect(local->model()->index(1, 0)).height() >= 20);
            QCOMPARE(local->ColumnKinds(), (QList<int>{ckName, ckSize, ckDate}));
            const QFontMetrics metrics(local->font());
            for (int row = 1; row < local->RowCount(); ++row)
                for (int c = 0; c < 3; ++c) {
                    const QString text = local->model()->index(row, c).data().toString();
                    const int icon = c == 0 ? local->iconSize().width() + 8 : 0;
                    QVERIFY2(metrics.horizontalAdvance(text) + icon < local->columnWidth(c), qPrintable(text));
                }
            auto *queue = Find<QTreeView>(w.get(), "lvQueue");
            for (int c = 0; c < queue->model()->columnCount(); ++c)
                QVERIFY(metrics.horizontalAdvance(queue->model()->headerData(c, Qt::Horizontal).toString()) < queue->columnWidth(c));
            local->ColumnClick(1);  // by size
            local->setColumnWidth(2, 222);
            queue->setColumnWidth(TQueueListModel::colSpeed, 111);
        }
        auto w = Make();
        auto *local = Find<TCustomFileListView>(w.get(), "lvLocal");
        QCOMPARE(local->SortColumn(), int(ckSize));
        QCOMPARE(local->columnWidth(2), 222);
        QCOMPARE(Find<QTreeView>(w.get(), "lvQueue")->columnWidth(TQueueListModel::colSpeed), 111);
    }

    void minimumSizeAndSplitters()
    {
        auto w = Make();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->resize(100, 100);
        QTRY_COMPARE(w->size(), QSize(500, 300));
        // At the smallest size the log and the queue give way: both lists show rows, and the
        // log, the panes and the queue do not overlap.
        const auto stacked = [&w] {
            const auto rect = [&w](const char *name) {
                QWidget *p = Find<QWidget>(w.get(), name);
                return QRect(p->mapTo(w.get(), QPoint(0, 0)), p->size());
            };
            return rect("pTop").bottom() < rect("pCenter").top() && rect("pCenter").bottom() < rect("pBottom").top();
        };
        QTRY_VERIFY(stacked());
        for (const char *list : {"lvLocal", "lvRemote"}) {
            auto *view = Find<QTreeView>(w.get(), list);
            QTRY_VERIFY2(view->isVisible() && view->viewport()->height() >= 2 * view->fontMetrics().height(), list);
        }
        QVERIFY(Find<QWidget>(w.get(), "pTop")->height() > 0);
        w->resize(700, 520);
        QTRY_COMPARE(w->size(), QSize(700, 520));
        QTRY_COMPARE(Find<QWidget>(w.get(), "pTop")->height(), 80);
        QTRY_COMPARE(Find<QWidget>(w.get(), "pBottom")->height(), 140);
        QTRY_VERIFY(stacked());
        // The local pane is half of what the splitter leaves.
        auto *split = Find<TSplitterBar>(w.get(), "VSplitter1");
        QCOMPARE(Find<QWidget>(w.get(), "pLeft")->width(), (700 - split->width()) / 2);

        auto *log = Find<TSplitterBar>(w.get(), "HSplitter1");
        auto *queue = Find<TSplitterBar>(w.get(), "HSplitter2");
        QWidget *pTop = Find<QWidget>(w.get(), "pTop");
        QWidget *pBottom = Find<QWidget>(w.get(), "pBottom");
        const int client = w->height() - w->menuWidget()->height();
        const int tools = Find<QWidget>(w.get(), "MainCoolBar")->height();
        const int limit = client - tools - 126 - pBottom->height();
        QVERIFY(!log->TryResize(50));
        QVERIFY(!log->TryResize(limit));
        QVERIFY(log->TryResize(limit - 1));
        QCOMPARE(pTop->height(), limit - 1);
        QVERIFY(log->TryResize(80));
        QVERIFY(!queue->TryResize(40));
        QVERIFY(queue->TryResize(120));
        QCOMPARE(pBottom->height(), 120);
        // The same rule when the bar is dragged with the mouse.
        const QPoint from(log->width() / 2, 1);
        QTest::mousePress(log, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(0, 500)), log->mapToGlobal(QPointF(from + QPoint(0, 500))),
                         Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(log, &move);
        QTest::mouseRelease(log, Qt::LeftButton, {}, from + QPoint(0, 500));
        QCOMPARE(pTop->height(), 80);

        // A hidden log or queue refuses every size.
        Find<QAction>(w.get(), "mnMessageLog")->trigger();
        QVERIFY(!pTop->isVisible());
        QVERIFY(!log->isVisible());
        int h = 100;
        QVERIFY(!w->HSplitter1CanResize(h));
        Find<QAction>(w.get(), "mnTransferQueue")->trigger();
        QVERIFY(!w->HSplitter2CanResize(h));
        QVERIFY(!Find<QWidget>(w.get(), "pBottom")->isVisible());
    }

    // 帮助主题 (and F1) hands the help page made from the README to the desktop's browser; 关于
    // shows the icon, the version and the Qt the program runs on.
    void helpAndAbout()
    {
        TOpenedUrls opened;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "Open");
        auto w = Make();
        auto *contents = Find<QAction>(w.get(), "mnContents");
        QVERIFY(contents->isEnabled());
        QCOMPARE(contents->shortcut(), QKeySequence(QKeySequence::HelpContents));
        contents->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(opened.Urls.size(), 1);
        QFile page(opened.Urls.first().toLocalFile());
        QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
        const QString html = QString::fromUtf8(page.readAll());
        for (const char *part : {"The desktop program", "How to transfer files from the window", "tarnel-cli"})
            QVERIFY2(html.contains(QLatin1String(part)), part);
        QVERIFY(!html.contains(QStringLiteral("Running one test")));  // developers' sections stay out
        QVERIFY(html.contains(QStringLiteral("src=\"docs/firststart.png\"")));
        QVERIFY(QImage(QFileInfo(page).absolutePath() + QStringLiteral("/docs/firststart.png")).width() > 0);

        WhenModal([](QWidget *m) {
            QCOMPARE(m->objectName(), QStringLiteral("TfrmAbout"));
            QCOMPARE(m->windowTitle(), QStringLiteral("关于"));
            QVERIFY(!Find<QLabel>(m, "imgIcon")->pixmap().isNull());
            QCOMPARE(Find<QLabel>(m, "lbProduct")->text(), QStringLiteral("Tarnel " TARNEL_VERSION));
            QVERIFY(Find<QLabel>(m, "lbQt")->text().contains(QString::fromLatin1(qVersion())));
            QVERIFY(!Find<QLabel>(m, "lbLicence")->text().isEmpty());
            Click(m, "bOk");
        });
        Find<QAction>(w.get(), "mnAbout")->trigger();
        QVERIFY(!w->windowIcon().isNull());
        QCOMPARE(w->windowIcon().availableSizes().size(), 8);
    }

    void viewToggles()
    {
        {
            auto w = Make();
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            Find<QAction>(w.get(), "mnTextLabels")->trigger();
            auto *bar = Find<QToolBar>(w.get(), "MainToolBar");
            QCOMPARE(bar->widgetForAction(Find<QAction>(w.get(), "acRefresh"))->size(), QSize(38, 39));
            Find<QAction>(w.get(), "mnToolBar")->trigger();
            QVERIFY(!Find<QWidget>(w.get(), "MainCoolBar")->isVisible());
            Find<QAction>(w.get(), "mnStatusBar")->trigger();
            QVERIFY(!w->statusBar()->isVisible());
            Find<QAction>(w.get(), "mnRemoteTreeView")->trigger();  // the trees start hidden
            QVERIFY(Find<QWidget>(w.get(), "pRTree")->isVisible());
            QVERIFY(Find<QWidget>(w.get(), "spR")->isVisible());
        }
        QSettings s(Ini(), QSettings::IniFormat);
        for (const char *k : {"Settings/ShowText", "Settings/ShowTool", "Settings/ShowStatus", "Settings/ShowLocalTree"})
            QCOMPARE(s.value(QLatin1String(k)).toInt(), 0);
        QCOMPARE(s.value(QStringLiteral("Settings/ShowRemoteTree")).toInt(), 1);
        auto w = Make();
        QVERIFY(!Find<QWidget>(w.get(), "pRTree")->isHidden());
        QVERIFY(Find<QAction>(w.get(), "mnRemoteTreeView")->isChecked());
        QCOMPARE(Find<QToolBar>(w.get(), "MainToolBar")->toolButtonStyle(), Qt::ToolButtonIconOnly);
    }

    void queueRows()
    {
        TItemInfo down, up;
        down.FtpInfo = Item(false, 5000000000LL);
        down.ItemFlags = ItemFlag(ikDownload) | ItemFlag(ikMove);
        up.FtpInfo = Item(true, 1234);
        up.ItemFlags = ItemFlag(ikUpload);
        up.State = qsError;
        QVERIFY(SaveQueueFile(DefaultQueueFileName(), {&down, &up}));

        auto w = Make();
        auto *view = Find<QTreeView>(w.get(), "lvQueue");
        QAbstractItemModel *model = view->model();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model->rowCount(), 2);
        auto cell = [&](int r, int c) { return model->index(r, c).data().toString(); };
        QCOMPARE(cell(0, TQueueListModel::colDirection), QStringLiteral("<<----"));
        QCOMPARE(cell(1, TQueueListModel::colDirection), QStringLiteral("---->"));
        QCOMPARE(cell(0, TQueueListModel::colSize), FormatSize(0, 5000000000LL));
        QCOMPARE(cell(1, TQueueListModel::colSize), FormatSize(0, 1234));
        QCOMPARE(cell(0, TQueueListModel::colHost), QStringLiteral("bob@h.example:2121"));
        QCOMPARE(cell(1, TQueueListModel::colStatus), QStringLiteral("错误。"));
        QCOMPARE(view->columnWidth(TQueueListModel::colProgress), 80);
        QCOMPARE(Find<QTreeView>(w.get(), "lvDownloaded")->model()->columnCount(), 5);
        QCOMPARE(w->statusBar()->findChild<QLabel *>(QStringLiteral("Panel2"))->text(), QStringLiteral("2 已排队."));
        QVERIFY(Find<QAction>(w.get(), "acQueueProcess")->isEnabled());
    }

    // While an item is being transferred the status bar shows the transfers, not the idle
    // time, and quitting asks: No keeps the window, Yes stops the item, which stays queued.
    void quitWhileTransferring()
    {
        TItemInfo down;
        down.FtpInfo = Item(false, 4096000);
        down.ItemFlags = ItemFlag(ikDownload);
        QVERIFY(SaveQueueFile(DefaultQueueFileName(), {&down}));
        {
            auto w = Make();
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            auto *activity = w->statusBar()->findChild<QLabel *>(QStringLiteral("Panel1"));
            TItemInfo &item = *w->Manager()->Queue().at(0);
            emit w->Session()->OnIdleTime(w->Session(), 12);
            QCOMPARE(activity->text(), QStringLiteral("已空闲 12 秒。"));
            item.State = qsDownloading;
            item.Speed = 2048;
            item.Progress = 50;
            emit w->Manager()->ItemChanged(TItemListKind::Queue, 0, TItemField::Speed);
            QTRY_COMPARE(activity->text(), QStringLiteral("正在传输 1 项, 2.00 KB/s"));  // batched to the next pass
            emit w->Session()->OnIdleTime(w->Session(), 13);
            QCOMPARE(activity->text(), QStringLiteral("正在传输 1 项, 2.00 KB/s"));
            auto *queue = Find<QTreeView>(w.get(), "lvQueue");
            QCOMPARE(queue->model()->index(0, TQueueListModel::colProgress).data().toString(), QStringLiteral("50%"));
            QCOMPARE(queue->model()->index(0, TQueueListModel::colTimeLeft).data().toString(), QStringLiteral("0:16:40"));

            QString question;
            AnswerBox(QMessageBox::No, &question);
            QVERIFY(!w->close());
            QVERIFY(question.contains(QStringLiteral("是否停止传输并退出")));
            QVERIFY(w->isVisible());
            QCOMPARE(item.State, int(qsDownloading));
            AnswerBox(QMessageBox::Yes);
            QVERIFY(w->close());
            QCOMPARE(item.State, int(qsStopped));
            QTRY_COMPARE(activity->text(), QStringLiteral("已空闲 13 秒。"));
        }
        const TQueueFileContents kept = LoadQueueFile(DefaultQueueFileName());
        QCOMPARE(kept.Items.size(), size_t(1));
        QCOMPARE(kept.Items.at(0)->State, int(qsStopped));
    }

    void gaugeColours()
    {
        QPalette pal;
        pal.setColor(QPalette::Base, Qt::white);
        pal.setColor(QPalette::Text, Qt::black);
        pal.setColor(QPalette::Highlight, Qt::blue);
        pal.setColor(QPalette::HighlightedText, Qt::yellow);
        TThreadManager manager;
        manager.QueueDownloadLater(TSiteTag(), TFtpInfo());
        manager.Queue().at(0)->Progress = 50;
        TQueueListModel model(TQueueListModel::QueueLayout, manager, TItemListKind::Queue);
        TQueueGaugeDelegate delegate(TQueueListModel::colProgress, TQueueListModel::ProgressRole);
        delegate.SetGridLines(false);
        for (bool selected : {false, true}) {
            QImage image(100, 10, QImage::Format_RGB32);
            image.fill(Qt::gray);
            QPainter painter(&image);
            QStyleOptionViewItem option;
            option.rect = QRect(0, 0, 100, 10);
            option.palette = pal;
            option.state = selected ? QStyle::State_Selected : QStyle::State_None;
            delegate.paint(&painter, option, model.index(0, TQueueListModel::colProgress));
            painter.end();
            QCOMPARE(QColor(image.pixel(10, 5)), selected ? QColor(Qt::yellow) : QColor(Qt::black));  // the bar
            QCOMPARE(QColor(image.pixel(80, 5)), selected ? QColor(Qt::blue) : QColor(Qt::white));   // the rest
        }
    }

    void unwritableLogFolderIsReportedOnce()
    {
        QFile blocker(m_profile->FilePath(QStringLiteral("plain")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Store(Ini(), QStringLiteral("Options"), {{QStringLiteral("LogFolder"), blocker.fileName() + QStringLiteral("/Logs")}});
        auto w = Make();
        emit w->Manager()->OnError(QStringLiteral("一"));
        emit w->Manager()->OnError(QStringLiteral("二"));
        QTRY_VERIFY(w->MessageLog()->toPlainText().contains(QStringLiteral("无法创建文件")));
        QCOMPARE(w->MessageLog()->toPlainText().count(QStringLiteral("无法创建文件")), 1);
        QVERIFY(w->MessageLog()->toPlainText().contains(QStringLiteral("!\t 二")));
    }

    void managerEventsAndRestore()
    {
        Store(Ini(), QStringLiteral("Options"), {{QStringLiteral("UseSound"), 1}, {QStringLiteral("LogInfo"), 0}});
        Store(Ini(), QStringLiteral("Options/Sound/5"), {{QStringLiteral("Type"), 2}, {QStringLiteral("Filename"), QStringLiteral("/e.wav")}});
        auto w = Make();
        emit w->Manager()->OnError(QStringLiteral("传输失败"));
        emit w->Manager()->OnMessage(QStringLiteral("已完成"));
        emit w->Manager()->OnCountChange(7);
        QCOMPARE(w->MessageLog()->toPlainText(), QStringLiteral("!\t 传输失败\n~\t 已完成"));
        QCOMPARE(m_sounds.Played, QStringList{QStringLiteral("file:/e.wav")});
        QCOMPARE(w->statusBar()->findChild<QLabel *>(QStringLiteral("Panel2"))->text(), QStringLiteral("7 已排队."));
        QFile file(w->LogFile().FileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(file.readAll());
        QVERIFY(written.contains(QStringLiteral(" - 传输失败\r\n")));
        QVERIFY(!written.contains(QStringLiteral("已完成")));  // information lines are switched off

        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->showMinimized();
        QTRY_VERIFY(w->isMinimized());
        w->RestoreFromOtherInstance();
        QTRY_VERIFY(!w->isMinimized());
    }

    void hintsOfOtherWindowsStayOut()
    {
        auto w = Make();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto *panel = w->statusBar()->findChild<QLabel *>(QStringLiteral("Panel0"));
        QWidget *local = Find<QWidget>(w.get(), "lvLocal");
        QStatusTipEvent own(TagText(QStringLiteral("本地文件"), w->HintOwner()));
        QApplication::sendEvent(local, &own);
        QCOMPARE(panel->text(), QStringLiteral("本地文件"));

        QDialog dialog(w.get());
        QStatusTipEvent foreign(TagText(QStringLiteral("对话框"), w->HintOwner() + 1000));
        QApplication::sendEvent(&dialog, &foreign);
        QCOMPARE(panel->text(), QString());
        QStatusTipEvent untagged(QStringLiteral("plain"));
        QApplication::sendEvent(local, &untagged);
        QCOMPARE(panel->text(), QString());
        // Actions of the window carry its tag.
        QVERIFY(UntagHint(Find<QAction>(w.get(), "acDisconnect")->statusTip(), w->HintOwner()) ==
                QStringLiteral("从服务器上断开"));
    }

    // Real folders: a double click lists the folder, a cached folder comes back without a
    // listing inside the lifetime, and a refresh lists it again.
    void remotePaneBrowsesWithTheCache()
    {
        TPyFtpdServer server;
        QVERIFY2(server.IsRunning(), qPrintable(server.ErrorText()));
        QVERIFY(QDir(server.Home()).mkpath(QStringLiteral("sub")));
        for (const QString &name : {QStringLiteral("sub/inner.txt"), QStringLiteral("Top.txt")}) {
            QFile file(server.Home() + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        Store(Ini(), QStringLiteral("Options"), {{QStringLiteral("DirectoryCache"), (1 << 24) | 60},
                                                 {QStringLiteral("PassiveMode"), 1}});
        auto w = Make();
        w->show();
        TSessionSettings c;
        QVERIFY(ParseFtpUrl(QStringLiteral("ftp://tester:secret@127.0.0.1:%1/").arg(server.Port()), QString(), c));
        w->PostConnect(c);
        auto *remote = Find<TVirtualFileListView>(w.get(), "lvRemote");
        QTRY_COMPARE_WITH_TIMEOUT(remote->RowCount(), 3, 5000);
        const auto names = [remote] {
            QStringList list;
            for (int row = 0; row < remote->RowCount(); ++row)
                list << remote->Item(row)->Name;
            return list;
        };
        QCOMPARE(names(), (QStringList{QStringLiteral(".."), QStringLiteral("sub"), QStringLiteral("Top.txt")}));
        const auto listings = [&w] { return w->MessageLog()->toPlainText().count(QStringLiteral("目录列表已接收。")); };
        QCOMPARE(listings(), 1);
        QTRY_COMPARE(Find<QLabel>(w.get(), "pRemoteStatus")->text(), QStringLiteral("/"));

        const auto doubleClick = [remote](int row) {
            const QRect cell = remote->visualRect(remote->model()->index(row, 0));
            // An item view takes a double click only on the row the button was pressed on.
            QTest::mouseClick(remote->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(remote->viewport(), Qt::LeftButton, {}, cell.center());
        };
        doubleClick(1);
        QTRY_COMPARE_WITH_TIMEOUT(remote->GetPath(), QStringLiteral("/sub/"), 5000);
        QTRY_COMPARE(names(), (QStringList{QStringLiteral(".."), QStringLiteral("inner.txt")}));
        QCOMPARE(listings(), 2);
        QTRY_COMPARE(Find<QComboBox>(w.get(), "cbRemotePath")->currentText(), QStringLiteral("/sub/"));

        doubleClick(0);
        QTRY_COMPARE(remote->GetPath(), QStringLiteral("/"));
        QTRY_COMPARE(remote->RowCount(), 3);
        QVERIFY(w->MessageLog()->toPlainText().contains(QStringLiteral("使用 / 的已缓存的目录列表")));
        QCOMPARE(listings(), 2);
        QCOMPARE(w->Session()->CurrentDir(), QByteArray("/"));

        QFile(server.Home() + QStringLiteral("/new.txt")).open(QIODevice::WriteOnly);
        Find<QAction>(w.get(), "acRefresh")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(remote->RowCount(), 4, 5000);
        QCOMPARE(listings(), 3);
        QTRY_COMPARE(Find<QLabel>(w.get(), "pRemoteStatus")->text(), QStringLiteral("/"));
    }

    void sessionEventsReachLogSoundsAndStatistics()
    {
        Store(Ini(), QStringLiteral("Options"), {{QStringLiteral("UseSound"), 1}});
        Store(Ini(), QStringLiteral("Options/Sound/1"), {{QStringLiteral("Type"), 1}, {QStringLiteral("System"), 2}});
        auto site = std::make_unique<TFtpSiteInfo>();
        site->Tag.Name = QStringLiteral("home");
        site->Tag.SiteId = m_sites->NewSiteId();
        const TSiteTag tag = site->Tag;
        m_sites->AddSite(std::move(site));

        TFakeFtpServer server;
        ScriptLogIn(server, {{"LIST", TFakeReply::Send("150 here\r\n", "-rw-r--r-- 1 u g 5 Jan 1 2020 a.txt\r\n",
                                                        "226 done\r\n")}});
        server.Script("QUIT", TFakeReply("221 bye\r\n", true));
        auto w = Make();
        w->show();
        TSessionSettings c;
        QVERIFY(ParseFtpUrl(QStringLiteral("ftp://u:p@127.0.0.1:%1/").arg(server.Port()), QString(), c));
        w->PostConnect(c, tag);
        QTRY_VERIFY_WITH_TIMEOUT(w->Session()->LoggedIn(), 5000);
        QTRY_VERIFY(w->MessageLog()->toPlainText().contains(QStringLiteral("~\t 目录列表已接收。")));
        const QString text = w->MessageLog()->toPlainText();
        QVERIFY2(text.contains(QStringLiteral(">\t USER u")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("<\t 230 welcome")));
        QVERIFY(Find<QWidget>(w.get(), "pRight")->isEnabled());
        auto *remote = Find<TVirtualFileListView>(w.get(), "lvRemote");
        QTRY_COMPARE(remote->RowCount(), 2);
        QCOMPARE(remote->Item(0)->Name, QStringLiteral(".."));
        QCOMPARE(remote->Item(1)->Name, QStringLiteral("a.txt"));
        QTest::qWait(300);  // the tree's selection of the folder just listed must not list it again
        QCOMPARE(server.Commands().count("LIST"), 1);
        QCOMPARE(w->windowTitle(), QStringLiteral("Tarnel @ 127.0.0.1"));
        QCOMPARE(Find<QLabel>(w.get(), "pRemoteHeader")->text(), QStringLiteral("home (127.0.0.1)"));
        QVERIFY(m_sounds.Played.contains(QStringLiteral("system:2")));
        QCOMPARE(m_sites->FindByName(QStringLiteral("home"), false)->ConnectTries, 1);
        QCOMPARE(m_sites->FindByName(QStringLiteral("home"), false)->Connects, 1);
        QVERIFY(Find<QAction>(w.get(), "acDisconnect")->isEnabled());

        Find<QAction>(w.get(), "acDisconnect")->trigger();
        QTRY_COMPARE(Find<QLabel>(w.get(), "pRemoteHeader")->text(), QStringLiteral("远程"));
        QVERIFY(!w->SessionLogging());
        QVERIFY(!Find<QWidget>(w.get(), "pRight")->isEnabled());
        QCOMPARE(w->windowTitle(), QStringLiteral("Tarnel"));
        // Commands and replies of the session went to the file as well.
        const QString file = w->LogFile().FileName();
        w.reset();
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(f.readAll());
        QVERIFY(written.contains(QStringLiteral(" - USER u\r\n")));
        QVERIFY(written.contains(QStringLiteral(" - 目录列表已接收。\r\n")));
    }

    void ftpUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("fields");
        QTest::newRow("full") << QStringLiteral("ftp://u:p@h.example:2121/pub/x") << true
                              << QStringLiteral("h.example|2121|u|p|pub/x");
        QTest::newRow("anonymous") << QStringLiteral("ftp://h.example") << true
                                   << QStringLiteral("h.example|21|anonymous|me@x|");
        QTest::newRow("absolute") << QStringLiteral("ftp://u@h/%2Fetc") << true << QStringLiteral("h|21|u||/etc");
        QTest::newRow("ipv6") << QStringLiteral("ftp://[::1]:2121/x") << true << QStringLiteral("::1|2121|anonymous|me@x|x");
        // A line break would end the CWD it is sent in and start a command of the address's choosing.
        QTest::newRow("line break") << QStringLiteral("ftp://h/a%0d%0aDELE%20x") << false << QString();
        QTest::newRow("other scheme") << QStringLiteral("http://h/") << false << QString();
        QTest::newRow("no host") << QStringLiteral("ftp:///x") << false << QString();
    }

    void ftpUrls()
    {
        QFETCH(QString, url);
        TSessionSettings c;
        QTEST(ParseFtpUrl(url, QStringLiteral("me@x"), c), "ok");
        QFETCH(QString, fields);
        if (!fields.isEmpty())
            QCOMPARE(QStringList({c.Host, c.Port, c.UserName, c.Password, QString::fromUtf8(c.InitialDir)})
                         .join(QLatin1Char('|')),
                     fields);
    }
};

QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
