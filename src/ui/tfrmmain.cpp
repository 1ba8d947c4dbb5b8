/*
 * Builds and runs the program's main window: the constructor creates every command as a named
 * QAction, lays out the frame, builds the menus from those actions, and then lets FormCreate load
 * settings, fill the panes and wire the session, transfer queue, browser and keyring to the
 * widgets. Commands are kept in m_actions by object name, start disabled and are looked up by name
 * wherever menus or handlers need them, so CreateActions must run before CreateMenus. Settings,
 * display settings and the workspace's options are read in FormCreate and written back there and
 * in FormDestroy, which also saves layouts and lists and cuts the session's callbacks.
 */
#include "tfrmmain.h"

#include "escapedtext.h"
#include "remotebrowser.h"
#include "workspace.h"
#include "sessionoptions.h"
#include "tfrmabout.h"
#include "tfrmeditor.h"
#include "helpers.h"
#include "tkeyring.h"
#include "queuefile.h"
#include "tftpmainthread.h"
#include "tmessagelog.h"
#include "tqueuegaugedelegate.h"
#include "tscanitem.h"
#include "tvirtualfilelistview.h"
#include "tqueuelistmodel.h"
#include "uistyle.h"
#include "tsitemanager.h"
#include "tsplitterbar.h"
#include "tsoundplayer.h"
#include "tthreadmanager.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QSystemTrayIcon>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeView>

namespace {
// Hands out a new number on each call, 1 for the first, then 2, and so on; each window made with
// it gets its own value for tagging its status tips.
qint64 NextHintOwner()
{
    static qint64 counter = 0;
    return ++counter;
}
}  // namespace

TfrmMain::TfrmMain(TWorkspace &workspace, TSoundPlayer &sounds, QWidget *parent)
    : QMainWindow(parent), m_sites(workspace.Sites()), m_sounds(sounds), m_workspace(&workspace),
      m_store(&workspace.Store()), m_options(workspace.Options()), m_session(&workspace.Session()),
      m_browser(&workspace.Browser()), m_manager(&workspace.Queue()), m_transfers(&workspace.Transfers()),
      m_bookmarks(workspace.Bookmarks()), m_hintOwner(NextHintOwner())
{
    // The order matters: the menus look up actions that CreateActions made, and FormCreate wires
    // widgets that BuildFrame and CreateMenus made.
    setObjectName(QStringLiteral("TfrmMain"));
    CreateActions();
    BuildFrame();
    CreateMenus();
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    FormDestroy();
}

