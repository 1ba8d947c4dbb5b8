#pragma once
#include "tnamecodec.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>

class QProcess;
class QTemporaryDir;

// What opens a file for viewing or editing.
struct TEditorChoice {
    enum TKind { Internal, ExternalProgram, DesktopOpener } Kind = Internal;
    QString Program;  // the command of a program: its path, perhaps followed by arguments
};

// True when `command` names a program that can be run: an executable file, or a name found
// on the PATH (the command's first word when the whole is no file).
bool ProgramExists(const QString &command);

// The program for `file`: the last association of its extension whose program exists
// (`askUseDefault` is asked about each one that does not; false cancels the command), else
// the default editor when it names a program, else the internal editor for text and the
// desktop's own opener for anything else. Associations are "ext;ext" `separator` "program".
std::optional<TEditorChoice> ChooseEditor(const QString &file, const QStringList &associations, QChar separator,
                                          const QString &defaultEditor,
                                          const std::function<bool(const QString &program)> &askUseDefault);

// The private folder for working copies of remote files: made on first use, readable by
// its user only, removed with everything in it at the end unless a copy has to be kept.
// Each copy gets a sub-folder of its own, so a kept copy is never overwritten by the next.
class TEditFolder {
public:
    TEditFolder();
    ~TEditFolder();

    // A new working file for the remote `name`; empty when the name is no plain file name
    // (empty, ".", "..", or holding "/" or "\") or the folder cannot be made.
    QString NewWorkingFile(const QByteArray &name, const TNameCodec &names = {});
    // The working file and its sub-folder are not needed any more.
    void Discard(const QString &workingFile);
    // The working file must survive the program: the folder is left on disk.
    void Keep() { m_keep = true; }
    QString Path() const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    int m_next = 0;
    bool m_keep = false;
};

// One edit session at a time: a local file or the working copy of a remote file, shown by
// the internal editor or an external program, and the uploads of a changed working copy.
// The window supplies what needs the server or a window through the callbacks.
class TEditSession : public QObject {
    Q_OBJECT

public:
    enum TState { Closed, Downloading, Editing, Uploading };

    explicit TEditSession(QObject *parent = nullptr);
    ~TEditSession() override;

    TState State() const { return m_state; }
    bool IsOpen() const { return m_state != Closed; }
    bool Remote() const { return m_remote; }
    bool UploadsPending() const { return m_uploads > 0; }
    const QString &WorkingFile() const { return m_file; }
    const QByteArray &RemotePath() const { return m_remotePath; }
    TEditFolder &Folder() { return m_folder; }

    // Hooks of the window; an unset one is skipped.
    std::function<void(const QString &file, const QByteArray &remotePath)> OnDownload;
    std::function<void(const QString &file, const QByteArray &remotePath)> OnUpload;
    // The working copy is ready: the window opens its editor (it calls Opened or End).
    std::function<void(const QString &file, bool remote)> OnOpen;
    std::function<void(const QString &text)> OnError;
    // An external program has changed a remote working copy: true uploads it.
    std::function<bool()> AskUpload;
    std::function<void()> OnEnded;

    // Starting a session; false when one is open already or the remote name is unusable.
    bool BeginLocal(const QString &file);
    bool BeginRemote(const QByteArray &remotePath, const TNameCodec &names = {});
    void DownloadFinished(bool ok);

    // The editor is shown (by the internal editor, or by a program that was started).
    void Opened();
    // Starts `choice` (a program or the desktop opener) on the working file; false when it
    // could not be started, which ends the session.
    bool StartExternal(const TEditorChoice &choice);
    bool ExternalRunning() const;
    // Ends a running external program at the window's request; a remote copy it changed is
    // kept and its place reported, as it is not uploaded.
    void StopExternal();

    // The internal editor saved the working copy, or closed having saved since the last upload.
    void Saved();
    void EditorClosed(bool savedSinceUpload);
    void UploadFinished(bool ok);
    // Ends the session without anything more (nothing to show, or the user cancelled); the
    // working copy of a remote file goes unless `discardCopy` is false or its upload failed.
    void End(bool discardCopy = true);

private:
    void ExternalEnded();
    bool ExternalChanged() const;
    void Upload();
    void EndIfDone();

    TEditFolder m_folder;
    TState m_state = Closed;
    bool m_remote = false;
    bool m_editorOpen = false;
    bool m_uploadFailed = false;
    int m_uploads = 0;  // started and not finished
    QString m_file;
    QByteArray m_remotePath;
    TNameCodec m_names;  // of the server's names
    QProcess *m_process = nullptr;
    QDateTime m_startTime;
    qint64 m_startSize = -1;
};
