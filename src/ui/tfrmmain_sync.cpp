// The synchronise command: compares the folders the two panes show in the synchronisation
// window and hands its proposal to the transfer preparation.
#include "tfrmmain.h"

#include "remotepath.h"
#include "tfilelistview.h"
#include "tthreaditem.h"
#include "tfrmsync.h"
#include "tftpmainthread.h"
#include "tthreadmanager.h"
#include "ttransferpreparation.h"
#include "tvirtualfilelistview.h"
#include "workspace.h"

#include <QtGui/QAction>

namespace {

// The files of `folder` that uploads left with the upload's own time, by their names there.
std::vector<TUploadedPair> UploadedPairs(const TThreadManager &manager, const TConnection &site, const QByteArray &folder)
{
    const QByteArray prefix = WithSlash(folder);
    std::vector<TUploadedPair> pairs;
    for (const TUploadedDates &d : manager.UploadedDates()) {
        const QByteArray name = d.RemoteFile.mid(prefix.size());
        if (d.Host == site.Host && d.Port == site.Port && d.UserName == site.UserName && d.RemoteFile.startsWith(prefix) &&
            !name.isEmpty() && !name.contains('/'))
            pairs.push_back({name, d.Size, d.LocalDate, d.RemoteDate});
    }
    return pairs;
}

QList<TScanItem> PaneRows(const TCustomFileListView *pane)
{
    QList<TScanItem> rows;
    rows.reserve(pane->RowCount());
    for (int i = 0; i < pane->RowCount(); ++i)
        rows << *pane->Item(i);
    return rows;
}

}  // namespace

void TfrmMain::HookSync()
{
    connect(m_actions.value(QStringLiteral("acSynchronize")), &QAction::triggered, this, &TfrmMain::acSynchronizeExecute);
}

void TfrmMain::acSynchronizeExecute()
{
    // A pane still listing may show rows of the folder it left: compare only finished lists.
    if (!m_session->LoggedIn() || lvLocal->ScanPending() || lvRemote->ScanPending() || lvRemote->RemotePath().isEmpty())
        return;
    TfrmSync dialog(this);
    dialog.SetLocal(LocalFolder(), PaneRows(lvLocal), m_session->Names());
    dialog.SetRemote(lvRemote->RemotePath(), PaneRows(lvRemote));
    dialog.SetUploadedPairs(UploadedPairs(*m_manager, m_session->Settings, lvRemote->RemotePath()));
    if (m_session->TellsDigests()) {
        TConnection connection = m_session->Settings;
        if (connection.Password.isEmpty())
            connection.Password = TThreadItem::PlaceholderPassword();
        dialog.EnableDigests(connection, m_workspace->Trust());
    }

    // The window hears of a disconnection while it is open.
    const QMetaObject::Connection ended =
        connect(m_session, &TFtpMainThread::OnDisconnected, &dialog, [&dialog] { dialog.SessionEnded(); });
    const int result = dialog.exec();
    disconnect(ended);
    if (result != QDialog::Accepted && result != TfrmSync::Queue)
        return;

    // Whatever the overwrite setting, a proposed transfer replaces its target whole: resuming
    // onto a different file would splice two files, skipping would leave the folders apart.
    // An upload keeps its date, or the next comparison would find the remote copy newer.
    const bool start = result == QDialog::Accepted;
    const TTransferOrigin origin{dialog.RemoteFolder(), dialog.LocalFolder(), m_workspace->SessionSite()};
    m_transfers->PrepareUpload(dialog.UploadList(), tfOverwrite | tfKeepDates | (start ? tfStartUploads : 0), origin);
    m_transfers->PrepareDownload(dialog.DownloadList(), tfOverwrite | (start ? tfStartDownloads : 0), origin);
}