void TfrmMain::FormCreate()
{
    // Settings: defaults, then whatever is stored (the options are the workspace's); written
    // back at once so the store holds every value after the first start.
    m_settings = DefaultSettings();
    m_display = TDisplaySettings();
    LoadSettings(*m_store, m_settings);
    LoadDisplaySettings(*m_store, m_display);
    SaveSettings(*m_store, m_settings);
    SaveDisplaySettings(*m_store, m_display);
    m_workspace->SaveOptions();

    // The sound rows must be loaded before PlaySound plays the start sound.
    LoadSounds(*m_store, m_soundRows);
    PlaySound(seProgramStart);
    // The separator is set before the list is loaded, so the stored entries are split on "=" from
    // the first read.
    m_customExt.Separator = u'=';
    LoadRegList(*m_store, kCustomExtKey, m_customExt);

    // Tags only the children that exist at this point, which is why it follows the actions, frame
    // and menus.
    TagHints();
    qApp->installEventFilter(this);  // every hint of the program passes the status bar's filter

    m_logFile.SetOptions(m_options);
    // Only the first failure reaches the pane; later ones only keep the flag set. The message is
    // logged with toFile false, so a failing log file is not written to again.
    m_logFile.OnFailure = [this](const QString &message) {
        // Posted: the pane is emptied once more while the window is being made.
        if (!m_logFailedShown)
            QMetaObject::invokeMethod(this, [this, message] { Log(lkError, message, false, false); },
                                      Qt::QueuedConnection);
        m_logFailedShown = true;
    };
    m_log->ApplyDisplaySettings(m_display);
    m_logFile.Open();

    // The panes.
    pcQueue->setVisible(true);
    pLTree->setVisible(m_settings.ShowLocalTree);
    spL->setVisible(m_settings.ShowLocalTree);
    pRTree->setVisible(m_settings.ShowRemoteTree);
    spR->setVisible(m_settings.ShowRemoteTree);
    BuildRemoteList(pRemote);
    BuildLocalList(pLocal);
    SetRemoteViewStyle(m_settings.RemoteViewStyle);
    SetLocalViewStyle(m_settings.LocalViewStyle);
    HookPathBoxes();
    ApplySortOrders();
    ShowLocalFolder(StartFolder());
    ApplyListViewSettings(true);

    // The three models all read the same transfer manager and differ only in layout and the kind
    // of list they show; each is parented to the window, which deletes it.
    lvQueue->setModel(new TQueueListModel(TQueueListModel::QueueLayout, *m_manager, TItemListKind::Queue, this));
    lvUploaded->setModel(new TQueueListModel(TQueueListModel::DoneLayout, *m_manager, TItemListKind::Uploaded, this));
    lvDownloaded->setModel(new TQueueListModel(TQueueListModel::DoneLayout, *m_manager, TItemListKind::Downloaded, this));
    ApplyQueueColumnWidths();
    HookManager();
    m_manager->UseOptions(m_options);

    connect(m_browser, &TRemoteBrowser::ShowListing, this, &TfrmMain::ShowRemoteListing);
    HookCertificates();
    HookSession();
    HookTransfers();
    HookRemoteCommands();
    BuildRemotePopup();
    HookLocalCommands();
    BuildLocalPopup();
    HookEditing();
    HookSync();
    HookManualTransfer();
    HookDragAndDrop();
    tvRemote->setModel(m_session->TreeModel());
    m_session->AttachTree(true);
    connect(m_session->TreeModel(), &TRemoteTreeModel::SelectRequested, tvRemote,
            [this](const QModelIndex &index) { tvRemote->setCurrentIndex(index); });
    connect(m_session->TreeModel(), &TRemoteTreeModel::ExpandRequested, tvRemote, &QTreeView::expand);
    connect(tvRemote, &QTreeView::clicked, this,
            [this](const QModelIndex &index) { m_session->TreeSelectionChanged(index); });
    // The session ignores the node it already shows, so following the pane opens nothing twice.
    FollowTreeKeys(tvRemote, [this](const QModelIndex &index) { m_session->TreeSelectionChanged(index); });

    SetTabOrder();
    ScaleTransferButtons();
    PrepareTray();
    ArrangeTransferButtons();
    ApplyDisplaySettings();
    pcQueue->setCurrentWidget(tsQueue);

    ApplyWindowLayout();
    ApplyOptions();
    pRight->setEnabled(false);

    // Deferred with a zero-length timer, so the error box appears once the event loop runs, after
    // the window is built, rather than in the middle of construction.
    if (QueueFileWantsErrorBox(m_workspace->LoadLists()))
        QTimer::singleShot(0, this, [this] { QMessageBox::critical(this, windowTitle(), QueueFileErrorText()); });
    BuildSiteMenu();
    BuildBookmarkMenu();
    HookOptions();
    HookActionUpdates();
    UpdateActions();
    HookKeyring();
}

