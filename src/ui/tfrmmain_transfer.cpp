// Transfers from the window: the download and upload commands, the transfer type and
// overwrite settings, the queue commands and the virus check of downloaded files.
#include "tfrmmain.h"

#include "helpers.h"
#include "remotepath.h"
#include "tfilelistview.h"
#include "tftpmainthread.h"
#include "tthreadmanager.h"
#include "transferitems.h"
#include "ttransferpreparation.h"
#include "tvirtualfilelistview.h"
#include "virusscan.h"

#include <QtCore/QItemSelectionModel>
#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeView>

#include <algorithm>

namespace {
// ReplaceMode of the overwrite items, in menu order.
constexpr int kReplaceModes[3] = {1, 3, 0};
}  // namespace

// Adds the transfer type and overwrite sub-menus to the tools menu and three type buttons to the
// local tool bar. It fills m_typeItems, m_typeButtons and m_replaceItems, which
// ApplyTransferOptions and SetTransferType index by 0 to 2, so it must run before either of them.
void TfrmMain::CreateTransferMenus(QMenu *tools)
{
    // Each call builds three checkable items in one exclusive group and stores them in the given
    // array in menu order.
    auto choices = [this](QMenu *menu, const char *const (&names)[3], const char *const (&captions)[3],
                          QAction *(&items)[3]) {
        auto *group = new QActionGroup(menu);
        for (int i = 0; i < 3; ++i) {
            items[i] = menu->addAction(QString::fromUtf8(captions[i]));
            items[i]->setObjectName(QLatin1String(names[i]));
            items[i]->setCheckable(true);
            group->addAction(items[i]);
        }
    };
    QMenu *type = tools->addMenu(QStringLiteral("传输类型(&T)"));
    choices(type, {"mnTransferAuto", "mnTransferAscii", "mnTransferBinary"}, {"自动(&A)", "A&SCII", "二进制(&B)"},
            m_typeItems);
    QMenu *replace = tools->addMenu(QStringLiteral("文件改写设置(&F)"));
    choices(replace, {"mnOverwrite", "mnResume", "mnSkip"}, {"覆盖(&O)", "续传(&R)", "跳过(&S)"}, m_replaceItems);
    tools->addSeparator();

    // The local tool bar's grouped buttons do what the type items do.
    auto *tbLocal = findChild<QToolBar *>(QStringLiteral("tbLocal"));
    // findChild returns null when no tool bar is named tbLocal, so that tool bar must exist before
    // this runs.
    tbLocal->addSeparator();
    auto *buttons = new QActionGroup(tbLocal);
    const char *const names[3] = {"tbTransferAuto", "tbTransferAscii", "tbTransferBinary"};
    const char *const captions[3] = {"自动", "ASCII", "二进制"};
    const char *const hints[3] = {"自动判断传输的类型", "以 ASCII 类型传输", "以二进制类型传输"};
    for (int i = 0; i < 3; ++i) {
        m_typeButtons[i] = tbLocal->addAction(QString::fromUtf8(captions[i]));
        m_typeButtons[i]->setObjectName(QLatin1String(names[i]));
        m_typeButtons[i]->setCheckable(true);
        m_typeButtons[i]->setToolTip(QString::fromUtf8(hints[i]));
        m_typeButtons[i]->setStatusTip(QString::fromUtf8(hints[i]));
        buttons->addAction(m_typeButtons[i]);
    }
    // Item i and button i both call SetTransferType(i), which checks both, keeping menu and tool
    // bar in step. Overwrite item i stores kReplaceModes[i]: overwrite gives 1, resume 3 and skip
    // 0.
    for (int i = 0; i < 3; ++i) {
        connect(m_typeItems[i], &QAction::triggered, this, [this, i] { SetTransferType(i); });
        connect(m_typeButtons[i], &QAction::triggered, this, [this, i] { SetTransferType(i); });
        connect(m_replaceItems[i], &QAction::triggered, this, [this, i] { m_options.ReplaceMode = kReplaceModes[i]; });
    }
}

