/*
 * Turns upload and download requests into entries on the thread manager's queues. Upload jobs wait
 * in a FIFO and run one at a time: their folders are made on the server one after another, and
 * each next step is posted once the session reports the folder made, refused as existing, or found
 * by a CWD probe. Then the files are queued and the next job starts. A generation counter voids
 * posted steps after the session ends. Downloads are queued in one posted call, and the folders of
 * a move download are remembered so MoveFolderDone can remove them once emptied.
 */
#include "ttransferpreparation.h"

#include "helpers.h"
#include "remotepath.h"
#include "settingsrecords.h"
#include "tftpmainthread.h"
#include "tthreadmanager.h"

#include <QtCore/QFile>

#include <algorithm>
#include <utility>

TTransferPreparation::TTransferPreparation(TFtpMainThread &session, TThreadManager &manager,
                                           const TOptions &options, QObject *parent)
    : QObject(parent), m_session(session), m_manager(manager), m_options(options)
{
}

void TTransferPreparation::Post(void (TTransferPreparation::*step)())
{
    // A step posted before the preparations were dropped must not act on later ones.
    const quint64 generation = m_generation;
    // The step runs from the event loop after the current handler returns, and only if
    // SessionEnded has not bumped the generation captured here.
    QMetaObject::invokeMethod(
        this, [this, step, generation] { if (generation == m_generation) (this->*step)(); }, Qt::QueuedConnection);
}

TFtpInfo TTransferPreparation::NewItem(int flags) const
{
    const TSessionSettings &s = m_session.Settings;
    TFtpInfo f;
    // Copies the connection part of the session settings into the new item.
    static_cast<TConnection &>(f) = s;
    // Workers go the session's way: straight to the server when it does, else through the
    // options' proxy.
    f.NoProxy = s.ProxyType == 0;
    f.ServerResumes = m_session.ResumeSupported();
    // tfOverwrite forces replace mode 1; otherwise the options' mode applies.
    f.ReplaceMode = quint8((flags & tfOverwrite) ? 1 : m_options.ReplaceMode);
    f.MoveSource = (flags & tfMove) != 0;
    f.SetRemoteDate = (flags & tfKeepDates) != 0;
    return f;
}

// ---- Uploads ----

void TTransferPreparation::PrepareUpload(const QStringList &items, int flags, const TTransferOrigin &origin)
{
    if (items.isEmpty())
        return;
    if (!m_session.LoggedIn()) {
        emit Error(QStringLiteral("未连接到服务器，无法上传。"));
        return;
    }
    TUploadJob job;
    job.Plan = PlanUpload(items);
    for (const QString &missing : job.Plan.Missing)
        emit Error(QStringLiteral("“%1”已不存在，未上传。").arg(missing));
    // When every item is missing nothing is queued and UploadDone is not emitted.
    if (job.Plan.Folders.isEmpty() && job.Plan.Files.empty())
        return;
    // An explicit remote folder in the origin wins over the session's current directory.
    job.RemoteBase = WithSlash(origin.RemoteFolder.isEmpty() ? m_session.CurrentDir() : origin.RemoteFolder);
    job.Flags = flags;
    job.Connection = NewItem(flags);
    job.Connection.IsUpload = true;
    job.Site = origin.Site;
    // Remote folder paths are fixed now, in plan order, so each parent is created before its
    // children.
    for (const QString &folder : job.Plan.Folders)
        job.Folders.push_back(job.RemoteBase + RelativeRemotePath(job.Plan, folder, job.Connection.Names()));
    m_uploads.push_back(std::move(job));
    // Only a job arriving at an empty queue starts itself; later jobs wait for EndUpload to post
    // the next start.
    if (m_uploads.size() == 1)
        Post(&TTransferPreparation::StartUpload);
}

void TTransferPreparation::StartUpload()
{
    if (m_uploads.empty())
        return;
    // A job without folders goes straight to queuing and skips the remote refresh.
    if (m_uploads.front().Folders.empty()) {
        QueueFiles();
        return;
    }
    emit Info(QStringLiteral("正在准备用于上传的目录..."));
    CreateNextFolder();
}

void TTransferPreparation::CreateNextFolder()
{
    if (m_uploads.empty())
        return;
    TUploadJob &job = m_uploads.front();
    if (job.Folders.empty()) {
        emit RefreshRemote();
        Post(&TTransferPreparation::QueueFiles);
        return;
    }
    // A session that dropped between steps cancels every pending job.
    if (!m_session.LoggedIn()) {
        SessionEnded();
        return;
    }
    // The path is remembered so DirCreated and CommandDone can tell this MKD's answer from others.
    m_creating = job.Folders.front();
    job.Folders.pop_front();
    m_session.MakeDir(m_creating, true);
}

