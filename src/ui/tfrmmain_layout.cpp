// The window's frame: building it, restoring and saving its layout, resizing, the
// splitters' limits, the view toggles, hints in the status bar and the tray icon.
#include "tfrmmain.h"
#include "tfrmabout.h"
#include "dialogutil.h"

#include "tlocalfoldermodel.h"

#include "helpers.h"
#include "tmessagelog.h"
#include "tqueuegaugedelegate.h"
#include "tqueuelistmodel.h"
#include "tsplitterbar.h"
#include "tfilelistview.h"
#include "tvirtualfilelistview.h"

#include <QtCore/QStorageInfo>
#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtGui/QStatusTipEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QSystemTrayIcon>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>

namespace {
// Creates a box layout installed on owner with no margins and no spacing, so every panel built
// with it sits flush against its neighbours.
QBoxLayout *Box(QWidget *owner, QBoxLayout::Direction direction)
{
    auto *box = new QBoxLayout(direction, owner);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    return box;
}

// Builds a flat, multi-select row list for a queue page. gaugeColumn is the column whose progress
// role the delegate draws as a gauge; -1 is passed for the uploaded and downloaded lists.
QTreeView *ReportView(QWidget *parent, const char *name, int gaugeColumn)
{
    auto *view = Named(new QTreeView(parent), name);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setItemDelegate(new TQueueGaugeDelegate(gaugeColumn, TQueueListModel::ProgressRole, view));
    view->header()->setStretchLastSection(false);
    // A default QFont resets the view to the application's font rather than one inherited from its
    // parent.
    view->setFont(QFont());
    return view;
}
}  // namespace

