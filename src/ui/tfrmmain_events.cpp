// The browsing session's and the thread manager's events: log lines, sounds, the status
// bar and the sites' statistics.
#include "tfrmmain.h"

#include "dialogutil.h"
#include "tftpmainthread.h"
#include "tmessagelog.h"
#include "tmyfilestream.h"
#include "tsitemanager.h"
#include "tthreadmanager.h"
#include "ttransferpreparation.h"
#include "tvirtualfilelistview.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>

#include <utility>

// Wires the browsing session's signals and callbacks to the window. Command and response lines
// reach the log only while m_logSession is set, and the disconnect handler clears it; info and
// error lines are always logged.
void TfrmMain::HookSession()
{
    TFtpMainThread *s = m_session;
    connect(s, &TFtpMainThread::OnCommand, this, [this](TFtpMainThread *, const QString &text) {
        if (m_logSession)
            Log(lkCommand, text);
    });
    connect(s, &TFtpMainThread::OnResponse, this, [this](TFtpMainThread *, const QString &text, bool isError) {
        if (!m_logSession)
            return;
        // The error sound for a response plays only while the session's dialogue is being logged,
        // so a session that is not logged makes no sound for its error replies.
        if (isError)
            PlaySound(seError);
        Log(lkResponse, text, isError);
    });
    connect(s, &TFtpMainThread::OnInfo, this, [this](TFtpMainThread *, const QString &text) { Log(lkInfo, text); });
    connect(s, &TFtpMainThread::OnError, this, [this](TFtpMainThread *, const QString &text, int) {
        PlaySound(seError);
        Log(lkError, text);
        // The busy cursor is restored here as well as in OnReady, so a failed request does not
        // leave it showing.
        QApplication::restoreOverrideCursor();
        UpdateActions();
    });
    // After the browser's: a listing of the folder already shown leaves the rows as they are
    // (they refresh through a forced reload), but the status line still names the folder.
    connect(s, &TFtpMainThread::OnListing, this, [this] {
        pRemoteStatus->setText(lvRemote->GetPath());
        pRight->setEnabled(true);
    });
    connect(s, &TFtpMainThread::OnListReceived, this, [this](TFtpMainThread *) {
        m_stopButton->setEnabled(false);
        Log(lkInfo, QStringLiteral("目录列表已接收。"));
        UpdateActions();
    });
    // This is set as a callback rather than connected as a signal. It rewrites the remote status
    // line with the byte count it is given and leaves its bool argument untouched.
    s->OnListProgress = [this](TFtpMainThread *, bool &, qint64 bytes) {
        pRemoteStatus->setText(QStringLiteral("正在获取目录列表: %1 字节...").arg(bytes));
    };
    connect(s, &TFtpMainThread::OnConnecting, this, [this](TFtpMainThread *) {
        m_stopButton->setEnabled(true);
        UpdateActions();
    });
    connect(s, &TFtpMainThread::OnConnected, this, [this](TFtpMainThread *session) {
        setWindowTitle(QStringLiteral("Tarnel @ ") + session->Settings.Host);
        PlaySound(seConnected);
        // A connection that is no stored site has no name to show before its host.
        const QString &host = session->Settings.Host;
        pRemoteHeader->setText(m_workspace->SessionSite().Name.isEmpty() ? host
                                                            : QStringLiteral("%1 (%2)").arg(m_workspace->SessionSite().Name, host));
        // This runs after the title and header are set. It stores the password typed at the prompt
        // for this connection, but only if the user ticked the box to keep it.
        KeepPromptedPassword();
        UpdateActions();
    });
    connect(s, &TFtpMainThread::OnDisconnected, this, [this](TFtpMainThread *) {
        setWindowTitle(QStringLiteral("Tarnel"));
        PlaySound(seDisconnected);
        m_stopButton->setEnabled(false);
        // From here on, command and response lines stop reaching the log, and error responses make
        // no sound.
        m_logSession = false;
        cbRemotePath->clear();
        ClearRemoteList();
        pRemoteHeader->setText(QStringLiteral("远程"));
        pRight->setEnabled(false);
        // Setting the idle time to zero lets ShowActivity blank panel 1 unless queued transfers
        // are still active.
        m_sessionIdle = 0;
        ShowActivity();
        m_manager->CloseIdleConnections();
        // Edit transfers that were under way when the connection dropped are failed here, so the
        // edit session does not wait for them.
        EditSessionDisconnected();
        // The session is idle only once this notification has returned.
        QMetaObject::invokeMethod(this, &TfrmMain::UpdateActions, Qt::QueuedConnection);
    });
    connect(s, &TFtpMainThread::OnDirCreated, this, [this](TFtpMainThread *, const QByteArray &path) {
        Log(lkInfo, QStringLiteral("文件夹“%1”已被创建。").arg(m_session->Names().Decode(path)), false, false);
    });
    connect(s, &TFtpMainThread::OnReady, this, [this](TFtpMainThread *) {
        QApplication::restoreOverrideCursor();
        // A refresh asked for while the session was busy runs once the session is ready. The flag
        // is cleared first, so later OnReady signals do not repeat it.
        if (m_refreshPending) {
            m_refreshPending = false;
            RefreshRemote();
        }
        UpdateActions();
    });
    connect(s, &TFtpMainThread::OnIdleTime, this, [this](TFtpMainThread *, int seconds) {
        m_sessionIdle = seconds;
        ShowActivity();
        // While a close is pending, each idle tick tries closing again, and closeEvent decides
        // whether the window may go.
        if (m_closeRequested)
            close();
    });
    // The password is handed back through the reference argument. It is an empty string when the
    // dialog is cancelled.
    s->OnPasswordNeeded = [this](TFtpMainThread *session, const QString &, QString &password) {
        QInputDialog dialog(this);
        dialog.setWindowTitle(QStringLiteral("%1: 需要密码").arg(session->Settings.UserName));
        dialog.setLabelText(QStringLiteral("密码:"));
        dialog.setTextEchoMode(QLineEdit::Password);
        // A stored site may keep the password (in the keyring where there is one).
        QCheckBox *keep = nullptr;
        // The checkbox is offered only when the session's site id matches a stored site; a
        // connection with no stored site gets the plain prompt.
        if (m_sites.FindById(m_workspace->SessionSite().SiteId)) {
            dialog.adjustSize();  // makes the dialog's layout: label, box, buttons
            if (auto *layout = qobject_cast<QBoxLayout *>(dialog.layout())) {
                keep = Named(new QCheckBox(QStringLiteral("保存密码"), &dialog), "ckSavePassword");
                // The box is inserted before the layout's last item, which puts it between the
                // text box and the buttons.
                layout->insertWidget(layout->count() - 1, keep);
            }
        }
        const bool ok = dialog.exec() == QDialog::Accepted;
        password = ok ? dialog.textValue() : QString();
        // The password is held for keeping only when the dialog was accepted and the box was
        // ticked. Otherwise both the pending password and its site id are reset, the id to 0.
        m_keepPassword = ok && keep && keep->isChecked() ? password : QString();
        m_keepPasswordSite = m_keepPassword.isEmpty() ? 0 : m_workspace->SessionSite().SiteId;
    };
    connect(s, &TFtpMainThread::OnTreeSelect, this,
            [this](TFtpMainThread *, const QByteArray &path) { RemoteTreeSelected(path); });
}