void TTransferPreparation::DirCreated(const QByteArray &path)
{
    // A folder made outside an upload only refreshes the remote view; an unrelated folder made
    // during an upload is ignored.
    if (!m_creating.isEmpty() && path == m_creating) {
        m_creating.clear();
        Post(&TTransferPreparation::CreateNextFolder);
    } else if (m_uploads.empty()) {
        emit RefreshRemote();  // a folder the user made
    }
}

void TTransferPreparation::CommandDone(TFtpCommand command, int code, int error)
{
    // A pending probe means this manual command was the CWD. A 2xx reply shows the folder exists
    // and creation goes on; any other reply reports the original MKD refusal.
    if (command == fcManualCmd && !m_probing.isEmpty()) {
        const QByteArray folder = std::exchange(m_probing, QByteArray());
        if (error == 0 && code >= 200 && code < 300) {
            emit Info(QStringLiteral("文件夹“%1”已存在。").arg(m_session.Names().Decode(folder)));
            Post(&TTransferPreparation::CreateNextFolder);
        } else {
            FolderRefused(folder, m_refusal);
        }
        return;
    }
    // Only a failed MKD for the folder being created is handled here; successes arrive through
    // DirCreated.
    if (command != fcMkd || error == 0 || m_creating.isEmpty() || m_session.TargetPath() != m_creating)
        return;
    const QByteArray folder = std::exchange(m_creating, QByteArray());
    const QString reply = m_session.Names().Decode(m_session.LastReply()).trimmed();
    // Refusing an existing folder is what servers do; the files go into it all the same.
    if (reply.contains(QLatin1String("exist"), Qt::CaseInsensitive)) {
        emit Info(QStringLiteral("文件夹“%1”已存在。").arg(m_session.Names().Decode(folder)));
        Post(&TTransferPreparation::CreateNextFolder);
        return;
    }
    // Some servers (vsftpd) refuse an existing folder without saying so: one that can be
    // entered is there.
    m_probing = folder;
    m_refusal = reply;
    Post(&TTransferPreparation::ProbeFolder);  // after the session has cleared its queue of the refusal
}

void TTransferPreparation::ProbeFolder()
{
    // SessionEnded clears the probe, so a late post sends nothing.
    if (!m_probing.isEmpty())
        m_session.SendCommand("CWD " + m_probing);
}

void TTransferPreparation::FolderRefused(const QByteArray &folder, const QString &reply)
{
    if (m_uploads.empty())
        return;
    const TUploadJob &job = m_uploads.front();
    // The job is dropped with a count of its unqueued files, and EndUpload moves on to the next
    // job.
    emit Error(QStringLiteral("无法创建文件夹“%1”(%2)，上传已取消，%3 个文件未排队。")
                   .arg(m_session.Names().Decode(folder), reply)
                   .arg(job.Plan.Files.size()));
    m_uploads.pop_front();
    EndUpload();
}

void TTransferPreparation::QueueFiles()
{
    if (m_uploads.empty())
        return;
    const TUploadJob &job = m_uploads.front();
    for (const TUploadFile &file : job.Plan.Files) {
        TFtpInfo info = job.Connection;
        info.LocalFile = file.Path;
        info.LocalSize = file.Size;
        info.RemoteFile = job.RemoteBase + RelativeRemotePath(job.Plan, file.Path, job.Connection.Names());
        info.Binary = m_manager.ChooseBinary(file.Path);
        // tfStartUploads decides whether the file starts now or waits in the queue.
        if (job.Flags & tfStartUploads)
            m_manager.QueueUpload(job.Site, info);
        else
            m_manager.QueueUploadLater(job.Site, info);
    }
    // The finished job is removed before EndUpload so that the next job is at the front.
    m_uploads.pop_front();
    EndUpload();
}

void TTransferPreparation::EndUpload()
{
    emit UploadDone();
    if (!m_uploads.empty())
        Post(&TTransferPreparation::StartUpload);
}

void TTransferPreparation::SessionEnded()
{
    // Bumping the generation voids every step already posted.
    ++m_generation;
    m_creating.clear();
    m_probing.clear();
    if (m_uploads.empty())
        return;
    // Counts the files of all pending jobs, and UploadDone is emitted once for the lot.
    size_t files = 0;
    for (const TUploadJob &job : m_uploads)
        files += job.Plan.Files.size();
    m_uploads.clear();
    emit Error(QStringLiteral("连接已断开，上传已取消，%1 个文件未排队。").arg(files));
    emit UploadDone();
}