void TfrmMain::HookKeyring()
{
    // Without a keyring object nothing is hooked; when the keyring exists but is unavailable, the
    // window only logs where the passwords are kept.
    TKeyring *keyring = m_sites.Keyring();
    if (!keyring)
        return;
    if (!keyring->Available()) {
        // Posted: the pane is emptied once more while the window is being made.
        QMetaObject::invokeMethod(
            this,
            [this] {
                Log(lkInfo, QStringLiteral("没有系统密钥环 (Secret Service): 密码加密保存在站点文件 %1 和设置文件 %2 中。")
                                .arg(m_sites.FileName(), m_store->FileName()));
            },
            Qt::QueuedConnection);
        return;
    }
    // The keyring asks through this callback; it answers true only when Yes is chosen.
    keyring->OnMoveQuestion = [this] {
        return QMessageBox::question(this, windowTitle(),
                                     QStringLiteral("站点文件和设置中保存有密码。将密码移到系统密钥环?"),
                                     QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes;
    };
}

void TfrmMain::FormDestroy()
{
    // Set first, so any code that checks it during the saving below sees the window going away.
    m_destroying = true;
    // No question while the program ends: the passwords stay where they are until the next run.
    if (TKeyring *keyring = m_sites.Keyring())
        keyring->OnMoveQuestion = nullptr;
    // The application-wide filter is removed before the editor is deleted, so its events no longer
    // pass through this window.
    qApp->removeEventFilter(this);
    delete m_editor;
    m_editor = nullptr;
    SaveWindowLayout();
    SaveListLayouts();
    // Recorded into the options before SaveOptions at the end writes them out.
    m_options.LocalFolder = LocalFolder();
    SaveRegList(*m_store, kCustomExtKey, m_customExt);
    SaveListViewSettings();
    // A queue file that cannot be written leaves the previous one; there is nobody left to tell.
    m_workspace->SaveLists();
    // The callbacks are cleared after the connection is closed, so nothing the close raises can
    // reach a window that is being destroyed.
    m_session->CloseConnection();
    // The workspace outlives the window: nothing may call back into it.
    m_session->OnPasswordNeeded = nullptr;
    m_session->OnCertificate = nullptr;
    m_session->OnListProgress = nullptr;
    if (m_tray)
        m_tray->hide();
    m_trayPresent = false;

    m_logFile.Close();

    // Settings are written last, after every step above that changes them.
    SaveSettings(*m_store, m_settings);
    SaveDisplaySettings(*m_store, m_display);
    m_workspace->SaveOptions();
}

QAction *TfrmMain::AddAction(const char *name, const QString &caption, const QString &hint)
{
    // Each action is parented to the window, which owns and deletes it, and becomes one of the
    // children that TagHints later walks.
    auto *action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    // The hint serves as both tooltip and status tip; an action without a hint has neither.
    if (!hint.isEmpty()) {
        action->setToolTip(hint);
        action->setStatusTip(hint);
    }
    action->setEnabled(false);  // each command is switched on when its handler exists
    // Stored under its object name, which every later lookup in m_actions uses.
    m_actions.insert(action->objectName(), action);
    return action;
}

void TfrmMain::CreateActions()
{
    // Turns the UTF-8 literals into QStrings.
    auto s = [](const char *text) { return QString::fromUtf8(text); };
    AddAction("acConnectTo", s("连接到"), s("连接到服务器"));
    AddAction("acDisconnect", s("断开"), s("从服务器上断开"));
    AddAction("acStop", s("停止"));
    AddAction("acQueueProcess", s("开始队列"), s("开始处理传输队列"));
    AddAction("acRefresh", s("刷新"), s("刷新远程窗格并重新扫描本地窗格"));
    AddAction("acOption", s("选项"), s("设置程序选项"));
    AddAction("acFileSiteManager", s("站点管理器(&S)..."));
    AddAction("acLocalUpload", s("上传"), s("上传选定的文件和文件夹"));
    AddAction("acLocalAddQueue", s("添加到队列(&A)"), s("将选定的项目添加到传输队列"));
    AddAction("acLocalEdit", s("查看或编辑(&V)"));
    AddAction("acLocalRename", s("重命名(&R)..."), s("将选定的文件或文件夹重新命名"));
    AddAction("acLocalDelete", s("删除(&D)"), s("删除选定的文件或文件夹"));
    AddAction("acLocalCreateDir", s("新建目录(&C)..."), s("在当前文件夹中新建文件夹"));
    AddAction("acLocalSortName", s("按名称(&N)"));
    AddAction("acLocalSortSize", s("按大小(&S)"));
    AddAction("acLocalSortDate", s("按日期(&D)"));
    AddAction("acRemoteDownload", s("下载"), s("下载选定的文件和目录"));
    AddAction("acRemoteAddQueue", s("添加到队列(&A)"), s("将选定的文件和文件夹添加到传输队列"));
    AddAction("acRemoteEdit", s("查看或编辑(&V)"));
    AddAction("acRemoteRename", s("重命名(&R)..."), s("将选定的文件或目录重新命名"));
    AddAction("acRemoteDelete", s("删除(&E)"), s("删除选定的文件和目录"));
    AddAction("acRemoteCreateDir", s("新建目录(&C)..."), s("新建目录"));
    AddAction("acRemoteSetAttrib", s("设置属性(&S)..."));
    AddAction("acRemoteSortName", s("按名称(&N)"));
    AddAction("acRemoteSortSize", s("按大小(&S)"));
    AddAction("acRemoteSortDate", s("按日期(&D)"));
    AddAction("acRemoteSortFlag", s("按标记(&F)"));
    AddAction("acRemoteRefresh", s("刷新(&E)"), s("刷新并重新加载当前目录"));
    AddAction("acUpCopy", s("上传"));
    AddAction("acUpMove", s("上传并移动"));
    AddAction("acDownCopy", s("下载"));
    AddAction("acDownMove", s("下载并移动"));
    AddAction("acSynchronize", s("同步文件夹(&S)..."));
    AddAction("acSendCommand", s("发送命令(&E)..."));
    AddAction("acQueuePauseAll", s("全部暂停"));
    AddAction("acQueueAbortAll", s("全部中止"));
    AddAction("acQueueClear", s("清空队列"));
    AddAction("acQueueRemove", s("移除"));
    AddAction("acQueuePause", s("暂停"));
    AddAction("acQueueResume", s("继续"));
    AddAction("acQueueAbort", s("中止"));

    // "Connect to" gets its accelerator and ellipsis for the menu, while its icon text keeps the
    // short caption for buttons.
    QAction *connectTo = m_actions.value(QStringLiteral("acConnectTo"));
    connectTo->setText(QStringLiteral("连接到(&C)..."));
    connectTo->setIconText(QStringLiteral("连接到"));
    // The menus show accelerators; tool buttons and pop-ups of the queue share the action.
    const struct {
        const char *action, *menuText;
    } accelerated[] = {{"acDisconnect", "断开(&D)"},       {"acOption", "选项(&O)..."},
                       {"acQueueProcess", "开始队列(&S)"}, {"acQueuePauseAll", "全部暂停(&L)"},
                       {"acQueueAbortAll", "全部中止(&O)"}, {"acQueueClear", "清空队列(&C)"},
                       {"acQueueRemove", "移除(&R)"},       {"acQueuePause", "暂停(&P)"},
                       {"acQueueResume", "继续(&E)"},       {"acQueueAbort", "中止(&A)"}};
    // The plain caption moves into the icon text before the menu text with its accelerator
    // replaces it; for example, acQueuePause ends with text "暂停(&P)" and icon text "暂停". This has
    // to happen before CreateMenus shows the actions.
    for (const auto &a : accelerated) {
        QAction *action = m_actions.value(QLatin1String(a.action));
        action->setIconText(action->text());
        action->setText(QString::fromUtf8(a.menuText));
    }
    connect(connectTo, &QAction::triggered, this, &TfrmMain::acConnectToExecute);
    // Only the site manager and refresh are switched on here; the other commands stay disabled as
    // AddAction left them.
    QAction *siteManager = m_actions.value(QStringLiteral("acFileSiteManager"));
    siteManager->setEnabled(true);
    connect(siteManager, &QAction::triggered, this, &TfrmMain::acFileSiteManagerExecute);
    connect(m_actions.value(QStringLiteral("acDisconnect")), &QAction::triggered, this,
            [this] { m_session->Disconnect(); });
    const auto stop = [this] { m_session->Stop(); };
    connect(m_actions.value(QStringLiteral("acStop")), &QAction::triggered, this, stop);
    // A second action for the toolbar's stop button, sharing the stop handler but with its own
    // enabled state; it starts disabled and is switched on by ConnectNow.
    m_stopButton = new QAction(QStringLiteral("停止"), this);
    m_stopButton->setObjectName(QStringLiteral("tbStop"));
    m_stopButton->setEnabled(false);
    connect(m_stopButton, &QAction::triggered, this, stop);
    connect(m_actions.value(QStringLiteral("acQueueProcess")), &QAction::triggered, this,
            [this] { m_manager->ProcessQueue(); });
    connect(m_actions.value(QStringLiteral("acRemoteSetAttrib")), &QAction::triggered, this,
            &TfrmMain::acRemoteSetAttribExecute);
    QAction *refresh = m_actions.value(QStringLiteral("acRefresh"));
    refresh->setEnabled(true);
    connect(refresh, &QAction::triggered, this, [this] {
        RefreshRemote();
        RescanLocal();
    });
}

// A command the menu names otherwise than its buttons: a menu item of its own that follows it.
void TfrmMain::AddMenuCaption(QMenu *menu, QAction *action, const QString &caption)
{
    // The item copies the status tip once, while its enabled state follows the action through
    // every changed signal; triggering it triggers the action.
    QAction *item = menu->addAction(caption);
    item->setObjectName(action->objectName() + QStringLiteral("Menu"));
    item->setStatusTip(action->statusTip());
    item->setEnabled(action->isEnabled());
    connect(action, &QAction::changed, item, [item, action] { item->setEnabled(action->isEnabled()); });
    connect(item, &QAction::triggered, action, &QAction::trigger);
}

void TfrmMain::CreateMenus()
{
    auto act = [this](const char *name) { return m_actions.value(QLatin1String(name)); };
    // Each view toggle starts checked and calls its slot on every trigger.
    auto check = [this](QMenu *menu, const char *name, const QString &caption, void (TfrmMain::*slot)()) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        a->setChecked(true);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };

    QMenu *file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    file->addAction(act("acConnectTo"));
    file->addAction(act("acDisconnect"));
    file->addAction(act("acFileSiteManager"));
    file->addSeparator();
    QAction *exit = file->addAction(QStringLiteral("退出(&E)"));
    exit->setObjectName(QStringLiteral("mnExit"));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu *view = menuBar()->addMenu(QStringLiteral("查看(&V)"));
    mnToolBar = check(view, "mnToolBar", QStringLiteral("工具栏(&T)"), &TfrmMain::mnToolBarClick);
    mnStatusBar = check(view, "mnStatusBar", QStringLiteral("状态栏(&S)"), &TfrmMain::mnStatusBarClick);
    mnTextLabels = check(view, "mnTextLabels", QStringLiteral("文本标签(&E)"), &TfrmMain::mnTextLabelsClick);
    view->addSeparator();
    mnMessageLog = check(view, "mnMessageLog", QStringLiteral("消息日志(&M)"), &TfrmMain::mnMessageLogClick);
    mnTransferQueue = check(view, "mnTransferQueue", QStringLiteral("传输队列(&R)"), &TfrmMain::mnTransferQueueClick);
    view->addSeparator();
    QAction *clear = view->addAction(QStringLiteral("清空消息日志(&C)"));
    clear->setObjectName(QStringLiteral("mnClearMessageLog"));
    connect(clear, &QAction::triggered, this, &TfrmMain::mnClearMessageLogClick);
    view->addSeparator();
    view->addAction(act("acOption"));

    static const char *const styleNames[4] = {"详细信息(&D)", "列表(&L)", "大图标(&A)", "小图标(&M)"};
    auto paneMenu = [&](bool local) {
        QMenu *menu = menuBar()->addMenu(local ? QStringLiteral("本地(&L)") : QStringLiteral("远程(&R)"));
        menu->setObjectName(local ? QStringLiteral("mnLocal") : QStringLiteral("mnRemote"));
        const QStringList names = local
            ? QStringList{QStringLiteral("acLocalUpload"), QStringLiteral("acLocalAddQueue"),
                          QStringLiteral("acLocalRename"), QStringLiteral("acLocalDelete"),
                          QStringLiteral("acLocalCreateDir")}
            : QStringList{QStringLiteral("acRemoteDownload"), QStringLiteral("acRemoteAddQueue"),
                          QStringLiteral("acRemoteRename"), QStringLiteral("acRemoteDelete"),
                          QStringLiteral("acRemoteCreateDir")};
        // The first command of each pane gets a menu item of its own with a menu caption, such as
        // "上传文件(&U)", through AddMenuCaption; the others appear in the menu as the shared action.
        for (const QString &n : names) {
            if (n == names.first())
                AddMenuCaption(menu, m_actions.value(n), local ? QStringLiteral("上传文件(&U)") : QStringLiteral("下载文件(&D)"));
            else
                menu->addAction(m_actions.value(n));
        }
        menu->addSeparator();
        QMenu *list = menu->addMenu(QStringLiteral("列表查看(&L)"));
        // The group makes the four view-style items exclusive, so checking one unchecks the
        // others.
        auto *group = new QActionGroup(list);
        QAction **styles = local ? m_localStyleItems : m_remoteStyleItems;
        for (int i = 0; i < 4; ++i) {
            styles[i] = list->addAction(QString::fromUtf8(styleNames[i]));
            styles[i]->setCheckable(true);
            group->addAction(styles[i]);
            connect(styles[i], &QAction::triggered, this, [this, local, i] { ViewStyleChosen(local, i); });
        }
        list->addSeparator();
        const QStringList columns = local ? QStringList{QStringLiteral("大小(&S)"), QStringLiteral("日期(&T)")}
                                          : QStringList{QStringLiteral("大小(&S)"), QStringLiteral("日期(&D)"),
                                                        QStringLiteral("标记(&F)")};
        QAction **items = local ? m_localColumnItems : m_remoteColumnItems;
        for (int i = 0; i < columns.size(); ++i) {
            items[i] = list->addAction(columns[i]);
            items[i]->setCheckable(true);
            // Each column gets its own bit, counted from 2: size is 2, date is 4 and the remote
            // flag is 8; the value 1 is never produced here.
            const int bit = 2 << i;
            connect(items[i], &QAction::triggered, this, [this, local, bit] { ColumnToggled(local, bit); });
        }
        if (local)
            mnLocalTreeView = check(menu, "mnLocalTreeView", QStringLiteral("树状查看(&T)"),
                                    &TfrmMain::mnLocalTreeViewClick);
        else
            mnRemoteTreeView = check(menu, "mnRemoteTreeView", QStringLiteral("树状查看(&T)"),
                                     &TfrmMain::mnRemoteTreeViewClick);
    };
    paneMenu(true);
    paneMenu(false);

    QMenu *queue = menuBar()->addMenu(QStringLiteral("队列(&Q)"));
    for (const char *n : {"acQueueProcess", "acQueuePauseAll", "acQueueAbortAll", "acQueueClear", "acQueueRemove",
                          "acQueuePause", "acQueueResume", "acQueueAbort"})
        queue->addAction(act(n));

    QMenu *tools = menuBar()->addMenu(QStringLiteral("工具(&T)"));
    CreateTransferMenus(tools);
    mnManualTransfer = tools->addAction(QStringLiteral("手动传输(&M)..."));
    mnManualTransfer->setObjectName(QStringLiteral("mnManualTransfer"));
    tools->addAction(act("acSynchronize"));
    tools->addAction(act("acSendCommand"));

    m_bookmarkMenu = menuBar()->addMenu(QStringLiteral("书签(&B)"));
    m_bookmarkMenu->setObjectName(QStringLiteral("mnBookmarks"));

    QMenu *help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    QAction *contents = help->addAction(QStringLiteral("帮助主题(&C)"));
    contents->setObjectName(QStringLiteral("mnContents"));
    contents->setShortcut(QKeySequence::HelpContents);
    // Disabled when there is no help page; when triggered, an empty page or a failed open logs an
    // error instead.
    contents->setEnabled(!HelpPage().isEmpty());
    connect(contents, &QAction::triggered, this, [this] {
        const QString page = HelpPage();
        if (page.isEmpty() || !QDesktopServices::openUrl(QUrl::fromLocalFile(page)))
            Log(lkError, QStringLiteral("无法打开帮助 %1").arg(page));
    });
    QAction *about = help->addAction(QStringLiteral("关于(&A)"));
    about->setObjectName(QStringLiteral("mnAbout"));
    connect(about, &QAction::triggered, this, [this] {
        TfrmAbout box(this);
        box.exec();
    });
}