// Builds the whole frame top to bottom: tool bar, message log, first splitter, the two panes,
// second splitter and queue pages. Only the centre row stretches, and the status bar is added
// last.
void TfrmMain::BuildFrame()
{
    setWindowTitle(QStringLiteral("Tarnel"));
    setWindowIcon(ProgramIcon());
    setMinimumSize(kMinWidth, kMinHeight);
    resize(780, 560);
    auto *central = new QWidget(this);
    setCentralWidget(central);
    QBoxLayout *main = Box(central, QBoxLayout::TopToBottom);

    MainCoolBar = Named(new QWidget(central), "MainCoolBar");
    MainToolBar = Named(new QToolBar(MainCoolBar), "MainToolBar");
    Box(MainCoolBar, QBoxLayout::LeftToRight)->addWidget(MainToolBar);
    // The buttons go on the bar in this order. The first entry must stay the connect action,
    // because the code below gives its button the site menu.
    const struct {
        QAction *action;
        QStyle::StandardPixmap icon;
    } buttons[] = {
        {m_actions.value(QStringLiteral("acConnectTo")), QStyle::SP_DriveNetIcon},
        {m_actions.value(QStringLiteral("acDisconnect")), QStyle::SP_DialogCloseButton},
        {m_stopButton, QStyle::SP_BrowserStop},
        {m_actions.value(QStringLiteral("acQueueProcess")), QStyle::SP_MediaPlay},
        {m_actions.value(QStringLiteral("acRefresh")), QStyle::SP_BrowserReload},
        {m_actions.value(QStringLiteral("acOption")), QStyle::SP_FileDialogDetailedView},
    };
    for (const auto &b : buttons) {
        b.action->setIcon(style()->standardIcon(b.icon));
        MainToolBar->addAction(b.action);
    }
    if (auto *connectButton = qobject_cast<QToolButton *>(MainToolBar->widgetForAction(buttons[0].action))) {
        // MenuButtonPopup splits the button: clicking it runs the connect action, and its arrow
        // opens the site menu.
        connectButton->setPopupMode(QToolButton::MenuButtonPopup);
        m_siteMenu = Named(new QMenu(connectButton), "pmConnect");
        connectButton->setMenu(m_siteMenu);
    }
    main->addWidget(MainCoolBar);

    pTop = Named(new QWidget(central), "pTop");
    m_log = Named(new TMessageLog(pTop), "reMessageLog");
    m_log->setAccessibleName(QStringLiteral("消息日志"));
    Box(pTop, QBoxLayout::TopToBottom)->addWidget(m_log);
    main->addWidget(pTop);
    // The splitter is added right after pTop, and a drag is checked by HSplitter1CanResize before
    // it changes pTop.
    HSplitter1 = Named(new TSplitterBar(Qt::Vertical, pTop, false, central), "HSplitter1");
    HSplitter1->CanResize = [this](int &h) { return HSplitter1CanResize(h); };
    main->addWidget(HSplitter1);

    pCenter = Named(new QWidget(central), "pCenter");
    QBoxLayout *center = Box(pCenter, QBoxLayout::LeftToRight);
    pLeft = BuildPane(true);
    VSplitter1 = Named(new TSplitterBar(Qt::Horizontal, pLeft, false, pCenter), "VSplitter1");
    pRight = BuildPane(false);
    center->addWidget(pLeft);
    center->addWidget(VSplitter1);
    // Only the right pane stretches; the left pane's width is set outright by FormResize and
    // ApplyWindowLayout.
    center->addWidget(pRight, 1);
    main->addWidget(pCenter, 1);

    // The transfer bars are children of pCenter but belong to no layout. ArrangeTransferButtons
    // places them over VSplitter1 by hand.
    tbUploadBar = Named(new QToolBar(pCenter), "tbUploadBar");
    tbDownloadBar = Named(new QToolBar(pCenter), "tbDownloadBar");
    tbSyncBar = Named(new QToolBar(pCenter), "tbSyncBar");
    const struct {
        QToolBar *bar;
        const char *first, *second;
        QStyle::StandardPixmap icon;
    } bars[] = {{tbUploadBar, "acUpCopy", "acUpMove", QStyle::SP_ArrowRight},
                {tbDownloadBar, "acDownCopy", "acDownMove", QStyle::SP_ArrowLeft}};
    for (const auto &b : bars) {
        b.bar->setOrientation(Qt::Vertical);
        for (const char *name : {b.first, b.second}) {
            QAction *a = m_actions.value(QLatin1String(name));
            a->setIcon(style()->standardIcon(b.icon));
            b.bar->addAction(a);
        }
    }
    tbSyncBar->setOrientation(Qt::Vertical);
    tbSyncBar->addAction(m_actions.value(QStringLiteral("acSynchronize")));
    tbSyncBar->hide();

    pBottom = Named(new QWidget(central), "pBottom");
    pcQueue = Named(new QTabWidget(pBottom), "pcQueue");
    pcQueue->setTabPosition(QTabWidget::South);
    Box(pBottom, QBoxLayout::TopToBottom)->addWidget(pcQueue);
    // The pages are created without a parent; addTab gives them the tab widget as parent.
    tsQueue = Named(new QWidget, "tsQueue");
    QWidget *pQueue = Named(new QWidget(tsQueue), "pQueue");
    Box(tsQueue, QBoxLayout::TopToBottom)->addWidget(pQueue);
    lvQueue = ReportView(pQueue, "lvQueue", TQueueListModel::colProgress);
    Box(pQueue, QBoxLayout::TopToBottom)->addWidget(lvQueue);
    tsUploaded = Named(new QWidget, "tsUploaded");
    lvUploaded = ReportView(tsUploaded, "lvUploaded", -1);
    Box(tsUploaded, QBoxLayout::TopToBottom)->addWidget(lvUploaded);
    tsDownloaded = Named(new QWidget, "tsDownloaded");
    lvDownloaded = ReportView(tsDownloaded, "lvDownloaded", -1);
    Box(tsDownloaded, QBoxLayout::TopToBottom)->addWidget(lvDownloaded);
    pcQueue->addTab(tsQueue, QStringLiteral("队列"));
    pcQueue->addTab(tsUploaded, QStringLiteral("已上传"));
    pcQueue->addTab(tsDownloaded, QStringLiteral("已下载"));
    // Each page's first QTreeView takes its tab's text as its accessible name. Every page added
    // here holds one list, so findChild finds a view on each.
    for (int i = 0; i < pcQueue->count(); ++i)
        pcQueue->widget(i)->findChild<QTreeView *>()->setAccessibleName(pcQueue->tabText(i));
    // This splitter sits above pBottom, so it is added to the layout before it.
    HSplitter2 = Named(new TSplitterBar(Qt::Vertical, pBottom, true, central), "HSplitter2");
    main->addWidget(HSplitter2);
    main->addWidget(pBottom);
    HSplitter2->CanResize = [this](int &h) { return HSplitter2CanResize(h); };
    for (TSplitterBar *bar : {HSplitter1, HSplitter2, VSplitter1})
        connect(bar, &TSplitterBar::Moved, this, &TfrmMain::ArrangeTransferButtons);
    // A height the user gave the log or the queue is the one they get back when the window grows.
    connect(HSplitter1, &TSplitterBar::Moved, this, [this] { m_logHeight = pTop->minimumHeight(); });
    connect(HSplitter2, &TSplitterBar::Moved, this, [this] { m_queueHeight = pBottom->minimumHeight(); });

    QStatusBar *status = statusBar();
    status->setObjectName(QStringLiteral("MainStatusBar"));
    status->setSizeGripEnabled(true);
    // Panel 0 stretches for hints. Panels 1 and 2 are permanent and of fixed width.
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(status);
        m_panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
        if (i == 0) {
            status->addWidget(m_panels[i], 1);
        } else {
            // Wide enough for the transfer activity in panel 1.
            const QString widest = i == 1 ? QStringLiteral("正在传输 99 项, 99999.99 KB/s") : QStringLiteral("99999 已排队.");
            // Each fixed panel is 12 pixels wider than its widest expected text, and never
            // narrower than 120 pixels.
            m_panels[i]->setFixedWidth(qMax(120, m_panels[i]->fontMetrics().horizontalAdvance(widest) + 12));
            status->addPermanentWidget(m_panels[i]);
        }
    }
}