// ---- Downloads ----

void TTransferPreparation::PrepareDownload(const QList<QByteArray> &items, int flags, const TTransferOrigin &origin)
{
    if (items.isEmpty())
        return;
    if (!m_session.LoggedIn()) {
        emit Error(QStringLiteral("未连接到服务器，无法下载。"));
        return;
    }
    const TFtpInfo connection = NewItem(flags);
    // Items, origin and connection are captured by value. This call has no generation check, so it
    // still runs after a disconnect.
    QMetaObject::invokeMethod(
        this, [this, items, flags, origin, connection] { QueueDownloads(items, flags, origin, connection); },
        Qt::QueuedConnection);
}

void TTransferPreparation::QueueDownloads(const QList<QByteArray> &items, int flags, const TTransferOrigin &origin,
                                          const TFtpInfo &connection)
{
    const QByteArray remoteBase = WithSlash(origin.RemoteFolder);
    const QString localBase = IncludeTrailingChar(origin.LocalFolder, QLatin1Char('/'));
    for (const QByteArray &text : items) {
        TDownloadItem item;
        // Rows that do not parse are dropped without a message.
        if (!ParseDownloadItem(text, item))
            continue;
        TFtpInfo info = connection;
        info.RemoteFile = item.RemotePath;
        info.RemoteBase = remoteBase;
        info.RemoteSize = item.Size;
        info.RemoteDate = DosDateTimeToDays(item.Date);
        info.IsDir = item.IsDir();
        info.Binary = m_manager.ChooseBinary(m_session.Names().Decode(item.RemotePath));
        if (info.IsDir) {
            // A folder's local target is the local base itself.
            info.LocalFile = localBase;
            // Each move folder is recorded once, however often it is requested.
            if ((flags & tfMove) && !m_moveFolders.contains(item.RemotePath))
                m_moveFolders << item.RemotePath;
        } else if (!LocalDownloadPath(info, remoteBase, localBase)) {
            emit Error(QStringLiteral("“%1”不能用作本地文件名，未下载。").arg(m_session.Names().Decode(item.RemotePath)));
            continue;
        }
        if (flags & tfStartDownloads)
            m_manager.QueueDownload(origin.Site, info);
        else
            m_manager.QueueDownloadLater(origin.Site, info);
    }
}

// The local file of a remote one: below the local base at its place below the remote base.
// Server names never lead outside the local base.
bool TTransferPreparation::LocalDownloadPath(TFtpInfo &info, const QByteArray &remoteBase,
                                             const QString &localBase) const
{
    const QByteArray &remotePath = info.RemoteFile;
    const QByteArray relative = remotePath.startsWith(remoteBase) ? remotePath.mid(remoteBase.size())
                                                                  : remotePath.mid(remotePath.lastIndexOf('/') + 1);
    QString path = localBase;
    const QList<QByteArray> parts = relative.split('/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!SafeName(parts[i]))
            return false;
        if (i > 0)
            path += QLatin1Char('/');
        // Each component is checked and converted on its own: with base "/pub/", "/pub/a/b.txt"
        // becomes the local base plus "a/b.txt".
        path += info.Names().LocalName(parts[i]);
    }
    info.LocalFile = path;
    return true;
}

// Folders of a download move go once everything below them was moved: the selected folder
// and the folders inside it, deepest first, each only if the server finds it empty.
void TTransferPreparation::MoveFolderDone(const QByteArray &folder)
{
    // The finished folder belongs to the first recorded move folder whose path begins it; any
    // other folder is ignored.
    const auto root = std::find_if(m_moveFolders.begin(), m_moveFolders.end(),
                                   [&](const QByteArray &r) { return folder.startsWith(r); });
    if (root == m_moveFolders.end())
        return;
    m_emptiedFolders << folder;
    // Inner folders are only collected until the selected folder itself reports done.
    if (folder != *root)
        return;
    m_moveFolders.erase(root);
    QList<QByteArray> remove;
    // Gathers the collected folders below this root in the order they finished, and forgets them.
    for (auto it = m_emptiedFolders.begin(); it != m_emptiedFolders.end();) {
        if (it->startsWith(folder)) {
            remove << *it;
            it = m_emptiedFolders.erase(it);
        } else {
            ++it;
        }
    }
    // At this point the folders are no longer tracked, so after a disconnect they are only
    // reported.
    if (!m_session.LoggedIn()) {
        emit Error(QStringLiteral("未连接到服务器，已移动的文件夹“%1”未删除。").arg(m_session.Names().Decode(folder)));
        return;
    }
    emit RemoteChanging();
    m_session.RemoveFolders(remove, true);
}
