/*
 * Decides which editor opens a file and runs one edit session through the states Closed,
 * Downloading (remote copy only), Editing and Uploading (uploads still running after the editor
 * shut). The window drives it: BeginLocal or BeginRemote, then DownloadFinished, then Opened or
 * StartExternal, then Saved, EditorClosed or the external process ending. Each upload goes out
 * through OnUpload and comes back through UploadFinished. Remote copies live in a TEditFolder
 * whose temporary directory is removed with the session object unless a failed upload marked it to
 * be kept, and EndIfDone closes the session only when no editor is open and no upload is pending.
 */
#include "teditsession.h"

#include "helpers.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

namespace {
// The program and its arguments: a command that is a file as a whole is one program path
// (it may hold blanks); anything else is split as a shell would split it, without a shell.
QStringList CommandParts(const QString &command)
{
    // For example an existing "/opt/My Editor/edit" stays one part, while "gedit --new-window"
    // becomes "gedit" and "--new-window".
    if (QFileInfo(command).isFile())
        return {command};
    return QProcess::splitCommand(command);
}

bool LooksLikeText(const QString &file)
{
    const QFileInfo info(file);
    // An empty file counts as text, so a new empty file goes to the internal editor rather than
    // the desktop opener.
    if (info.size() == 0)
        return true;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    return type.inherits(QStringLiteral("text/plain"));
}
}  // namespace

bool ProgramExists(const QString &command)
{
    const QStringList parts = CommandParts(command);
    if (parts.isEmpty())
        return false;
    const QFileInfo program(parts.first());
    // A command with a slash must be an executable file itself; a bare name is looked up on the
    // PATH.
    if (program.isAbsolute() || parts.first().contains(u'/'))
        return program.isFile() && program.isExecutable();
    return !QStandardPaths::findExecutable(parts.first()).isEmpty();
}

std::optional<TEditorChoice> ChooseEditor(const QString &file, const QStringList &associations, QChar separator,
                                          const QString &defaultEditor,
                                          const std::function<bool(const QString &)> &askUseDefault)
{
    const QString ext = QFileInfo(file).suffix();
    std::optional<QString> chosen;
    if (!ext.isEmpty()) {
        // Every matching entry is checked, and a later existing program replaces an earlier one:
        // with "txt;log=a" and "txt=b" (separator '='), both existing, a .txt file gets "b". A
        // missing program asks, and a false answer cancels even when an earlier program was found.
        for (const QString &entry : associations) {
            const qsizetype split = entry.indexOf(separator);
            // split <= 0 skips entries without a separator and entries whose extension list is
            // empty.
            if (split <= 0 || !ExtInList(ext, entry.left(split), u';'))
                continue;
            const QString program = entry.mid(split + 1);
            if (ProgramExists(program))
                chosen = program;
            else if (askUseDefault && !askUseDefault(program))
                return std::nullopt;
        }
    }
    if (chosen)
        return TEditorChoice{TEditorChoice::ExternalProgram, *chosen};
    // A blank default editor, or one starting with '*', is not run, and the choice falls to the
    // internal editor or the desktop opener.
    if (!defaultEditor.trimmed().isEmpty() && !defaultEditor.startsWith(u'*'))
        return TEditorChoice{TEditorChoice::ExternalProgram, defaultEditor};
    return TEditorChoice{LooksLikeText(file) ? TEditorChoice::Internal : TEditorChoice::DesktopOpener, {}};
}

// ---- The private folder ----

TEditFolder::TEditFolder() = default;

TEditFolder::~TEditFolder()
{
    // Set just before the unique_ptr destroys the QTemporaryDir, so Keep() called at any time
    // during the folder's life takes effect.
    if (m_dir)
        m_dir->setAutoRemove(!m_keep);
}

QString TEditFolder::Path() const
{
    return m_dir ? m_dir->path() : QString();
}