// Builds one pane as a column: a header row shared with the tool bar, the path combo, a tree of
// fixed height with its own splitter, the list panel that takes the leftover height, and a status
// line. The parts are then stored in the local or the remote members.
QWidget *TfrmMain::BuildPane(bool local)
{
    auto *pane = Named(new QWidget(pCenter), local ? "pLeft" : "pRight");
    QBoxLayout *box = Box(pane, QBoxLayout::TopToBottom);
    auto *header = Named(new QLabel(local ? QStringLiteral("本地") : QStringLiteral("远程"), pane),
                         local ? "pLocalHeader" : "pRemoteHeader");
    header->setContentsMargins(4, 2, 4, 2);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    // The header and the pane's tool bar share one row, which leaves the list more rows.
    auto *headerRow = new QWidget(pane);
    QBoxLayout *row = Box(headerRow, QBoxLayout::LeftToRight);
    row->addWidget(header, 1);
    box->addWidget(headerRow);

    auto *tools = Named(new QToolBar(pane), local ? "tbLocal" : "tbRemote");
    tools->setIconSize(QSize(16, 16));
    const QStringList names = local
        ? QStringList{QStringLiteral("acLocalRename"), QStringLiteral("acLocalDelete"), QStringLiteral("acLocalCreateDir")}
        : QStringList{QStringLiteral("acRemoteRename"), QStringLiteral("acRemoteDelete"),
                      QStringLiteral("acRemoteCreateDir"), QStringLiteral("acRemoteSetAttrib"),
                      QStringLiteral("acRemoteRefresh")};
    for (const QString &n : names)
        tools->addAction(m_actions.value(n));
    row->addWidget(tools);

    auto *dir = Named(new QWidget(pane), local ? "pLocalDir" : "pRemoteDir");
    auto *combo = Named(new QComboBox(dir), local ? "cbDrive" : "cbRemotePath");
    Box(dir, QBoxLayout::LeftToRight)->addWidget(combo);
    box->addWidget(dir);

    auto *treePanel = Named(new QWidget(pane), local ? "pLTree" : "pRTree");
    // The tree panel starts 120 pixels high, and its splitter accepts only heights above 20.
    treePanel->setFixedHeight(120);
    auto *tree = Named(new QTreeView(treePanel), local ? "tvLocal" : "tvRemote");
    tree->setHeaderHidden(true);
    tree->setFrameShape(QFrame::NoFrame);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setAccessibleName(local ? QStringLiteral("本地文件夹树") : QStringLiteral("远程文件夹树"));
    Box(treePanel, QBoxLayout::TopToBottom)->addWidget(tree);
    box->addWidget(treePanel);
    auto *split = Named(new TSplitterBar(Qt::Vertical, treePanel, false, pane), local ? "spL" : "spR");
    split->CanResize = [](int &h) { return h > 20; };
    box->addWidget(split);

    auto *listPanel = Named(new QWidget(pane), local ? "pLocal" : "pRemote");
    // The list panel is the only stretching item, so it gets whatever the other rows leave.
    box->addWidget(listPanel, 1);
    auto *status = Named(new QLabel(pane), local ? "pLocalStatus" : "pRemoteStatus");
    status->setContentsMargins(4, 1, 4, 1);
    box->addWidget(status);

    if (local) {
        pLocalHeader = header;
        cbDrive = combo;
        pLTree = treePanel;
        tvLocal = tree;
        spL = split;
        pLocal = listPanel;
        pLocalStatus = status;
        m_localTreeModel = new TLocalFolderModel(this);
        // The model is rooted at the file system root, and every column but the first is hidden,
        // so the tree shows folder names only.
        m_localTreeModel->setRootPath(QStringLiteral("/"));
        tree->setModel(m_localTreeModel);
        for (int c = 1; c < m_localTreeModel->columnCount(); ++c)
            tree->hideColumn(c);
        // The local refresh action is created here and is not looked up in m_actions like the
        // other tool bar actions.
        m_localRefresh = Named(new QAction(QStringLiteral("刷新"), this), "tbLocalRefresh");
        connect(m_localRefresh, &QAction::triggered, this, &TfrmMain::RescanLocal);
        tools->addAction(m_localRefresh);
    } else {
        pRemoteHeader = header;
        cbRemotePath = combo;
        pRTree = treePanel;
        tvRemote = tree;
        spR = split;
        pRemote = listPanel;
        pRemoteStatus = status;
        combo->setFixedHeight(22);
    }
    return pane;
}

