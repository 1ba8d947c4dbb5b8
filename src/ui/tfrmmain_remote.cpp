// The remote pane's commands: delete, rename, new folder, the raw command, refresh, sorting
// and the pane's pop-up menu.
#include "tfrmmain.h"

#include "inputbox.h"
#include "remotebrowser.h"
#include "remotepath.h"
#include "tftpmainthread.h"
#include "tfilelistview.h"
#include "ttransferpreparation.h"
#include "tvirtualfilelistview.h"

#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>

// Wires the remote pane's actions to their handlers, makes the four sort actions one exclusive
// group and logs failed deletes. Every name looked up here must already be in m_actions, since
// value() yields a null action for a missing name and the sort loop would then call setCheckable
// on it.
void TfrmMain::HookRemoteCommands()
{
    auto act = [this](const char *name) { return m_actions.value(QLatin1String(name)); };
    connect(act("acRemoteDelete"), &QAction::triggered, this, &TfrmMain::acRemoteDeleteExecute);
    connect(act("acRemoteRename"), &QAction::triggered, this, &TfrmMain::acRemoteRenameExecute);
    connect(act("acRemoteCreateDir"), &QAction::triggered, this, &TfrmMain::acRemoteCreateDirExecute);
    connect(act("acSendCommand"), &QAction::triggered, this, &TfrmMain::acSendCommandExecute);
    connect(act("acRemoteRefresh"), &QAction::triggered, this, &TfrmMain::RefreshRemote);

    auto *sorts = new QActionGroup(this);
    const char *const sortNames[] = {"acRemoteSortName", "acRemoteSortSize", "acRemoteSortDate", "acRemoteSortFlag"};
    // The index into sortNames is the column number handed to SetSortColumn, so reordering the
    // array changes which column each action sorts by.
    for (int kind = 0; kind < 4; ++kind) {
        QAction *sort = act(sortNames[kind]);
        sort->setCheckable(true);
        sorts->addAction(sort);
        // Choosing any sort action always resets the pane to ascending order.
        connect(sort, &QAction::triggered, this, [this, kind] {
            lvRemote->SetSortColumn(kind);
            lvRemote->SetDescending(false);
        });
    }
    // Only the check mark is set here; the pane's sort column itself is not changed by this call.
    act("acRemoteSortName")->setChecked(true);

    // The delete walk logs no replies of its own, so a file or folder it could not remove is
    // named here with the reason.
    connect(m_session, &TFtpMainThread::OnCommandDone, this,
            [this](TFtpMainThread *session, TFtpCommand command, int, int error) {
        // Only failed DELE and RMD replies are reported; the file in hand and the server's last
        // reply are decoded with the session's name codec.
        if ((command == fcDele || command == fcRmd) && error != 0)
            Log(lkError, QStringLiteral("无法删除 %1: %2")
                             .arg(session->Names().Decode(session->RemoteFileInHand()), session->Names().Decode(session->LastReply())));
    });
}

// Empty strings in the command list become separators, so the menu reads download, queue, edit,
// then rename, delete, new folder and attributes, then the sort sub-menu and refresh.
void TfrmMain::BuildRemotePopup()
{
    BuildPanePopup(lvRemote, "pmRemote",
                   {"acRemoteDownload", "acRemoteAddQueue", "acRemoteEdit", "", "acRemoteRename", "acRemoteDelete",
                    "acRemoteCreateDir", "acRemoteSetAttrib", ""},
                   QStringLiteral("排列顺序(&O)"),
                   {"acRemoteSortName", "acRemoteSortSize", "acRemoteSortDate", "acRemoteSortFlag"},
                   m_actions.value(QStringLiteral("acRemoteRefresh")));
}

