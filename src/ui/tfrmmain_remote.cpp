// The remote pane's commands: delete, rename, new folder, the raw command, refresh, sorting
// and the pane's pop-up menu.
#include "tfrmmain.h"

#include "inputbox.h"
#include "tftpcli.h"
#include "tftpmainthread.h"
#include "ttransferpreparation.h"
#include "tvirtualfilelistview.h"

#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>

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
    for (int kind = 0; kind < 4; ++kind) {
        QAction *sort = act(sortNames[kind]);
        sort->setCheckable(true);
        sorts->addAction(sort);
        connect(sort, &QAction::triggered, this, [this, kind] {
            lvRemote->SetSortColumn(kind);
            lvRemote->SetDescending(false);
        });
    }
    act("acRemoteSortName")->setChecked(true);

    // The session's one command-done hook: folder uploads wait on MKD; the delete walk logs no
    // replies of its own, so a file or folder it could not remove is named here with the reason.
    m_session->OnCommandDone = [this](TFtpMainThread *session, TFtpCommand command, int, int error) {
        m_transfers->CommandDone(command, error);
        if ((command == fcDele || command == fcRmd) && error != 0)
            Log(lkError, QStringLiteral("无法删除 %1: %2")
                             .arg(QString::fromUtf8(session->Engine()->RemoteFile), QString::fromUtf8(session->LastReply())));
    };
}

void TfrmMain::BuildRemotePopup()
{
    auto act = [this](const char *name) { return m_actions.value(QLatin1String(name)); };
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pmRemote"));
    for (const char *name : {"acRemoteDownload", "acRemoteAddQueue", "acRemoteEdit"})
        menu->addAction(act(name));
    menu->addSeparator();
    for (const char *name : {"acRemoteRename", "acRemoteDelete", "acRemoteCreateDir", "acRemoteSetAttrib"})
        menu->addAction(act(name));
    menu->addSeparator();
    QMenu *order = menu->addMenu(QStringLiteral("排列顺序(&O)"));
    for (const char *name : {"acRemoteSortName", "acRemoteSortSize", "acRemoteSortDate", "acRemoteSortFlag"})
        order->addAction(act(name));
    menu->addAction(act("acRemoteRefresh"));
    lvRemote->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lvRemote, &QWidget::customContextMenuRequested, menu,
            [this, menu](const QPoint &at) { menu->popup(lvRemote->viewport()->mapToGlobal(at)); });
}

QByteArray TfrmMain::RemotePathOf(const QByteArray &name) const
{
    if (name.startsWith('/'))
        return name;
    const QByteArray &folder = lvRemote->RemotePath();
    return (folder.endsWith('/') ? folder : folder + '/') + name;
}

void TfrmMain::acRemoteDeleteExecute()
{
    const QList<TScanItem> items = SelectedRemoteItems();
    if (items.isEmpty() || !m_session->LoggedIn())
        return;
    if (QMessageBox::question(this, windowTitle(), QStringLiteral("您确实要删除选定的%1文件或目录吗?").arg(QStringLiteral("远程")),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    QList<QByteArray> paths;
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
    if (items.size() != 1 || !m_session->LoggedIn())
        return;
    const TScanItem &item = items.first();
    QString name = item.Name;
    if (!InputQuery(this, QStringLiteral("重命名文件或目录"), QStringLiteral("将“%1”重命名").arg(item.Name), name)
        || name.isEmpty() || name == item.Name)
        return;
    m_forcedReload = true;
    m_session->Rename(RemotePathOf(item.RemoteName()), RemotePathOf(name.toUtf8()));
}

void TfrmMain::acRemoteCreateDirExecute()
{
    QString name;
    if (!m_session->LoggedIn() || !InputQuery(this, QStringLiteral("新建目录"), QStringLiteral("目录名:"), name)
        || name.isEmpty())
        return;
    name.replace(u'\\', u'/');
    m_session->MakeDir(RemotePathOf(name.toUtf8()), true);
}

void TfrmMain::acSendCommandExecute()
{
    QString text;
    if (m_session->LoggedIn() && InputQuery(this, QStringLiteral("输入 FTP 命令"), QStringLiteral("请输入要执行的命令:"), text))
        m_session->SendCommand(text.toUtf8());
}