void TfrmMain::TagHints()
{
    // Only widgets and actions with a non-empty status tip are changed; other children are left as
    // they are.
    auto tag = [this](QObject *object) {
        if (auto *w = qobject_cast<QWidget *>(object)) {
            if (!w->statusTip().isEmpty())
                w->setStatusTip(TagText(w->statusTip(), m_hintOwner));
        } else if (auto *a = qobject_cast<QAction *>(object)) {
            if (!a->statusTip().isEmpty())
                a->setStatusTip(TagText(a->statusTip(), m_hintOwner));
        }
    };
    for (QObject *child : findChildren<QObject *>())
        tag(child);
}

void TfrmMain::ApplyOptions()
{
    ApplyTransferOptions();
    m_workspace->ApplyOptions();
    TSessionSettings &s = m_session->Settings;
    // Keep-alive is on only when EnableKeepAlive is exactly 1; span is the distance between the
    // two intervals. The random extra is drawn once, while m_keepAliveExtra is still negative, and
    // reused each time options are applied, capped at span minus 1. For example, intervals 30 and
    // 60 give a span of 30 and an extra from 0 to 29, so the interval lies between 30 and 59; if a
    // span of 10 is applied later with an extra of 25, the interval becomes 30 + 9 = 39.
    if (m_options.EnableKeepAlive == 1) {
        const int span = qAbs(m_options.KeepAliveInteval2 - m_options.KeepAliveInteval1);
        if (m_keepAliveExtra < 0)
            m_keepAliveExtra = span > 0 ? int(QRandomGenerator::global()->bounded(span)) : 0;
        s.KeepAliveInterval = m_options.KeepAliveInteval1 + qMin(m_keepAliveExtra, qMax(span - 1, 0));
    } else {
        s.KeepAliveInterval = 0;
    }
    // Passive mode only when the option is exactly 1.
    s.Passive = m_options.PassiveMode == 1;
    ApplyCacheSettings();
    ApplyListViewSettings(false);
}