int TfrmMain::ClientHeight() const
{
    // The window height less the menu bar's height while the bar is shown.
    return height() - (menuBar()->isHidden() ? 0 : menuBar()->height());
}

int TfrmMain::ClientTop(QWidget *w) const
{
    // A widget's top edge in the same coordinates as ClientHeight, which skips the menu bar when
    // it is shown.
    return w->mapTo(this, QPoint(0, 0)).y() - (menuBar()->isHidden() ? 0 : menuBar()->height());
}

bool TfrmMain::HSplitter1CanResize(int &newHeight) const
{
    if (pTop->isHidden() || newHeight <= 50)
        return false;
    const int queue = HSplitter2->isHidden() ? 0 : pBottom->height();
    const int tools = MainCoolBar->isHidden() ? 0 : MainCoolBar->height();
    // The log may grow only while the queue, the tool bar and 126 pixels for the panes still fit.
    // With a client height of 560, a 40-pixel tool bar and a 150-pixel queue, the new height must
    // lie between 51 and 243.
    return queue + newHeight < ClientHeight() - tools - 126;
}

bool TfrmMain::HSplitter2CanResize(int &newHeight) const
{
    if (pBottom->isHidden() || newHeight <= 50)
        return false;
    // The queue's top may not come within 126 pixels of the client's bottom edge, measured from
    // the first splitter's top. When the log's splitter is hidden, any height above 50 is allowed.
    return HSplitter1->isHidden() || ClientTop(HSplitter1) + newHeight < ClientHeight() - 126;
}

