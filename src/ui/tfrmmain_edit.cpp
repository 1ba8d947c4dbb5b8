// Viewing and editing local and remote files: the edit session, its editor or program, the
// uploads of a changed working copy, and the window waiting for the session when it closes.
#include "tfrmmain.h"

#include "helpers.h"
#include "teditsession.h"
#include "tfilelistview.h"
#include "tfrmeditor.h"
#include "tftpmainthread.h"
#include "tvirtualfilelistview.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QMessageBox>

void TfrmMain::HookEditing()
{
    m_edit = new TEditSession(this);
    m_edit->OnDownload = [this](const QString &file, const QByteArray &remotePath) {
        m_session->DownloadForEdit(remotePath, file);
    };
    m_edit->OnUpload = [this](const QString &file, const QByteArray &remotePath) {
        m_session->UploadEdited(file, remotePath);
    };
    m_edit->OnOpen = [this](const QString &file, bool remote) { OpenEditor(file, remote); };
    m_edit->OnError = [this](const QString &text) { Log(lkError, text); };
    m_edit->AskUpload = [this] {
        return QMessageBox::question(this, windowTitle(), QStringLiteral("您已更改了文件的内容!\n\n是否上传?"),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    m_edit->OnEnded = [this] {
        UpdateActions();
        // Posted: the session may end inside the editor's own close.
        if (m_closeRequested)
            QTimer::singleShot(0, this, &QWidget::close);
    };
    connect(m_session, &TFtpMainThread::OnEditDownloaded, this, [this](TFtpMainThread *session) {
        m_edit->DownloadFinished(!session->LastRequestFailed());
    });
    connect(m_session, &TFtpMainThread::OnEditUploaded, this, [this](TFtpMainThread *session) {
        const bool ok = !session->LastRequestFailed();
        m_edit->UploadFinished(ok);
        if (ok)
            MarkRemoteStale();
    });
    auto act = [this](const char *name) { return m_actions.value(QLatin1String(name)); };
    connect(act("acLocalEdit"), &QAction::triggered, this, &TfrmMain::acLocalEditExecute);
    connect(act("acRemoteEdit"), &QAction::triggered, this, &TfrmMain::acRemoteEditExecute);
}

bool TfrmMain::EditSessionOpen() const
{
    return m_edit && m_edit->IsOpen();
}

void TfrmMain::acLocalEditExecute()
{
    const QStringList names = SelectedLocalNames();
    if (names.size() != 1 || EditSessionOpen())
        return;
    m_edit->BeginLocal(IncludeTrailingChar(LocalFolder(), u'/') + names.first());
    UpdateActions();
}

void TfrmMain::acRemoteEditExecute()
{
    const QList<TScanItem> items = SelectedRemoteItems();
    if (items.size() != 1 || items.first().IsDir || !m_session->LoggedIn() || EditSessionOpen())
        return;
    m_edit->BeginRemote(RemotePathOf(items.first().RemoteName()), m_session->Names());
    UpdateActions();
}

// The copy is there: the program for it, or the editor window; a close of the main window
// asked for during the download wins over opening.
void TfrmMain::OpenEditor(const QString &file, bool remote)
{
    if (m_closeRequested) {
        m_edit->End();
        return;
    }
    const std::optional<TEditorChoice> choice = ChooseEditor(
        file, m_customExt.Entries, m_customExt.Separator.isNull() ? QChar(u'=') : m_customExt.Separator,
        m_options.DefaultEditor, [this](const QString &program) {
            return QMessageBox::critical(this, windowTitle(),
                                         QStringLiteral("无法打开查看/编辑程序 (%1)\n您想使用默认的编辑器吗?").arg(program),
                                         QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
        });
    if (!choice) {
        m_edit->End();
        return;
    }
    if (choice->Kind != TEditorChoice::Internal) {
        if (!m_edit->StartExternal(*choice))
            QMessageBox::critical(this, windowTitle(), QStringLiteral("无法执行应用程序"));
        return;
    }
    if (!m_editor) {
        m_editor = new TfrmEditor(*m_store);
        connect(m_editor, &TfrmEditor::OnSave, this, [this](TfrmEditor *editor) {
            if (!editor->LocalMode()) {
                m_edit->Saved();
                editor->ClearSavedSinceUpload();
            }
        });
        connect(m_editor, &TfrmEditor::OnEditorClosed, this, [this](TfrmEditor *editor) {
            m_edit->EditorClosed(!editor->LocalMode() && editor->SavedSinceUpload());
        });
    }
    m_editor->SetLocalMode(!remote);
    m_editor->FileName = file;
    if (m_editor->OpenFile())
        m_edit->Opened();
    else
        m_edit->End();
}

void TfrmMain::EditSessionDisconnected()
{
    // A transfer the connection took with it never reports: it failed.
    if (m_edit->State() == TEditSession::Downloading)
        m_edit->DownloadFinished(false);
    else if (m_edit->State() != TEditSession::Closed)
        while (m_edit->State() != TEditSession::Closed && m_edit->UploadsPending())
            m_edit->UploadFinished(false);
}

// The window waits for an open edit session: the editor is asked to close (it may ask to
// save), a running program only after the user agrees, and an upload under way is finished.
// False while the session keeps the window open; it closes the window itself once done.
bool TfrmMain::EditSessionAllowsClose()
{
    if (!EditSessionOpen())
        return true;
    if (m_edit->ExternalRunning()) {
        if (QMessageBox::question(this, windowTitle(), QStringLiteral("您正在使用外部程序编辑文件。\n\n您还是要退出吗?"),
                                  QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return false;
        m_closeRequested = true;
        m_edit->StopExternal();
        return false;
    }
    m_closeRequested = true;
    if (m_editor && m_editor->isVisible()) {
        m_editor->RequestClose();
        // Cancelled in the editor: the main window stays too.
        if (m_editor->isVisible())
            m_closeRequested = false;
    }
    return false;
}
