// Folders, listings, remote file operations and the folder tree.
#include "tftpmainthread.h"

#include "listing.h"
#include "remotepath.h"
#include "tsessionengine.h"

namespace {
// "/a/b/" and "/a/b" are in "/a/"; "/" is in nothing.
QByteArray ParentDir(QByteArray path)
{
    if (path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray() : path.left(slash + 1);
}

// A name with "/" would point at another folder than the one that was listed.
bool UsableName(const QByteArray &name)
{
    return !name.isEmpty() && !name.contains('/') && name != "." && name != "..";
}
}  // namespace

void TFtpMainThread::StartTransfer(TFtpCommand command)
{
    TSessionEngine &e = *m_engine;
    switch (command) {
    case fcGet: e.RequestGet(); break;
    case fcRestGet:
        if (m_resumeSupport == 1)
            e.RequestRestGet();
        else
            e.RequestGet();
        break;
    case fcDir:
        // Every LIST parses into a stream of its own, so a failed attempt leaves nothing behind.
        if (e.LocalStream == m_listing.get())
            NewListingStream(true);
        e.ListWithMlsd = ListFormat() == TListingFormat::Mlsd;
        e.RequestDir();
        break;
    case fcLs: e.RequestLs(); break;
    case fcPut: e.RequestPut(); break;
    case fcAppend: e.RequestAppend(); break;
    default: break;
    }
}

// ---- Folders and listings ----

void TFtpMainThread::ListCurrentFolder(bool post)
{
    m_continuation = nullptr;
    if (m_lastError != 0)
        return;
    NewListingStream(true);
    m_engine->TransferType = 'A';
    m_engine->RemoteDir = m_currentDir;
    m_engine->RemoteFile.clear();
    Queue({fcTypeSet, fcCwd, fcDir}, post);
}

void TFtpMainThread::ChangeDir(const QByteArray &path, bool log)
{
    Defer([this, path, log] {
        m_logReplies = log;
        m_initialConnect = false;
        m_currentDir = WithSlash(path);
        ListCurrentFolder(true);
    });
}

void TFtpMainThread::SetCurrentDir(const QByteArray &path)
{
    Defer([this, path] {
        m_currentDir = path;
        if (!m_treeAttached)
            return;
        const QModelIndex node = m_tree.FindNode(path);
        if (node.isValid())
            SelectNode(node);
    });
}

void TFtpMainThread::CwdFinished()
{
    if (m_lastCode == 250) {
        m_currentDir = m_engine->RemoteDir;
        QueueFront(fcPwd);
    } else if (m_initialConnect) {
        m_lastError = 0;
        m_currentDir = WithSlash(m_homeDir);
        m_engine->RemoteDir = m_currentDir;
    }
    // Only the log-in's own CWD falls back to the home folder; a later failed CWD (a folder
    // scanned for a delete, say) must never list the home folder in its place.
    m_initialConnect = false;
}

void TFtpMainThread::PwdFinished()
{
    if (m_lastCode != 257)
        return;
    const QByteArray path = m_engine->ReplyPath();
    if (m_homeDir.isEmpty())
        m_homeDir = path;
    else
        m_currentDir = WithSlash(path);
    QByteArray &initial = Settings.InitialDir;
    if (!initial.isEmpty()) {
        if (!initial.startsWith('/'))
            initial = WithSlash(m_homeDir) + initial;
        m_engine->RemoteDir = initial;
    } else {
        m_engine->RemoteDir = m_homeDir;
    }
}

void TFtpMainThread::DirFinished()
{
    if (m_lastCode == 226 && m_lastError == 0) {
        // A folder read for a delete is about to go: it is neither shown nor put in the tree.
        if (m_continuation == &TFtpMainThread::ScanListed || m_continuation == &TFtpMainThread::ParentListed)
            return;
        m_parsedListing = m_listing->Finish();
        if (m_logReplies) {
            for (const QByteArray &line : m_parsedListing->Unreadable) {
                if (!IsListingFrameLine(line))
                    Info(QStringLiteral("无法解析的列表行: ") + m_names.Decode(line));
            }
            emit OnListing(this, m_currentDir, m_parsedListing);
            emit OnListReceived(this);
        }
        TreeUpdate();
        return;
    }
    TSessionEngine &e = *m_engine;
    if (m_lastCode == 500 && e.CurrentStep() == spPort && !m_triedPassive && !m_triedActive) {
        // The server refused PORT or PASV: try the other mode, once per connection.
        if (e.Passive)
            m_triedActive = true;
        else
            m_triedPassive = true;
        e.Passive = !e.Passive;
        m_lastError = 0;
        ClearQueue();
        Queue({fcDir}, false);
        return;
    }
    if (!m_closedByUser)
        Error(QStringLiteral("接收目录列表错误。"), m_lastError);
}

// ---- Creating, renaming, permissions ----

void TFtpMainThread::MakeDir(const QByteArray &name, bool log)
{
    Defer([this, name, log] {
        m_continuation = nullptr;
        if (m_lastError != 0)
            return;
        m_logReplies = log;
        QByteArray n = name;
        n.replace('\\', '/');
        // A path is taken as given: a folder above it may hold "\" in its name.
        m_targetPath = name.startsWith('/') ? name : DirWithSlash() + n;
        m_engine->RemoteFile = m_targetPath;
        Queue({fcMkd});
    });
}

void TFtpMainThread::MkdFinished()
{
    if (FatalReplyCheck())
        return;
    if (m_lastCode != 257 && (m_lastCode == 550 || m_commandLines.toLower().contains("denied"))) {
        Error(QStringLiteral("没有创建目录 %1 在 %2 上的权限").arg(m_names.Decode(m_targetPath), Settings.Host),
              m_lastError);
        return;
    }
    if (m_lastError != 0) {
        // Any other refusal is a failure too, not a created folder.
        Error(m_names.Decode(m_lastReply), m_lastError);
        return;
    }
    m_lastCreatedDir = m_engine->ReplyPath();
    emit OnDirCreated(this, m_targetPath);
}

void TFtpMainThread::Rename(const QByteArray &oldName, const QByteArray &newName)
{
    Defer([this, oldName, newName] {
        m_engine->RemoteFile = oldName;
        m_engine->NewName = newName;
        Queue({fcRename});
    });
}

void TFtpMainThread::RenameFinished()
{
    if (FatalReplyCheck())
        return;
    if (m_lastCode == 250)
        ListCurrentFolder(false);
}

void TFtpMainThread::SetAttributes(const QList<QByteArray> &names, const QByteArray &mode, bool log)
{
    Defer([this, names, mode, log] {
        m_chmodOk = false;
        m_logReplies = log;
        m_chmodText = mode;
        m_chmodList += names;
        PostStep(&TFtpMainThread::ChmodStep);
    });
}

void TFtpMainThread::ChmodStep()
{
    m_logReplies = true;
    m_continuation = &TFtpMainThread::ChmodStep;
    if (m_chmodList.isEmpty()) {
        m_continuation = nullptr;
        if (m_chmodOk)
            emit OnReady(this);
        return;
    }
    m_engine->ChmodMode = m_chmodText;
    const QByteArray name = m_chmodList.takeFirst();
    m_engine->RemoteFile = name.startsWith('/') ? name : DirWithSlash() + name;
    Queue({fcChMod});
}

void TFtpMainThread::ChmodFinished()
{
    if (FatalReplyCheck())
        return;
    if (m_lastCode == 200)
        m_chmodOk = true;
}

void TFtpMainThread::SendCommand(const QByteArray &text)
{
    Defer([this, text] {
        m_manualText = text;
        m_manualSecret = false;
        m_logReplies = true;
        m_continuation = nullptr;
        Queue({fcManualCmd});
    });
}

// ---- Recursive delete ----

// The walk must tell links from folders, and the MLSD of some servers shows a link to a
// folder as that folder: it lists by LIST, and a chosen folder that came from an MLSD
// listing is first looked up in its parent's LIST.
void TFtpMainThread::DeleteList(const QList<QByteArray> &paths, bool log)
{
    Defer([this, paths, log] {
        m_logReplies = log;
        const bool fromMlsd = m_engine->Features().Mlsd;
        m_walkByList = true;
        if (!m_deleteWalk)
            m_deleteWalk.emplace(TRemoteWalk::TNames::Remote);
        for (const QByteArray &path : paths) {
            if (!path.endsWith('/')) {
                m_deleteFiles.append(path);
                continue;
            }
            m_chosenFolders.append(path);
            const QByteArray parent = ParentDir(path);
            if (fromMlsd && !parent.isEmpty() && !m_parentChecks.contains(parent))
                m_parentChecks.append(parent);
        }
        CheckNextParent();
    });
}

void TFtpMainThread::CheckNextParent()
{
    if (m_parentChecks.isEmpty()) {
        for (const QByteArray &folder : std::as_const(m_chosenFolders)) {
            m_removeList.append(folder);
            m_deleteWalk->Start(folder);
        }
        m_chosenFolders.clear();
        ScanOrDelete();
        return;
    }
    ListForWalk(m_parentChecks.takeFirst(), &TFtpMainThread::ParentListed);
}

// A chosen "folder" that its parent lists as a link goes as a link.
void TFtpMainThread::ParentListed()
{
    m_continuation = nullptr;
    const QByteArray dir = WithSlash(m_scanDir);
    for (const TFtpDirInfo &info : m_listing->Finish()->Entries) {
        const QByteArray folder = dir + info.Name + '/';
        if (info.IsLink && UsableName(info.Name) && m_chosenFolders.removeOne(folder))
            m_deleteFiles.append(dir + info.Name);
    }
    CheckNextParent();
}

void TFtpMainThread::RemoveFolders(const QList<QByteArray> &paths, bool log)
{
    Defer([this, paths, log] {
        m_logReplies = log;
        for (auto it = paths.rbegin(); it != paths.rend(); ++it)
            m_removeList.append(*it);
        PostStep(&TFtpMainThread::DeleteStep);
    });
}

// The next folder to scan for a delete; once every folder was scanned, the deletes.
void TFtpMainThread::ScanOrDelete()
{
    if (m_deleteWalk && m_deleteWalk->HasNext()) {
        m_scanFolder = m_deleteWalk->Next();
        ListForWalk(m_scanFolder.Path.size() > 1 ? m_scanFolder.Path.chopped(1) : m_scanFolder.Path,
                    &TFtpMainThread::ScanListed);
    } else {
        PostStep(&TFtpMainThread::DeleteStep);
    }
}

// Lists `dir` for the delete walk; `listed` takes the listing.
void TFtpMainThread::ListForWalk(const QByteArray &dir, Routine listed)
{
    m_scanDir = dir;
    m_engine->RemoteDir = dir;
    m_engine->RemoteFile.clear();
    m_walkListed = listed;
    PostStep(&TFtpMainThread::WalkListing);
}

void TFtpMainThread::WalkListing()
{
    NewListingStream(true);
    Queue({fcCwd, fcDir}, false);
    m_continuation = m_walkListed;
    PostRun();
}

// Entries are placed under the folder that was asked for, not under whatever the server
// last reported as current. A link to a folder is removed as a link: following it would
// empty its target.
void TFtpMainThread::ScanListed()
{
    m_continuation = nullptr;
    const std::shared_ptr<const TListing> listing = m_listing->Finish();
    for (const TFtpDirInfo &info : listing->Entries) {
        const TRemoteWalk::TKind kind = m_deleteWalk->Sort(m_scanFolder, {info.Name, info.IsDir, info.IsLink, info.Unique});
        const QByteArray path = TRemoteWalk::PathOf(m_scanFolder, info.Name, kind);
        switch (kind) {
        case TRemoteWalk::rwFile: case TRemoteWalk::rwLink: m_deleteFiles.append(path); break;
        case TRemoteWalk::rwFolder: m_removeList.append(path); break;
        case TRemoteWalk::rwTooDeep:
            Error(QStringLiteral("目录层次超过 %1 层, 未删除: %2").arg(m_deleteWalk->MaxDepth()).arg(m_names.Decode(path)), 0);
            break;
        default: break;
        }
    }
    ScanOrDelete();
}

void TFtpMainThread::DeleteStep()
{
    m_logReplies = false;
    m_continuation = nullptr;
    if (!m_deleteFiles.isEmpty()) {
        m_engine->RemoteFile = m_deleteFiles.takeFirst();
        m_continuation = &TFtpMainThread::DeleteStep;
        Queue({fcDele});
    } else if (!m_removeList.isEmpty()) {
        QByteArray dir = m_removeList.takeLast();
        if (dir.size() > 1 && dir.endsWith('/'))
            dir.chop(1);
        m_engine->RemoteFile = dir;
        m_continuation = &TFtpMainThread::DeleteStep;
        Queue({fcRmd});
    } else {
        m_walkByList = false;
        m_deleteWalk.reset();
        emit OnReady(this);
    }
}

// ---- Files for the editor ----

void TFtpMainThread::DownloadForEdit(const QByteArray &remoteName, const QString &localFile)
{
    Defer([this, remoteName, localFile] {
        m_logReplies = true;
        m_continuation = nullptr;
        m_engine->LocalStream = nullptr;
        NewListingStream(false);
        m_engine->TransferType = 'I';
        m_engine->RemoteDir = m_currentDir;
        m_engine->RemoteFile = remoteName;
        m_engine->LocalFile = localFile;
        // The transfer chain sends no TYPE of its own, and the last listing left the server
        // in ASCII mode, which would rewrite the file's line ends.
        Queue({fcTypeSet, fcGet});
    });
}

void TFtpMainThread::UploadEdited(const QString &localFile, const QByteArray &remoteName)
{
    Defer([this, localFile, remoteName] {
        m_logReplies = true;
        m_continuation = nullptr;
        m_engine->LocalStream = nullptr;
        NewListingStream(false);
        m_engine->TransferType = 'I';
        m_engine->RemoteFile = remoteName;
        m_engine->LocalFile = localFile;
        Queue({fcTypeSet, fcPut});
    });
}

// ---- Folder tree ----

void TFtpMainThread::AttachTree(bool attached) { m_treeAttached = attached; }

void TFtpMainThread::TreeUpdate()
{
    if (!m_treeAttached)
        return;
    if (m_tree.IsEmpty()) {
        m_tree.AddRoot(Settings.Host);
        if (m_currentDir != "/") {
            QByteArray soFar = "/";
            for (const QByteArray &part : m_currentDir.split('/')) {
                if (part.isEmpty())
                    continue;
                const QModelIndex parent = m_tree.FindNode(soFar);
                const QByteArray path = WithSlash(soFar) + part;
                m_tree.AddChild(parent, part, path);
                soFar = path;
            }
        }
    }
    const QModelIndex node = m_tree.FindNode(m_currentDir);
    if (!node.isValid())
        return;
    const QByteArray dir = WithSlash(m_currentDir);
    QSet<QByteArray> listed;
    for (const TFtpDirInfo &info : m_parsedListing->Entries) {
        if (!UsableName(info.Name))
            continue;
        const QByteArray path = dir + info.Name;
        // Every name counts as present: a node reached through a link must not vanish.
        listed.insert(path);
        if (info.IsDir && !m_tree.FindNode(path).isValid())
            m_tree.AddChild(node, info.Name, path, info);
    }
    m_tree.KeepChildren(node, listed);
    m_tree.MarkListed(node);
    m_tree.RequestExpand(node);
    SelectNode(node);
}

void TFtpMainThread::TreeSelectionChanged(const QModelIndex &index) { SelectNode(index); }

void TFtpMainThread::SelectNode(const QModelIndex &index)
{
    if (index == m_tree.Selected())
        return;
    m_tree.SetSelected(index);
    emit m_tree.SelectRequested(index);
    TreeSelection(index);
}

void TFtpMainThread::TreeSelection(const QModelIndex &index)
{
    const TTreeInfo *info = m_tree.Info(index);
    if (!info)
        return;
    if (!info->Listed)
        ChangeDir(info->Path, true);
    else
        emit OnTreeSelect(this, WithSlash(info->Path));
}