QString TEditFolder::NewWorkingFile(const QByteArray &name, const TNameCodec &names)
{
    // These names would leave the working file's own sub-folder or give no file at all, so they
    // are refused.
    if (name.isEmpty() || name == "." || name == ".." || name.contains('/') || name.contains('\\')
        || name.contains('\0'))
        return {};
    if (!m_dir) {
        // In the shared temporary folder, made afresh with a random name and mode 0700, so no
        // other user can have placed anything there.
        m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/Tarnel-__editor__-XXXXXX"));
        if (!m_dir->isValid()) {
            m_dir.reset();
            return {};
        }
    }
    // Sub-folders are numbered 1, 2, 3 and so on, so the same remote name edited twice gets
    // ".../1/a.txt" and then ".../2/a.txt"; mkdir fails if the folder exists already.
    const QString folder = m_dir->filePath(QString::number(++m_next));
    if (!QDir().mkdir(folder))
        return {};
    return folder + u'/' + names.LocalName(name);
}

void TEditFolder::Discard(const QString &workingFile)
{
    const QString folder = QFileInfo(workingFile).path();
    // Only a direct sub-folder of the private folder is removed, so a file elsewhere never takes
    // its directory with it.
    if (m_dir && QFileInfo(folder).path() == m_dir->path())
        QDir(folder).removeRecursively();
}

// ---- The session ----

TEditSession::TEditSession(QObject *parent) : QObject(parent) {}

TEditSession::~TEditSession()
{
    // Disconnected so that the process, destroyed afterwards as a child, cannot call ExternalEnded
    // on a session that is being destroyed.
    if (m_process)
        m_process->disconnect(this);
}

bool TEditSession::BeginLocal(const QString &file)
{
    if (IsOpen())
        return false;
    m_remote = false;
    m_file = file;
    m_remotePath.clear();
    m_uploadFailed = false;
    m_state = Editing;
    if (OnOpen)
        OnOpen(m_file, false);
    return true;
}

bool TEditSession::BeginRemote(const QByteArray &remotePath, const TNameCodec &names)
{
    if (IsOpen())
        return false;
    // lastIndexOf gives -1 without a slash, so mid(0) takes the whole path; a trailing slash gives
    // an empty name, which NewWorkingFile refuses.
    const QByteArray name = remotePath.mid(remotePath.lastIndexOf('/') + 1);
    const QString file = m_folder.NewWorkingFile(name, names);
    if (file.isEmpty()) {
        if (OnError)
            OnError(QStringLiteral("无法编辑“%1”: 文件名不能用作本地文件名").arg(names.Decode(remotePath)));
        return false;
    }
    m_remote = true;
    m_file = file;
    m_remotePath = remotePath;
    m_names = names;
    m_uploadFailed = false;
    m_state = Downloading;
    if (OnDownload)
        OnDownload(m_file, m_remotePath);
    return true;
}

void TEditSession::DownloadFinished(bool ok)
{
    // A report that arrives in any other state, late or repeated, is ignored.
    if (m_state != Downloading)
        return;
    if (!ok) {
        // What arrived is no copy of the file: nothing is shown, nothing can be uploaded.
        End();
        return;
    }
    m_state = Editing;
    if (OnOpen)
        OnOpen(m_file, true);
}

void TEditSession::Opened()
{
    m_editorOpen = true;
}

bool TEditSession::StartExternal(const TEditorChoice &choice)
{
    if (choice.Kind == TEditorChoice::DesktopOpener) {
        // The opener hands the file on and returns: there is no program to wait for, so the
        // session ends here and a remote copy is only viewed.
        const bool started = QDesktopServices::openUrl(QUrl::fromLocalFile(m_file));
        // The copy is kept on disk because the opener returns before the program it launched has
        // read the file; it goes when the folder is removed.
        End(false);
        return started;
    }
    QStringList parts = CommandParts(choice.Program);
    if (parts.isEmpty()) {
        End();
        return false;
    }
    // The time and size from before the start let ExternalChanged tell whether the program wrote
    // the file; for example a size going from 120 to 135 counts as a change even when the time is
    // the same.
    const QFileInfo before(m_file);
    m_startTime = before.lastModified();
    m_startSize = before.size();
    m_process = new QProcess(this);
    m_process->setProgram(parts.takeFirst());
    // The working file is the last argument, so "gedit --new-window" runs as gedit --new-window
    // followed by the copy's path.
    m_process->setArguments(parts << m_file);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    m_process->start();
    if (!m_process->waitForStarted()) {
        delete m_process;
        m_process = nullptr;
        End();
        return false;
    }
    // The connection is made only after a successful start, so ExternalEnded always has a live
    // m_process to release.
    connect(m_process, &QProcess::finished, this, &TEditSession::ExternalEnded);
    m_editorOpen = true;
    return true;
}