// A pane's pop-up menu: its commands ("" a separator), the sort order's sub-menu, refresh last.
void TfrmMain::BuildPanePopup(TCustomFileListView *view, const char *name, std::initializer_list<const char *> commands,
                              const QString &orderCaption, std::initializer_list<const char *> sorts, QAction *refresh)
{
    // The menu is parented to the window, and it is the context object of the connection below, so
    // the connection ends when the menu is destroyed.
    auto *menu = new QMenu(this);
    menu->setObjectName(QLatin1String(name));
    for (const char *command : commands) {
        // Testing the first character separates an empty name, which means a separator, from a
        // real action name.
        if (*command)
            menu->addAction(m_actions.value(QLatin1String(command)));
        else
            menu->addSeparator();
    }
    QMenu *order = menu->addMenu(orderCaption);
    for (const char *sort : sorts)
        order->addAction(m_actions.value(QLatin1String(sort)));
    menu->addAction(refresh);
    // Without the custom policy customContextMenuRequested is never emitted; for a scroll area its
    // position is in viewport coordinates, hence the mapping through viewport().
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, menu,
            [view, menu](const QPoint &at) { menu->popup(view->viewport()->mapToGlobal(at)); });
}

// A name that already starts with '/' is taken as a full path and returned unchanged; any other
// name is appended to the pane's folder after WithSlash.
QByteArray TfrmMain::RemotePathOf(const QByteArray &name) const
{
    if (name.startsWith('/'))
        return name;
    const QByteArray &folder = lvRemote->RemotePath();
    return WithSlash(folder) + name;
}

void TfrmMain::acRemoteDeleteExecute()
{
    const QList<TScanItem> items = SelectedRemoteItems();
    // Nothing is asked or sent when no row is selected or the session is not logged in.
    if (items.isEmpty() || !m_session->LoggedIn())
        return;
    if (QMessageBox::question(this, windowTitle(), QStringLiteral("您确实要删除选定的%1文件或目录吗?").arg(QStringLiteral("远程")),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    QList<QByteArray> paths;
    // A trailing '/' marks a real folder for DeleteList; for example a folder row "docs" becomes
    // RemotePathOf("docs") followed by "/", while a link to a folder gets no slash.
    for (const TScanItem &item : items) {
        // A link is removed as a link: following it would empty the folder it points at.
        const bool folder = item.IsDir && !item.IsLink;
        paths << RemotePathOf(item.RemoteName()) + (folder ? "/" : "");
    }
    m_refreshPending = true;
    m_session->DeleteList(paths, true);
}

void TfrmMain::acRemoteRenameExecute()
{
    const QList<TScanItem> items = SelectedRemoteItems();
    // Renaming needs exactly one selected row.
    if (items.size() != 1 || !m_session->LoggedIn())
        return;
    const TScanItem &item = items.first();
    QString name = item.Name;
    // The dialog starts from the current name; cancelling, clearing it or leaving it unchanged
    // stops here. A new name beginning with '/' is passed through RemotePathOf as a full path, so
    // the item is moved there.
    if (!InputQuery(this, QStringLiteral("重命名文件或目录"), QStringLiteral("将“%1”重命名").arg(item.Name), name)
        || name.isEmpty() || name == item.Name)
        return;
    m_browser->ReloadNext();
    // The preset shows the name losslessly, so the part of it left alone keeps its bytes.
    m_session->Rename(RemotePathOf(item.RemoteName()), RemotePathOf(m_session->Names().Encode(name)));
}

void TfrmMain::acRemoteCreateDirExecute()
{
    QString name;
    if (!m_session->LoggedIn() || !InputQuery(this, QStringLiteral("新建目录"), QStringLiteral("目录名:"), name)
        || name.isEmpty())
        return;
    // Backslashes become slashes, so "a\b" names a nested folder and a leading backslash gives a
    // full path.
    name.replace(u'\\', u'/');
    m_session->MakeDir(RemotePathOf(m_session->Names().Encode(name)), true);
}

void TfrmMain::acSendCommandExecute()
{
    QString text;
    // The typed text is encoded with the session's name codec and sent as is; an accepted but
    // empty entry is still passed on.
    if (m_session->LoggedIn() && InputQuery(this, QStringLiteral("输入 FTP 命令"), QStringLiteral("请输入要执行的命令:"), text))
        m_session->SendCommand(m_session->Names().Encode(text));
}