void TfrmMain::KeepPromptedPassword()
{
    // Only a password the server accepted is kept.
    const qint32 siteId = std::exchange(m_keepPasswordSite, 0);
    const QString password = std::exchange(m_keepPassword, QString());
    TFtpSiteInfo *site = m_sites.FindById(siteId);
    if (!site || siteId != m_workspace->SessionSite().SiteId)
        return;
    site->Detail.Password = password;
    // Once a password is stored, the site no longer asks for one.
    site->Detail.AskPassword = false;
    try {
        // If saving fails, the error is only logged; the site in memory keeps the new password.
        m_sites.SaveSites();
    } catch (const EFCreateError &e) {
        Log(lkError, e.Message());
    }
}

void TfrmMain::HookManager()
{
    TThreadManager *m = m_manager;
    connect(m, &TThreadManager::OnMessage, this, [this](const QString &text) { Log(lkInfo, text); });
    connect(m, &TThreadManager::OnError, this, [this](const QString &text) {
        PlaySound(seTransferError);
        Log(lkError, text);
    });
    // Panel 2 shows the queue's item count, and the action states are refreshed through
    // ScheduleUpdateActions.
    connect(m, &TThreadManager::OnCountChange, this, [this](int count) {
        m_panels[2]->setText(QStringLiteral("%1 已排队.").arg(count));
        ScheduleUpdateActions();
    });
    // The status bar follows the transfers: their speed changes once a second.
    connect(m, &TThreadManager::ItemChanged, this, [this](TItemListKind list, int, TItemField field) {
        // Only speed or status changes of rows in the queue list refresh the activity panel;
        // changes in the other lists are ignored.
        if (list == TItemListKind::Queue && (field == TItemField::Speed || field == TItemField::Status))
            PostOnce(m_activityPosted, &TfrmMain::ShowActivity);
    });
    connect(m, &TThreadManager::RowRemoved, this, [this] { PostOnce(m_activityPosted, &TfrmMain::ShowActivity); });
    connect(m, &TThreadManager::OnQueueIdle, this, [this](int kindsRun) {
        ShowActivity();
        // The bits of kindsRun are tested one by one. Bit 4 marks the remote list stale. Bit 2
        // rescans the local pane, and bit 8 also marks the remote list stale, but only together
        // with bit 2.
        if (kindsRun & 4)
            MarkRemoteStale();
        if (kindsRun & 2) {
            RescanLocal();
            if (kindsRun & 8)
                MarkRemoteStale();
        }
    });
    connect(m, &TThreadManager::OnTransferDone, this, [this] { PlaySound(seTransferDone); });
    // The options are read through this window each time a connection is asked about, so a changed
    // proxy setting applies to connections opened later.
    m->OnGetProxy = [this](TConnection &c) { UseOptionsProxy(c, m_options); };
}

