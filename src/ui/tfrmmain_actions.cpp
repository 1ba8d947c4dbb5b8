// When the window's commands are enabled, and the keys the window takes before its controls.
#include "tfrmmain.h"

#include "actionrules.h"
#include "tfilelistview.h"
#include "tftpmainthread.h"
#include "tthreadmanager.h"
#include "tvirtualfilelistview.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QItemSelectionModel>
#include <QtGui/QAction>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QListView>
#include <QtWidgets/QTreeView>

namespace {
TActionState::TPaneSelection PaneSelection(const TCustomFileListView *view)
{
    TActionState::TPaneSelection s;
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    s.Count = int(rows.size());
    int first = -1;
    for (const QModelIndex &index : rows) {
        const TScanItem *item = view->Item(index.row());
        if (item && item->Name == QLatin1String(".."))
            s.OnlyParent = s.Count == 1;
        else if (item && (first < 0 || index.row() < first))
            first = index.row();
    }
    if (first >= 0) {
        s.FirstIsDir = view->Item(first)->IsDir;
        s.FirstHasAttributes = !view->Item(first)->Attributes.isEmpty();
    }
    return s;
}
}  // namespace

TActionState TfrmMain::ActionStateNow() const
{
    TActionState s;
    s.Remote = PaneSelection(lvRemote);
    s.Local = PaneSelection(lvLocal);
    s.RemotePaneEnabled = pRight->isEnabled();
    s.ConnState = m_session->ConnState();
    s.LoggedIn = m_session->LoggedIn();
    s.EditSessionOpen = EditSessionOpen();
    const TItemList &queue = m_manager->Queue();
    s.QueueRows = int(queue.size());
    for (const QModelIndex &index : lvQueue->selectionModel()->selectedRows())
        if (size_t(index.row()) < queue.size())
            s.SelectedQueueStates << queue[size_t(index.row())]->State;
    return s;
}

void TfrmMain::UpdateActions()
{
    // Nothing to rule before the queue pane shows the workspace's queue.
    if (m_destroying || !lvQueue->model())
        return;
    const QSet<QString> enabled = EnabledActions(ActionStateNow());
    for (const QString &name : RuledActions())
        if (QAction *action = m_actions.value(name))
            action->setEnabled(enabled.contains(name));
}

// Changes that may come by the thousand (a folder queued) update the commands once, after.
// Runs `run` once on the next event-loop pass however often it is asked for until then, so a
// burst of queue changes costs one pass over the queue.
void TfrmMain::PostOnce(bool &posted, void (TfrmMain::*run)())
{
    if (posted)
        return;
    posted = true;
    QMetaObject::invokeMethod(this, [this, &posted, run] {
        posted = false;
        (this->*run)();
    }, Qt::QueuedConnection);
}

void TfrmMain::ScheduleUpdateActions()
{
    PostOnce(m_updatePosted, &TfrmMain::UpdateActions);
}

void TfrmMain::HookActionUpdates()
{
    connect(lvLocal->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfrmMain::UpdateActions);
    connect(lvLocal->FileModel(), &QAbstractItemModel::modelReset, this, &TfrmMain::ScheduleUpdateActions);
    connect(lvQueue->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfrmMain::UpdateActions);
    connect(m_manager, &TThreadManager::RowAppended, this, &TfrmMain::ScheduleUpdateActions);
    connect(m_manager, &TThreadManager::RowRemoved, this, &TfrmMain::ScheduleUpdateActions);
    // An item's state changes together with its status text.
    connect(m_manager, &TThreadManager::ItemChanged, this, [this](TItemListKind list, int, TItemField field) {
        if (list == TItemListKind::Queue && field == TItemField::Status)
            ScheduleUpdateActions();
    });
}

bool TfrmMain::FormKeyDown(QObject *receiver, const QKeyEvent *key)
{
    auto *widget = qobject_cast<QWidget *>(receiver);
    if (!widget || widget->window() != this || m_destroying)
        return false;
    auto act = [this](const char *name) { return m_actions.value(QLatin1String(name)); };
    // The keys of a file manager act on the pane list that has them.
    TCustomFileListView *pane = nullptr;
    if (receiver == lvLocal || receiver == lvLocal->IconView())
        pane = lvLocal;
    else if (receiver == lvRemote || receiver == lvRemote->IconView())
        pane = lvRemote;
    const bool alt = key->modifiers() & Qt::AltModifier;
    switch (key->key()) {
    case Qt::Key_Delete:
        // The list that has the focus gets the key first; the queue list deletes nothing.
        if (pane == lvLocal && act("acLocalDelete")->isEnabled())
            act("acLocalDelete")->trigger();
        else if (pane == lvRemote && act("acRemoteDelete")->isEnabled())
            act("acRemoteDelete")->trigger();
        else
            return false;
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!pane || !pane->currentIndex().isValid())
            return false;
        pane->ActivateRow(pane->currentIndex().row());
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Up:
        if (!pane || (key->key() == Qt::Key_Up && !alt))
            return false;
        if (pane->ParentRow() >= 0)
            pane->ActivateRow(pane->ParentRow());
        return true;
    case Qt::Key_F2:
        if (!pane)
            return false;
        if (QAction *rename = act(pane == lvLocal ? "acLocalRename" : "acRemoteRename"); rename->isEnabled())
            rename->trigger();
        return true;
    case Qt::Key_F5:
        act("acRefresh")->trigger();
        return true;
    case Qt::Key_F6:
        mnManualTransfer->trigger();
        return true;
    case Qt::Key_F10: {
        // Keyboards without a menu key open a list's pop-up menu with Shift+F10, at the
        // current row as the menu key does.
        auto *list = qobject_cast<QAbstractItemView *>(receiver);
        if (!(key->modifiers() & Qt::ShiftModifier) || (list != lvLocal && list != lvRemote && list != lvQueue))
            return false;
        const QPoint at = list->visualRect(list->currentIndex()).center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list, &menu);
        return true;
    }
    case Qt::Key_F7:
    case Qt::Key_F8:
        if (m_session->LoggedIn())
            act(key->key() == Qt::Key_F7 ? "acSynchronize" : "acSendCommand")->trigger();
        return true;
    default:
        return false;
    }
}

// A file row opened by Enter or a double click goes the way of the pane's transfer command:
// a remote file comes down, a local one goes up. The row joins the selection if it was not in it.
void TfrmMain::FileActivated(TCustomFileListView *pane, int row)
{
    QAction *transfer = m_actions.value(pane == lvRemote ? QStringLiteral("acRemoteDownload")
                                                         : QStringLiteral("acLocalUpload"));
    const QModelIndex index = pane->model()->index(row, 0);
    if (!pane->selectionModel()->isRowSelected(row, {}))
        pane->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    UpdateActions();
    if (transfer->isEnabled())
        transfer->trigger();
}