void TfrmMain::PlaySound(int index)
{
    // Silent when sound is off or the index falls outside the sound table.
    if (m_options.UseSound && index >= 0 && index < seCount)
        PlaySoundRow(m_soundRows[size_t(index)]);
}

void TfrmMain::Log(TLogKind kind, const QString &text, bool isError, bool toFile)
{
    // Info is the default prefix and file switch; each other kind picks its own display prefix and
    // its own logging option.
    const QString *prefix = &m_display.LogInfoText;
    qint32 fileSwitch = m_options.LogInfo;
    switch (kind) {
    case lkInfo: break;
    case lkCommand: prefix = &m_display.LogCommandText; fileSwitch = m_options.LogCommand; break;
    case lkResponse: prefix = &m_display.LogResponseText; fileSwitch = m_options.LogResponse; break;
    case lkError: prefix = &m_display.LogErrorText; fileSwitch = m_options.LogError; break;
    }
    // Names from the server may hold terminal controls; the pane and the file show them escaped.
    const QString shown = EscapeControls(text);
    // The pane line carries the prefix and one space, while the file gets the escaped text alone,
    // and only when toFile is set and that kind's option is 1.
    m_log->AddLogLine(*prefix + QLatin1Char(' ') + shown, isError);
    if (toFile && fileSwitch == 1)
        m_logFile.Write(shown);
}