void TfrmMain::HookTransfers()
{
    // The preparation's notes are for the pane only; its errors reach the log file too.
    connect(m_transfers, &TTransferPreparation::Info, this, [this](const QString &text) { Log(lkInfo, text, false, false); });
    connect(m_transfers, &TTransferPreparation::Error, this, [this](const QString &text) {
        PlaySound(seError);
        Log(lkError, text);
    });
    connect(m_transfers, &TTransferPreparation::RefreshRemote, this, &TfrmMain::RefreshRemote);
    // A coming remote change only sets the pending-refresh mark; no reload is started here.
    connect(m_transfers, &TTransferPreparation::RemoteChanging, this, [this] { m_refreshPending = true; });
    connect(m_manager, &TThreadManager::OnMoveListEmpty, this, [this](int side) {
        // Side 1 is the remote side and only marks its list stale; any other side rescans the
        // local folder at once.
        if (side == 1)
            MarkRemoteStale();
        else
            RescanLocal();
    });
    connect(m_manager, &TThreadManager::OnDownloadDone, this, [this](int, const QString &file) {
        // Each finished download is handed to the virus check; a non-empty returned text is a
        // problem and is logged as an error.
        const QString problem = StartVirusScan(m_options, file);
        if (!problem.isEmpty())
            Log(lkError, problem);
    });

    // acRemoteDownload and acDownCopy share one entry; the two add-to-queue commands pass no start
    // flag, so they only queue, and the move commands add tfMove.
    const struct {
        const char *name;
        void (TfrmMain::*run)(int flags);
        int flags;
    } commands[] = {
        {"acRemoteDownload", &TfrmMain::DownloadSelected, tfStartDownloads},
        {"acDownCopy", &TfrmMain::DownloadSelected, tfStartDownloads},
        {"acRemoteAddQueue", &TfrmMain::DownloadSelected, 0},
        {"acDownMove", &TfrmMain::DownloadSelected, tfStartDownloads | tfMove},
        {"acUpCopy", &TfrmMain::UploadSelected, tfStartUploads},
        {"acUpMove", &TfrmMain::UploadSelected, tfStartUploads | tfMove},
        {"acLocalUpload", &TfrmMain::UploadSelected, tfStartUploads},
        {"acLocalAddQueue", &TfrmMain::UploadSelected, 0},
    };
    for (const auto &c : commands)
        connect(m_actions.value(QLatin1String(c.name)), &QAction::triggered, this,
                [this, run = c.run, flags = c.flags] { (this->*run)(flags); });

    const struct {
        const char *name;
        void (TThreadManager::*run)(int row);
    } each[] = {{"acQueuePause", &TThreadManager::PauseItems},
                {"acQueueResume", &TThreadManager::ResumeItems},
                {"acQueueAbort", &TThreadManager::AbortItems},
                {"acQueueRemove", &TThreadManager::RemoveItems}};
    // Per-item queue commands go through ForSelectedQueueItems; the whole-queue commands below
    // call the same manager methods with -1 in place of a row.
    for (const auto &c : each)
        connect(m_actions.value(QLatin1String(c.name)), &QAction::triggered, this,
                [this, run = c.run] { ForSelectedQueueItems(run); });
    connect(m_actions.value(QStringLiteral("acQueuePauseAll")), &QAction::triggered, this,
            [this] { m_manager->PauseItems(-1); });
    connect(m_actions.value(QStringLiteral("acQueueAbortAll")), &QAction::triggered, this,
            [this] { m_manager->AbortItems(-1); });
    connect(m_actions.value(QStringLiteral("acQueueClear")), &QAction::triggered, this,
            [this] { m_manager->RemoveItems(-1); });

    auto *pmQueue = new QMenu(lvQueue);
    pmQueue->setObjectName(QStringLiteral("pmQueue"));
    for (const char *name : {"acQueueProcess", "acQueuePauseAll", "acQueueAbortAll", "acQueueClear", "acQueueRemove",
                             "acQueuePause", "acQueueResume", "acQueueAbort"})
        pmQueue->addAction(m_actions.value(QLatin1String(name)));
    lvQueue->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lvQueue, &QWidget::customContextMenuRequested, pmQueue,
            [this, pmQueue](const QPoint &at) { pmQueue->popup(lvQueue->viewport()->mapToGlobal(at)); });
}

