// The manual transfer window: preset from the panes and the session, its item queued.
#include "tfrmmain.h"

#include "tfrmmanualtransfer.h"
#include "tftpmainthread.h"
#include "remotepath.h"
#include "tthreadmanager.h"
#include "ttransferpreparation.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QAction>

namespace {

// Any text that is not a whole number from 1 to 65535 gives 21: "2121" gives 2121, while "" or
// "70000" gives 21.
int PortNumber(const QString &text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? port : 21;
}

// The local file a download typed by hand goes to: into a folder that exists or is typed with
// a trailing "/" under the remote name, else the typed file; a bare name lies in `defaultDir`.
// False when the remote name cannot be a local file name.
bool ManualDownloadTarget(const QString &local, const TFtpInfo &info, const QString &defaultDir, QString &target)
{
    QString folder, name;
    // Three cases: "/tmp/" or an existing folder keeps the remote name; "/tmp/a.txt" splits into
    // "/tmp" and "a.txt"; a bare "a.txt" goes into defaultDir.
    if (local.endsWith(u'/') || QFileInfo(local).isDir()) {
        folder = local;
    } else if (local.contains(u'/')) {
        const QFileInfo info(local);
        folder = info.path();
        name = info.fileName();
    } else {
        folder = defaultDir;
        name = local;
    }
    if (name.isEmpty()) {
        const QByteArray &remote = info.RemoteFile;
        // The text after the last slash, or all of it when there is none: "/pub/x.zip" gives
        // "x.zip".
        const QByteArray remoteName = remote.mid(remote.lastIndexOf('/') + 1);
        if (!SafeName(remoteName))
            return false;
        name = info.Names().LocalName(remoteName);
    }
    // Exactly one slash between folder and name: "/tmp/" stays as it is, "/tmp" gains one.
    target = (folder.endsWith(u'/') ? folder : folder + u'/') + name;
    return true;
}

}  // namespace

void TfrmMain::HookManualTransfer()
{
    connect(mnManualTransfer, &QAction::triggered, this, &TfrmMain::mnManualTransferClick);
}

// The dialog is preset from the session only while logged in; OK queues the item to run later, Yes
// starts it at once, and any other result queues nothing.
void TfrmMain::mnManualTransferClick()
{
    TfrmManualTransfer dialog(m_options.UserEmail, this);
    dialog.DefaultLocalDir = LocalFolder();
    if (m_session->LoggedIn()) {
        const TSessionSettings &s = m_session->Settings;
        dialog.Host = s.Host;
        dialog.Port = PortNumber(s.Port);
        dialog.UserName = s.UserName;
        dialog.Password = s.Password;
        dialog.Passive = s.Passive;
        dialog.SetConnected(true);
        dialog.SiteTag = m_workspace->SessionSite();
        dialog.DefaultRemoteDir = m_session->Names().Decode(TransferOrigin().RemoteFolder);
    }
    const int result = dialog.exec();
    if (result != TfrmManualTransfer::mrOk && result != TfrmManualTransfer::mrYes)
        return;
    QueueManualTransfer(dialog, result == TfrmManualTransfer::mrYes);
}

void TfrmMain::QueueManualTransfer(const TfrmManualTransfer &w, bool start)
{
    TFtpInfo info;
    // Over the current connection the item reaches the server as the session does.
    if (!w.UsesTypedServer())
        static_cast<TConnection &>(info) = m_session->Settings;
    else
        UseOptionsProxy(info, m_options);
    // The dialog's server fields always override what was copied, even over the current
    // connection.
    info.Host = w.Host;
    info.Port = QString::number(w.Port);
    info.UserName = w.UserName;
    info.Password = w.Password;
    info.Passive = w.Passive;
    // Bypassing the proxy, or having none, clears every proxy field, and NoProxy then mirrors the
    // proxy type.
    if (w.BypassProxy || info.ProxyType == psNone) {
        info.ProxyType = psNone;
        info.ProxyHost.clear();
        info.ProxyPort.clear();
        info.ProxyUser.clear();
        info.ProxyPassword.clear();
    }
    info.NoProxy = info.ProxyType == psNone;
    info.ReplaceMode = quint8(m_options.ReplaceMode);
    info.RemoteFile = info.Names().Encode(w.RemotePath);

    if (w.Direction == TfrmManualTransfer::tdDownload) {
        // A remote name that cannot be a local file name is logged and nothing is queued.
        if (!ManualDownloadTarget(w.LocalPath, info, LocalFolder(), info.LocalFile)) {
            Log(lkError, QStringLiteral("“%1”不能用作本地文件名，未下载。").arg(w.RemotePath));
            return;
        }
        info.Binary = m_manager->ChooseBinary(w.RemotePath);
        if (start)
            m_manager->QueueDownload(w.SiteTag, info);
        else
            m_manager->QueueDownloadLater(w.SiteTag, info);
        return;
    }
    // For an upload the size comes from the local file as it is now; a remote path ending in a
    // slash is a folder, so "/pub/" with "a.txt" becomes "/pub/a.txt".
    const QFileInfo local(w.LocalPath);
    info.IsUpload = true;
    info.LocalFile = w.LocalPath;
    info.LocalSize = local.size();
    if (info.RemoteFile.endsWith('/'))
        info.RemoteFile += info.Names().RemoteName(local.fileName());
    info.Binary = m_manager->ChooseBinary(w.LocalPath);
    if (start)
        m_manager->QueueUpload(w.SiteTag, info);
    else
        m_manager->QueueUploadLater(w.SiteTag, info);
}