void TfrmMain::PostConnect(const TSessionSettings &connection, const TSiteTag &site, bool storable)
{
    // The settings and site are captured by value, so the caller's objects need not outlive the
    // posted call.
    QMetaObject::invokeMethod(this, [this, connection, site, storable] { ConnectNow(connection, site, storable); },
                              Qt::QueuedConnection);
}

void TfrmMain::ConnectNow(const TSessionSettings &connection, const TSiteTag &site, bool storable)
{
    // Another command may have started a log-in since this one was posted.
    if (m_session->ConnState() != csIdle)
        m_session->Stop();
    // The toolbar stop button stays enabled from here on, through the whole log-in.
    m_stopButton->setEnabled(true);
    m_logSession = true;
    TSessionSettings &s = m_session->Settings;
    // Only the connection part of the session settings is replaced, leaving the parts that
    // ApplyOptions set; the initial directory is then copied on its own.
    static_cast<TConnection &>(s) = connection;  // the options' part of the settings stays
    s.InitialDir = connection.InitialDir;
    m_workspace->SetSessionSite(site);
    // The password is remembered only for a connection marked as storable; otherwise it is
    // cleared.
    m_storablePassword = storable ? connection.Password : QString();
    m_session->Connect();
    UpdateActions();
}


void TfrmMain::RestoreFromOtherInstance()
{
    // A window hidden in the tray is restored from there; a minimised one is shown normally; then
    // it is raised and activated in both cases.
    if (m_trayPresent)
        RestoreFromTray();
    else if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TfrmMain::ApplyDisplaySettings()
{
    m_log->ApplyDisplaySettings(m_display);
    // Holds a reference to the display settings, so each of the three queue lists reads m_display
    // directly.
    struct View {
        QTreeView *view;
        const TListDisplay &look;
    };
    for (const View &v : {View{lvQueue, m_display.LVQueue}, View{lvUploaded, m_display.LVUpload},
                          View{lvDownloaded, m_display.LVDownload}}) {
        // Font and colours come from the stored values, with the view's current palette passed to
        // StoredColor next to each stored colour.
        v.view->setFont(StoredFont(v.look.FontName, v.look.FontSize, v.look.FontStyle));
        QPalette pal = v.view->palette();
        pal.setColor(QPalette::Text, StoredColor(v.look.FontColor, pal));
        pal.setColor(QPalette::Base, StoredColor(v.look.Color, pal));
        v.view->setPalette(pal);
        // Grid lines are set only when the list's delegate is a TQueueGaugeDelegate; the viewport
        // is then repainted so the new look shows at once.
        if (auto *d = qobject_cast<TQueueGaugeDelegate *>(v.view->itemDelegate()))
            d->SetGridLines(v.look.GridLine);
        v.view->viewport()->update();
    }
}