void TfrmMain::ApplyWindowLayout()
{
    setWindowTitle(QStringLiteral("Tarnel"));
    // Stored sizes below zero are taken as zero before they are applied.
    pLeft->setFixedWidth(qMax(m_settings.VS, 0));
    m_logHeight = qMax(m_settings.HST, 0);
    m_queueHeight = qMax(m_settings.HSB, 0);
    FitLogAndQueue();
    ApplyWindowBounds();
    const TSettings &s = m_settings;
    MainCoolBar->setVisible(s.ShowTool);
    statusBar()->setVisible(s.ShowStatus);
    SetToolCaptions(s.ShowText);
    pTop->setVisible(s.ShowMsgLog);
    HSplitter1->setVisible(s.ShowMsgLog);
    pBottom->setVisible(s.ShowQueue);
    HSplitter2->setVisible(s.ShowQueue);
    mnToolBar->setChecked(s.ShowTool);
    mnStatusBar->setChecked(s.ShowStatus);
    mnTextLabels->setChecked(s.ShowText);
    mnMessageLog->setChecked(s.ShowMsgLog);
    mnTransferQueue->setChecked(s.ShowQueue);
    mnLocalTreeView->setChecked(s.ShowLocalTree);
    mnRemoteTreeView->setChecked(s.ShowRemoteTree);
}

void TfrmMain::SaveWindowLayout()
{
    TSettings &s = m_settings;
    s.VS = pLeft->width();
    s.HST = m_logHeight;
    s.HSB = m_queueHeight;
    // The window's position and size are saved only when the options ask for it; the splitter
    // sizes and view toggles are always saved.
    if (m_options.RememberWindow) {
        // While the window is maximized, the bounds kept from its last normal state are stored,
        // each value negated, instead of the maximized geometry.
        if (isMaximized()) {
            const QRect r = m_restoreBounds;
            s.X = -r.x();
            s.Y = -r.y();
            s.CX = -r.width();
            s.CY = -r.height();
        } else {
            s.X = x();
            s.Y = y();
            s.CX = width();
            s.CY = height();
        }
    }
    // The status bar and tool bar are read from the widgets themselves, while the log, queue and
    // trees are read from their menu checks.
    s.ShowStatus = !statusBar()->isHidden();
    s.ShowTool = !MainCoolBar->isHidden();
    s.ShowText = MainToolBar->toolButtonStyle() == Qt::ToolButtonTextUnderIcon;
    s.ShowMsgLog = mnMessageLog->isChecked();
    s.ShowQueue = mnTransferQueue->isChecked();
    s.ShowLocalTree = mnLocalTreeView->isChecked();
    s.ShowRemoteTree = mnRemoteTreeView->isChecked();
    s.LocalViewStyle = LocalViewStyle();
    s.RemoteViewStyle = RemoteViewStyle();
}

void TfrmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The restore bounds follow only a normal window, so a maximized or minimized window still
    // saves the size it returns to.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        m_restoreBounds.setSize(size());
    FormResize();
}

void TfrmMain::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        m_restoreBounds.moveTopLeft(pos());
}

void TfrmMain::FormResize()
{
    if (!pLeft)
        return;
    // The left pane takes half of what the splitter leaves: at 780 pixels wide with a 31-pixel
    // splitter, it gets 374.
    pLeft->setFixedWidth(qMax(0, (width() - VSplitter1->width()) / 2));
    FitLogAndQueue();
    // Panel 0 takes the rest of the status bar's width by its stretch.
    ArrangeTransferButtons();
}

// Where the window is too low for the log and the queue beside what the panes need (126 pixels
// at least), both give up height in proportion, so the file lists keep a few rows in view; they
// get it back as the window grows.
void TfrmMain::FitLogAndQueue()
{
    // While the menus do not exist yet, the log and the queue count as shown.
    const bool log = mnMessageLog ? mnMessageLog->isChecked() : true;
    const bool queue = mnTransferQueue ? mnTransferQueue->isChecked() : true;
    const int wanted = (log ? m_logHeight : 0) + (queue ? m_queueHeight : 0);
    const int others = (mnToolBar && !mnToolBar->isChecked() ? 0 : MainCoolBar->sizeHint().height())
                       + (mnStatusBar && !mnStatusBar->isChecked() ? 0 : statusBar()->sizeHint().height())
                       + (log ? HSplitter1->height() : 0) + (queue ? HSplitter2->height() : 0);
    // The panes are always given at least 126 pixels, or more if their own minimum asks for it.
    const int panes = qMax(126, pCenter->minimumSizeHint().height());
    const int room = qMax(0, ClientHeight() - others - panes);
    // When there is room, the heights are used as stored. Otherwise both shrink by the same ratio:
    // with room 300, a 100-pixel log and a 300-pixel queue become 75 and 225. When nothing is
    // wanted, the first branch applies, so there is no division by zero.
    const auto share = [&](int height) { return wanted <= room ? height : int(qint64(height) * room / wanted); };
    pTop->setFixedHeight(share(m_logHeight));
    pBottom->setFixedHeight(share(m_queueHeight));
}

