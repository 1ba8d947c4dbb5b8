#pragma once
#include "bookmarkfile.h"
#include "places.h"
#include "settingsio.h"
#include "settingsrecords.h"
#include "sitetypes.h"
#include "soundevents.h"
#include "tlogfile.h"
#include "truststore.h"
#include "tsessionsettings.h"
#include "workspace.h"

#include <QtCore/QHash>
#include <QtCore/QPersistentModelIndex>
#include <QtCore/QRect>
#include <QtCore/QSet>
#include <QtWidgets/QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QCloseEvent;
class QComboBox;
class QFileSystemModel;
class QKeyEvent;
class QLabel;
class QMenu;
class QMimeData;
class QSystemTrayIcon;
class QTabWidget;
class QToolBar;
class QTreeView;
class TCustomFileListView;
class TEditSession;
class TFileListView;
class TfrmEditor;
class TFtpMainThread;
class TMessageLog;
class TSiteManager;
class TRemoteBrowser;
class TSoundPlayer;
class TSplitterBar;
class TThreadManager;
class TTransferPreparation;
class TfrmManualTransfer;
class TLocalFolderModel;
class TVirtualFileListView;
struct TActionState;
struct TListing;
struct TScanItem;
struct TTMInfo;
struct TTransferOrigin;