// Transfers that have not ended: those the window asks about before it closes.
int TfrmMain::ActiveTransfers(double *bytesPerSecond) const
{
    int count = 0;
    double speed = 0;
    for (const auto &item : m_manager->Queue()) {
        const qint32 s = item->State;
        // Only these four states count as not ended. Speeds of zero or below add nothing: speeds
        // of 3000, -1 and 1000 give a total of 4000 bytes per second.
        if (s == qsDownloading || s == qsUploading || s == qsWaiting || s == qsRetryWait) {
            ++count;
            speed += item->Speed > 0 ? item->Speed : 0;
        }
    }
    // The pointer may be null when only the count is wanted, as in closeEvent.
    if (bytesPerSecond)
        *bytesPerSecond = speed;
    return count;
}

// Panel 1: the transfers while the queue runs, else the session's idle time.
void TfrmMain::ShowActivity()
{
    // This guard covers calls that come during destruction or before the manager exists.
    if (m_destroying || !m_manager)
        return;
    double speed = 0;
    const int active = ActiveTransfers(&speed);
    // For example, two items moving at 5120 bytes per second show "正在传输 2 项, 5.00 KB/s".
    if (active > 0)
        m_panels[1]->setText(QStringLiteral("正在传输 %1 项, %2 KB/s").arg(active).arg(speed / 1024.0, 0, 'f', 2));
    else
        m_panels[1]->setText(m_sessionIdle > 0 ? QStringLiteral("已空闲 %1 秒。").arg(m_sessionIdle) : QString());
}

// Quitting while files are moving asks first; stopped transfers stay in the queue and go on
// from where they stopped when the queue is started again.
void TfrmMain::closeEvent(QCloseEvent *event)
{
    // The edit session is asked first. It may start its own close sequence and then keep the
    // window open until that sequence ends.
    if (!EditSessionAllowsClose()) {
        event->ignore();
        return;
    }
    if (ActiveTransfers() > 0) {
        const auto answer = QMessageBox::question(
            this, windowTitle(), QStringLiteral("正在传输文件。是否停止传输并退出?\n未完成的项目将保留在队列中，下次可以继续传输。"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
        // The items are paused before the window closes, so they stay in the queue, as the
        // question tells the user.
        m_manager->PauseItems(-1);
    }
    QMainWindow::closeEvent(event);
}