void TfrmMain::ScaleTransferButtons()
{
    // The scale is the logical DPI over 96, rounded and at least 1: 144 DPI gives 2, and 120 DPI
    // gives 1.
    const int k = qMax(1, qRound(logicalDpiX() / 96.0));
    VSplitter1->setFixedWidth(31 * k);
    for (QToolBar *bar : {tbUploadBar, tbDownloadBar, tbSyncBar}) {
        bar->setMovable(false);
        bar->setContentsMargins(0, 0, 0, 0);
        bar->layout()->setContentsMargins(0, 0, 0, 0);
        bar->layout()->setSpacing(0);
        bar->setIconSize(QSize(16 * k, 16 * k));
        bar->setFixedWidth(23 * k);
        bar->adjustSize();
        // The height is rounded down to an even number, so a size hint of 45 gives 44.
        bar->setFixedHeight(2 * (bar->sizeHint().height() / 2));
    }
}

void TfrmMain::ArrangeTransferButtons()
{
    if (!tbUploadBar)
        return;
    // The layout is activated first, so the splitter's position and height are current before the
    // bars are placed.
    pCenter->layout()->activate();
    const int left = VSplitter1->x() + 4;
    const int h = VSplitter1->height();
    const int t = tbUploadBar->height() + tbDownloadBar->height() + 8;
    // The two bars and their 8-pixel gap are centred on the splitter: with a height of 400 and two
    // 60-pixel bars, the gap group is 128 high and starts 136 pixels down. If the group is taller
    // than the splitter, it starts at the splitter's top.
    const int top = VSplitter1->y() + (t < h ? (h - t) / 2 : 0);
    tbUploadBar->move(left, top);
    tbDownloadBar->move(left, top + tbUploadBar->height() + 8);
    // The sync bar follows 8 pixels under the download bar, while it is shown.
    tbSyncBar->move(left, tbDownloadBar->y() + tbDownloadBar->height() + 8);
    tbUploadBar->raise();
    tbDownloadBar->raise();
}