void TfrmMain::ApplyTransferOptions()
{
    // A stored type outside 0 to 2 is clamped, so 5 checks the third (binary) choice. A replace
    // mode not in kReplaceModes, such as 2, leaves no overwrite item checked.
    const int type = qBound(0, m_options.TransferType, 2);
    m_typeItems[type]->setChecked(true);
    m_typeButtons[type]->setChecked(true);
    for (int i = 0; i < 3; ++i)
        if (kReplaceModes[i] == m_options.ReplaceMode)
            m_replaceItems[i]->setChecked(true);
}

void TfrmMain::SetTransferType(int type)
{
    // The choice goes both into the options and into the manager's current type. Nothing here
    // bounds type; every caller shown passes 0 to 2.
    m_options.TransferType = type;
    m_manager->TransferType = type;
    m_typeItems[type]->setChecked(true);
    m_typeButtons[type]->setChecked(true);
}

TTransferOrigin TfrmMain::TransferOrigin() const
{
    const QByteArray remote = lvRemote->RemotePath();
    // When the pane shows no folder, the session's current directory is used instead.
    return {remote.isEmpty() ? m_session->CurrentDir() : remote, LocalFolder(), m_workspace->SessionSite()};
}

// One text per selected remote row: a file with its size and date, a folder with "/" and zeros.
QList<QByteArray> TfrmMain::SelectedDownloadTexts() const
{
    const QList<TScanItem> items = SelectedRemoteItems();
    const QByteArray remote = TransferOrigin().RemoteFolder;
    const QByteArray folder = WithSlash(remote);
    QList<QByteArray> texts;
    texts.reserve(items.size());
    for (const TScanItem &item : items)
        texts << (item.IsDir ? DownloadItemText(folder + item.RemoteName() + '/', 0, 0)
                             : DownloadItemText(folder + item.RemoteName(), item.Size, item.FileDate));
    return texts;
}

void TfrmMain::DownloadSelected(int flags)
{
    const QList<QByteArray> texts = SelectedDownloadTexts();
    if (!texts.isEmpty())
        m_transfers->PrepareDownload(texts, flags, TransferOrigin());
}

// The full paths of the selected local rows other than "." and "..".
QStringList TfrmMain::SelectedUploadPaths() const
{
    QModelIndexList rows = lvLocal->selectionModel()->selectedRows();
    // Sorting the indexes orders the paths by list row rather than by the order the rows were
    // selected in.
    std::sort(rows.begin(), rows.end());
    const QString folder = IncludeTrailingChar(LocalFolder(), QLatin1Char('/'));
    QStringList paths;
    for (const QModelIndex &row : rows) {
        const TScanItem *item = lvLocal->Item(row.row());
        // Null items, empty names and the "." and ".." rows are never uploaded.
        if (item && !item->Name.isEmpty() && item->Name != QStringLiteral("..") && item->Name != QStringLiteral("."))
            paths << folder + item->Name;
    }
    return paths;
}

void TfrmMain::UploadSelected(int flags)
{
    UploadPaths(SelectedUploadPaths(), flags);
}

void TfrmMain::UploadPaths(const QStringList &paths, int flags)
{
    if (paths.isEmpty())
        return;
    // Walking a large tree takes a moment; the folders and files are queued from the event loop.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_transfers->PrepareUpload(paths, flags, TransferOrigin());
    QApplication::restoreOverrideCursor();
}

// Each selected queue item once, found by its number: items may leave the queue meanwhile.
void TfrmMain::ForSelectedQueueItems(void (TThreadManager::*run)(int row))
{
    // Item numbers are collected first, then each is found again in the current queue before
    // running. For example, removing rows 2 and 3 shifts the second item to row 2 after the first
    // removal, and the lookup by number finds it there.
    QModelIndexList rows = lvQueue->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end());
    const TItemList &queue = m_manager->Queue();
    QList<qint32> numbers;
    for (const QModelIndex &row : rows)
        if (row.row() < int(queue.size()))
            numbers << queue[size_t(row.row())]->ItemNo;
    for (qint32 number : numbers) {
        const TItemList &now = m_manager->Queue();
        const auto it = std::find_if(now.begin(), now.end(), [number](const auto &item) { return item->ItemNo == number; });
        if (it != now.end())
            (m_manager->*run)(int(it - now.begin()));
    }
}