bool TEditSession::ExternalRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

void TEditSession::StopExternal()
{
    if (!m_process)
        return;
    // Disconnected first, so the finished signal caused by terminate does not run ExternalEnded
    // and offer an upload.
    m_process->disconnect(this);
    m_process->terminate();
    // The program gets two seconds to end after terminate before it is killed.
    if (!m_process->waitForFinished(2000))
        m_process->kill();
    m_process->deleteLater();
    m_process = nullptr;
    m_editorOpen = false;
    if (m_remote && ExternalChanged()) {
        m_uploadFailed = true;
        m_folder.Keep();
        if (OnError)
            OnError(QStringLiteral("“%1”的修改未上传。修改后的文件保留在 %2")
                        .arg(m_names.Decode(m_remotePath), QDir::toNativeSeparators(m_file)));
    }
    EndIfDone();
}

bool TEditSession::ExternalChanged() const
{
    const QFileInfo after(m_file);
    return after.lastModified() != m_startTime || after.size() != m_startSize;
}

void TEditSession::ExternalEnded()
{
    // deleteLater rather than delete, since this runs inside the process's own finished signal.
    m_process->deleteLater();
    m_process = nullptr;
    m_editorOpen = false;
    // AskUpload is consulted only when the file changed; when it is unset, nothing is uploaded.
    if (m_remote && ExternalChanged() && AskUpload && AskUpload())
        Upload();
    EndIfDone();
}

void TEditSession::Saved()
{
    if (m_remote)
        Upload();
}

void TEditSession::EditorClosed(bool savedSinceUpload)
{
    m_editorOpen = false;
    // A local file has nothing to upload; closing only ends the session.
    if (m_remote && savedSinceUpload)
        Upload();
    EndIfDone();
}

void TEditSession::Upload()
{
    // The count goes up before OnUpload, so an UploadFinished that the window reports from inside
    // the call already finds it raised.
    ++m_uploads;
    if (OnUpload)
        OnUpload(m_file, m_remotePath);
}

void TEditSession::UploadFinished(bool ok)
{
    // An unmatched report is ignored, including one arriving after End reset the count to zero.
    if (m_uploads == 0)
        return;
    --m_uploads;
    // The flag follows the latest finished upload: a later success clears it, though Keep stays
    // set.
    m_uploadFailed = !ok;
    if (!ok) {
        m_folder.Keep();
        if (OnError)
            OnError(QStringLiteral("无法上传“%1”。修改后的文件保留在 %2")
                        .arg(m_names.Decode(m_remotePath), QDir::toNativeSeparators(m_file)));
    }
    EndIfDone();
}

void TEditSession::EndIfDone()
{
    // Only once the editor has closed does the session show Uploading; with the editor open it
    // stays Editing.
    if (m_editorOpen || m_uploads > 0) {
        if (!m_editorOpen)
            m_state = Uploading;
        return;
    }
    End();
}

void TEditSession::End(bool discardCopy)
{
    // Ending twice does nothing, so OnEnded fires once per session.
    if (m_state == Closed)
        return;
    // A copy whose upload failed stays where the message said it is.
    if (m_remote && discardCopy && !m_uploadFailed)
        m_folder.Discard(m_file);
    m_state = Closed;
    m_editorOpen = false;
    m_uploads = 0;
    if (OnEnded)
        OnEnded();
}