// Tab goes through the window as its work goes: each pane's path, tree and list, left to right,
// then the queue pages (their tabs, then the page's list) and last the message log.
void TfrmMain::SetTabOrder()
{
    // The page control moves as a whole: parted from its tab bar it would leave a loop behind.
    const QList<QWidget *> order{cbDrive, tvLocal, lvLocal, cbRemotePath, tvRemote, lvRemote, pcQueue, m_log};
    // Each widget is chained to the one after it, in the order of the list.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TfrmMain::SetToolCaptions(bool show)
{
    MainToolBar->setToolButtonStyle(show ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    // Captioned buttons get a larger fixed size. The cool bar's minimum height follows the button
    // height, plus one pixel.
    const QSize size = show ? QSize(64, 52) : QSize(38, 39);
    for (QAction *a : MainToolBar->actions())
        if (QWidget *button = MainToolBar->widgetForAction(a))
            button->setFixedSize(size);
    MainCoolBar->setMinimumHeight(size.height() + 1);
}

void TfrmMain::mnToolBarClick()
{
    MainCoolBar->setVisible(mnToolBar->isChecked());
    // The refit is needed because the tool bar's height is one of the sizes the log and queue must
    // leave room for.
    FitLogAndQueue();
}

void TfrmMain::mnStatusBarClick()
{
    statusBar()->setVisible(mnStatusBar->isChecked());
    // The status bar's height counts against the log and queue too, so they are refitted.
    FitLogAndQueue();
}

void TfrmMain::mnTextLabelsClick()
{
    SetToolCaptions(mnTextLabels->isChecked());
    // Captions change the cool bar's height, so the log and queue are refitted.
    FitLogAndQueue();
}

void TfrmMain::mnMessageLogClick()
{
    pTop->setVisible(mnMessageLog->isChecked());
    // The log and its splitter are shown or hidden together, and the log's height then counts or
    // not in the refit.
    HSplitter1->setVisible(mnMessageLog->isChecked());
    FitLogAndQueue();
}

void TfrmMain::mnTransferQueueClick()
{
    pBottom->setVisible(mnTransferQueue->isChecked());
    // The queue and its splitter are shown or hidden together, as with the log.
    HSplitter2->setVisible(mnTransferQueue->isChecked());
    FitLogAndQueue();
}

void TfrmMain::mnLocalTreeViewClick()
{
    // The trees live inside the panes, so toggling them needs no refit of the log and queue.
    pLTree->setVisible(mnLocalTreeView->isChecked());
    spL->setVisible(mnLocalTreeView->isChecked());
}

void TfrmMain::mnRemoteTreeViewClick()
{
    pRTree->setVisible(mnRemoteTreeView->isChecked());
    spR->setVisible(mnRemoteTreeView->isChecked());
}

void TfrmMain::mnClearMessageLogClick()
{
    m_log->clear();
}

void TfrmMain::ShowHint(const QString &hint)
{
    m_panels[0]->setText(UntagHint(hint, m_hintOwner));
}

bool TfrmMain::event(QEvent *event)
{
    // m_layoutShown is set on the first show and stays set.
    if (event->type() == QEvent::Show)
        m_layoutShown = true;
    if (event->type() == QEvent::StatusTip) {
        ShowHint(static_cast<QStatusTipEvent *>(event)->tip());
        return true;  // the status bar shows only what ShowHint lets through
    }
    return QMainWindow::event(event);
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    // A key press that FormKeyDown handles is consumed and goes no further.
    if (event->type() == QEvent::KeyPress && FormKeyDown(watched, static_cast<QKeyEvent *>(event)))
        return true;
    // Status tips of watched children are shown as hints, but the event is still passed on.
    if (event->type() == QEvent::StatusTip && watched != this)
        ShowHint(static_cast<QStatusTipEvent *>(event)->tip());
    else if (watched == VSplitter1 && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        ArrangeTransferButtons();  // the bars follow the splitter once the layout has placed it
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::PrepareTray()
{
    // The tray menu is built even where there is no system tray. Exit goes through close, so
    // closeEvent's checks still apply.
    m_trayMenu = new QMenu(this);
    QAction *restore = m_trayMenu->addAction(QStringLiteral("Restore"));
    restore->setData(1);
    m_trayMenu->addSeparator();
    QAction *exit = m_trayMenu->addAction(QStringLiteral("Exit"));
    exit->setData(2);
    connect(restore, &QAction::triggered, this, &TfrmMain::RestoreFromTray);
    connect(exit, &QAction::triggered, this, &QWidget::close);
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray = new QSystemTrayIcon(windowIcon(), this);
    m_tray->setToolTip(QStringLiteral("Tarnel"));
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            RestoreFromTray();
    });
}

void TfrmMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Hiding is posted rather than done inside the state-change event, and only when the options
    // ask for it and a tray icon exists.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_options.MinimizeToTray && m_tray)
        QMetaObject::invokeMethod(this, &TfrmMain::MinimizeToTray, Qt::QueuedConnection);
}

void TfrmMain::MinimizeToTray()
{
    // The window may have been restored before the posted call runs, so the state is checked
    // again.
    if (!isMinimized() || !m_tray)
        return;
    hide();
    m_tray->show();
    m_trayPresent = true;
}

void TfrmMain::RestoreFromTray()
{
    // The tray icon is hidden only if MinimizeToTray showed it.
    if (m_tray && m_trayPresent) {
        m_tray->hide();
        m_trayPresent = false;
    }
    // showNormal brings the window back whether it was hidden or only minimized.
    showNormal();
    raise();
    activateWindow();
}