// The main window: the message log on top, the local and remote panes in the middle, the
// queue pages below. It owns the browsing session, the thread manager and the settings in
// use; settings are loaded when it is made and saved when it is destroyed.
class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kMinWidth = 500, kMinHeight = 300;
    enum TLogKind { lkInfo, lkCommand, lkResponse, lkError };

    // Shows `workspace`, which outlives the window.
    TfrmMain(TWorkspace &workspace, TSoundPlayer &sounds, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Connects the browsing session once the current event has been handled. A password
    // the user did not ask to keep (typed but not saved, or left to the prompt) is not
    // `storable`: a bookmark of the connection gets none.
    void PostConnect(const TSessionSettings &connection, const TSiteTag &site = {}, bool storable = true);
    // A second instance asked for this window.
    void RestoreFromOtherInstance();
    // Connects to an "ftp://" URL; an address that is none is logged and false.
    bool OpenUrl(const QString &url);
    // A second instance handed over a URL: the window comes to the front and connects,
    // after asking when it is connected elsewhere.
    void OpenUrlFromOtherInstance(const QString &url);

    // A line of the message log, and of the log file when the kind's switch is on.
    void Log(TLogKind kind, const QString &text, bool isError = false, bool toFile = true);

    bool HSplitter1CanResize(int &newHeight) const;
    bool HSplitter2CanResize(int &newHeight) const;

    TFtpMainThread *Session() const { return m_session; }
    TThreadManager *Manager() const { return m_manager; }
    TRemoteBrowser *Browser() const { return m_browser; }
    TMessageLog *MessageLog() const { return m_log; }
    TLogFile &LogFile() { return m_logFile; }
    const TOptions &Options() const { return m_options; }
    const TSettings &Settings() const { return m_settings; }
    qint64 HintOwner() const { return m_hintOwner; }
    bool SessionLogging() const { return m_logSession; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // tfrmmain.cpp: creation, destruction, actions and menus.
    void FormCreate();
    void FormDestroy();
    void HookKeyring();  // where the passwords live: the question that moves them, or a log line
    void KeepPromptedPassword();  // after a log-in: the prompted password the user chose to keep
    void CreateActions();
    QAction *AddAction(const char *name, const QString &caption, const QString &hint = {});
    void CreateMenus();
    void AddMenuCaption(QMenu *menu, QAction *action, const QString &caption);
    void TagHints();
    void ApplyOptions();
    void ApplyDisplaySettings();
    void PlaySound(int index);

    // tfrmmain_options.cpp: the options command.
    void HookOptions();
    void acOptionExecute();
    // Plays one event row; a reason it could not is logged once a run.
    bool PlaySoundRow(const TSoundEvent &row);
    void ConnectNow(const TSessionSettings &connection, const TSiteTag &site, bool storable);
    // One trust store for the session and the workers; the session's questions go to a window.
    void HookCertificates();

    // tfrmmain_connect.cpp: the connect dialog, the site menu, the site manager, bookmarks.
    void acConnectToExecute();
    void acRemoteSetAttribExecute();
    // The selected remote rows other than "..", top to bottom; a name that is no plain name
    // in the folder shown (".", or one holding "/") is never part of a command.
    QList<TScanItem> SelectedRemoteItems() const;
    void acFileSiteManagerExecute();
    void ConnectToSite(qint32 siteId, const QString *remoteDir = nullptr);
    bool EndCurrentConnection();
    void FillGlobalProxy(TSessionSettings &connection) const;
    void FillSiteProxy(const TFtpSiteInfo &site, TSessionSettings &connection) const;
    void BuildSiteMenu();
    void BuildBookmarkMenu();
    void mnBookmarkDirectoryClick();
    void mnEditBookmarksClick();
    void OpenBookmark(qint32 id);

    // tfrmmain_actions.cpp: the enabling of the commands, and the window's keys.
    TActionState ActionStateNow() const;
    void UpdateActions();
    void ScheduleUpdateActions();
    void PostOnce(bool &posted, void (TfrmMain::*run)());
    void HookActionUpdates();
    bool FormKeyDown(QObject *receiver, const QKeyEvent *key);
    void FileActivated(TCustomFileListView *pane, int row);

    // tfrmmain_remote.cpp: the remote pane's commands and pop-up menu.
    void HookRemoteCommands();
    void BuildRemotePopup();
    void BuildPanePopup(TCustomFileListView *view, const char *name, std::initializer_list<const char *> commands,
                        const QString &orderCaption, std::initializer_list<const char *> sorts, QAction *refresh);
    // The absolute remote path of a name in the folder the pane shows.
    QByteArray RemotePathOf(const QByteArray &name) const;
    void acRemoteDeleteExecute();
    void acRemoteRenameExecute();
    void acRemoteCreateDirExecute();
    void acSendCommandExecute();

    // tfrmmain_local.cpp: the local pane's commands, pop-up menu, place box and folder tree.
    void HookLocalCommands();
    void BuildLocalPopup();
    void FillDriveCombo();
    void LocalPathShown(const QString &path);
    void LocalTreeSelected(const QModelIndex &index);
    // The selected local rows other than "..", top to bottom.
    QStringList SelectedLocalNames() const;
    void acLocalDeleteExecute();
    void acLocalRenameExecute();
    void acLocalCreateDirExecute();

    // tfrmmain_edit.cpp: viewing and editing files.
    void HookEditing();
    bool EditSessionOpen() const;
    bool EditSessionAllowsClose();
    void acLocalEditExecute();
    void acRemoteEditExecute();
    void OpenEditor(const QString &file, bool remote);
    void EditSessionDisconnected();

    // tfrmmain_layout.cpp: the frame, layout, splitters, view toggles, tray.
    void BuildFrame();
    QWidget *BuildPane(bool local);
    void ApplyWindowLayout();
    void SaveWindowLayout();
    void FormResize();
    void FitLogAndQueue();
    int ClientHeight() const;
    int ClientTop(QWidget *w) const;
    void ArrangeTransferButtons();
    void ScaleTransferButtons();
    void SetToolCaptions(bool show);
    void SetTabOrder();
    void ShowHint(const QString &hint);
    void PrepareTray();
    void MinimizeToTray();
    void RestoreFromTray();
    void mnToolBarClick();
    void mnStatusBarClick();
    void mnTextLabelsClick();
    void mnMessageLogClick();
    void mnTransferQueueClick();
    void mnLocalTreeViewClick();
    void mnRemoteTreeViewClick();
    void mnClearMessageLogClick();

    // tfrmmain_restore.cpp: bounds, column widths and sort order from the last run.
    QRect FirstStartBounds() const;
    void ApplyWindowBounds();
    void RebuildPaneColumns(bool local, int flags);
    void KeepPaneColumnWidths(bool local);
    void ApplyQueueColumnWidths();
    void SaveQueueColumnWidths();
    void ApplySortOrders();
    void SaveListLayouts();

    // tfrmmain_events.cpp: the session's and the thread manager's events.
    void HookSession();
    void HookManager();
    int ActiveTransfers(double *bytesPerSecond = nullptr) const;
    void ShowActivity();

    // tfrmmain_transfer.cpp: downloads and uploads, transfer type and overwrite, the queue commands.
    void CreateTransferMenus(QMenu *tools);
    void HookTransfers();
    void ApplyTransferOptions();
    void SetTransferType(int type);
    TTransferOrigin TransferOrigin() const;
    QList<QByteArray> SelectedDownloadTexts() const;
    void DownloadSelected(int flags);
    QStringList SelectedUploadPaths() const;
    void UploadSelected(int flags);
    void UploadPaths(const QStringList &paths, int flags);
    void ForSelectedQueueItems(void (TThreadManager::*run)(int row));

    // tfrmmain_sync.cpp: the folder synchronisation window.
    void HookSync();
    void acSynchronizeExecute();

    // tfrmmain_manual.cpp: the manual transfer window.
    void HookManualTransfer();
    void mnManualTransferClick();
    void QueueManualTransfer(const TfrmManualTransfer &window, bool start);

    // tfrmmain_dnd.cpp: rows dragged between the panes and onto the queue, files from other programs.
    void HookDragAndDrop();
    QMimeData *RowDragData(bool local) const;
    void RowsDropped(int target, const QMimeData &data);

    // tfrmmain_panes.cpp: every place that talks to the two file panes.
    void BuildLocalList(QWidget *pLocal);
    void BuildRemoteList(QWidget *pRemote);
    void HookPathBoxes();
    void OpenTypedLocalPath(const QString &typed);
    void OpenTypedRemotePath(const QString &typed);
    QString StartFolder() const;
    void ShowLocalFolder(const QString &folder);
    QString LocalFolder() const;
    void RescanLocal();
    void OpenRemoteFolder(const QByteArray &path);
    void ShowRemoteListing(const QByteArray &path, const std::shared_ptr<const TListing> &listing);
    void ClearRemoteList();
    void MarkRemoteStale();
    void ClearRemoteStale();
    void RefreshRemote();
    void RemoteTreeSelected(const QByteArray &path);
    // Moving through a folder tree by keyboard opens the folder once the keys pause.
    void FollowTreeKeys(QTreeView *tree, std::function<void(const QModelIndex &)> open);
    void ApplyListViewSettings(bool firstStart);
    void SaveListViewSettings();
    void ApplyCacheSettings();
    void SetLocalViewStyle(int listViewMode);
    void SetRemoteViewStyle(int listViewMode);
    int LocalViewStyle() const;
    int RemoteViewStyle() const;
    void ViewStyleChosen(bool local, int optionStyle);
    void ColumnToggled(bool local, int bit);

    TSiteManager &m_sites;
    TSoundPlayer &m_sounds;
    // The workspace's parts, named: each outlives the window.
    TWorkspace *m_workspace;
    TSettingsStore *m_store;
    TOptions &m_options;
    TFtpMainThread *m_session;
    TRemoteBrowser *m_browser;
    TThreadManager *m_manager;
    TTransferPreparation *m_transfers;
    TBookmarkList &m_bookmarks;
    TSettings m_settings;
    TDisplaySettings m_display;
    TSoundEvents m_soundRows;
    TRegList m_customExt;
    TLogFile m_logFile;
    bool m_logFailedShown = false;
    QSet<QString> m_soundProblems;
    bool m_logSession = true;
    bool m_closeRequested = false;
    bool m_remoteStale = false;
    int m_sessionIdle = 0;  // seconds, as the session last reported
    bool m_layoutShown = false;  // the window has been on the screen
    bool m_refreshPending = false;
    bool m_updatePosted = false;
    bool m_activityPosted = false;
    int m_keepAliveExtra = -1;
    qint64 m_hintOwner = 0;
    QString m_keepPassword;  // typed at the log-in prompt with "保存密码" ticked
    qint32 m_keepPasswordSite = 0;
    QString m_storablePassword;  // the password of the connection as a bookmark may keep it
    QRect m_restoreBounds;
    int m_logHeight = 0, m_queueHeight = 0;  // as the user left them; the window may show less
    bool m_destroying = false;

    TMessageLog *m_log = nullptr;

    QHash<QString, QAction *> m_actions;
    QAction *m_stopButton = nullptr;
    QAction *mnManualTransfer = nullptr;
    QMenu *m_trayMenu = nullptr;
    QMenu *m_siteMenu = nullptr, *m_bookmarkMenu = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    bool m_trayPresent = false;

    // Frame widgets, named as their objectName.
    QWidget *MainCoolBar = nullptr;
    QToolBar *MainToolBar = nullptr;
    QWidget *pTop = nullptr, *pCenter = nullptr, *pLeft = nullptr, *pRight = nullptr, *pBottom = nullptr;
    TSplitterBar *HSplitter1 = nullptr, *HSplitter2 = nullptr, *spL = nullptr, *spR = nullptr;
    TSplitterBar *VSplitter1 = nullptr;
    QWidget *pLocal = nullptr, *pRemote = nullptr;
    QWidget *pLTree = nullptr, *pRTree = nullptr;
    QLabel *pLocalStatus = nullptr, *pRemoteStatus = nullptr, *pLocalHeader = nullptr, *pRemoteHeader = nullptr;
    QComboBox *cbDrive = nullptr, *cbRemotePath = nullptr;
    QTreeView *tvLocal = nullptr, *tvRemote = nullptr;
    QToolBar *tbUploadBar = nullptr, *tbDownloadBar = nullptr, *tbSyncBar = nullptr;
    QTabWidget *pcQueue = nullptr;
    QWidget *tsQueue = nullptr, *tsUploaded = nullptr, *tsDownloaded = nullptr;
    QTreeView *lvQueue = nullptr, *lvUploaded = nullptr, *lvDownloaded = nullptr;
    QLabel *m_panels[3] = {nullptr, nullptr, nullptr};
    QAction *mnToolBar = nullptr, *mnStatusBar = nullptr, *mnTextLabels = nullptr, *mnMessageLog = nullptr,
            *mnTransferQueue = nullptr, *mnLocalTreeView = nullptr, *mnRemoteTreeView = nullptr;
    QAction *m_localStyleItems[4] = {}, *m_remoteStyleItems[4] = {};
    QAction *m_localColumnItems[2] = {}, *m_remoteColumnItems[3] = {};
    QAction *m_typeItems[3] = {}, *m_typeButtons[3] = {}, *m_replaceItems[3] = {};

    // The panes.
    TFileListView *lvLocal = nullptr;
    TVirtualFileListView *lvRemote = nullptr;
    TLocalFolderModel *m_localTreeModel = nullptr;
    QList<TPlace> m_places;            // the place box's entries
    QPersistentModelIndex m_treeFolder;  // the folder last chosen in the local tree
    QString m_treePath;
    QAction *m_localRefresh = nullptr;
    TEditSession *m_edit = nullptr;
    TfrmEditor *m_editor = nullptr;
    QString m_remoteHeaderText;  // the header's own text while the stale mark shows
};
