// Connecting: the connect dialog, the connect button's site menu, the site manager, the
// bookmarks menu and its windows.
#include "tfrmmain.h"

#include "ftpurl.h"
#include "helpers.h"
#include "tfilelistview.h"
#include "programfolders.h"
#include "tfrmbookmark.h"
#include "tfrmcertificate.h"
#include "tfrmconnectto.h"
#include "tfrmsitemanager.h"
#include "tftpmainthread.h"
#include "tsitemanager.h"
#include "tthreadmanager.h"
#include "tvirtualfilelistview.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QStyle>

namespace {
// Doubles each '&' so Qt menus show the name as typed instead of taking the next letter as a
// shortcut; for example "R&D" becomes "R&&D" and the menu shows "R&D".
QString MenuCaption(const QString &text)
{
    QString caption = text;
    return caption.replace(u'&', QStringLiteral("&&"));
}

// Local bookmarks carry no log-in; their log-in fields hold a random word instead.
QString RandomWord()
{
    // The length is 5 plus 0 to 2, so 5 to 7 letters.
    auto *random = QRandomGenerator::global();
    QString word;
    const int length = 5 + int(random->bounded(3));
    for (int i = 0; i < length; ++i)
        word.append(QChar(u'a' + random->bounded(25)));
    return word;
}
}  // namespace

// Connections that belong to no saved site take their proxy from the options.
void TfrmMain::FillGlobalProxy(TSessionSettings &c) const { UseOptionsProxy(c, m_options); }

void TfrmMain::FillSiteProxy(const TFtpSiteInfo &site, TSessionSettings &c) const
{
    UseSiteProxy(c, site, m_options);
}

// The options' user address is handed to the parser along with the URL. A failure is logged only
// to the message log, not to the log file. Passive mode is on only when the option is exactly 1.
bool TfrmMain::OpenUrl(const QString &url)
{
    TSessionSettings connection;
    if (!ParseFtpUrl(url, m_options.UserEmail, connection)) {
        Log(lkError, QStringLiteral("无法识别的地址: %1").arg(url), false, false);
        return false;
    }
    connection.Passive = m_options.PassiveMode == 1;
    PostConnect(connection);
    return true;
}

void TfrmMain::OpenUrlFromOtherInstance(const QString &url)
{
    // The window comes to the front first, so the disconnect question below appears over a visible
    // window.
    RestoreFromOtherInstance();
    // Posted: the question below must not run inside the socket's notification.
    QMetaObject::invokeMethod(this, [this, url] {
        if (EndCurrentConnection())
            OpenUrl(url);
    }, Qt::QueuedConnection);
}

// Returns true when the new connection may go ahead. Logged in: the user is asked, and Cancel
// returns false with the session untouched. Not logged in but busy: the session is stopped. Idle:
// true with nothing done.
bool TfrmMain::EndCurrentConnection()
{
    if (m_session->LoggedIn()) {
        const auto answer = QMessageBox::question(this, windowTitle(), QStringLiteral("您正处于服务器的连接状态。是否断开?"),
                                                  QMessageBox::Ok | QMessageBox::Cancel);
        if (answer != QMessageBox::Ok)
            return false;
        m_session->Disconnect();
    } else if (m_session->ConnState() != csIdle) {
        // A log-in under way would go on with the fields of the new connection.
        m_session->Stop();
    }
    return true;
}

void TfrmMain::acConnectToExecute()
{
    QAction *connectTo = m_actions.value(QStringLiteral("acConnectTo"));
    // Disabled while the dialog is open so the command cannot run a second time. Both early
    // returns call UpdateActions to enable it again.
    connectTo->setEnabled(false);
    TSessionSettings c;
    QString localDir;
    bool storable = false;
    {
        TfrmConnectTo dialog(m_sites, *m_store, m_options, this);
        if (dialog.exec() != QDialog::Accepted) {
            UpdateActions();
            return;
        }
        const TFtpSiteInfo &site = dialog.DialogSite();
        c.Host = site.Detail.Host;
        c.Port = QString::number(site.Detail.Port);
        c.UserName = site.Detail.UserName;
        c.Password = site.Detail.Password;
        c.Passive = site.Detail.Passive;
        c.Tls = site.Detail.Tls;
        FillSiteProxy(site, c);
        // This must run before InitialDir is encoded, because the encoding uses c.Charset.
        UseSiteConnectionExtras(c, site.Detail);  // a new host: off and auto
        c.InitialDir = TNameCodec(c.Charset).Encode(site.Detail.RemoteDir);
        localDir = site.Detail.LocalDir;
        // The password may go into a bookmark only when the site is anonymous or the password was
        // not left to the prompt.
        storable = site.Detail.Anonymous || !site.Detail.AskPassword;
    }
    BuildSiteMenu();  // the dialog stored the site
    if (!EndCurrentConnection()) {
        UpdateActions();
        return;
    }
    if (!localDir.isEmpty())
        ShowLocalFolder(localDir);
    PostConnect(c, {}, storable);
}

// `remoteDir`, when given (as a bookmark does), replaces the site's own start folder. An unknown
// id does nothing.
void TfrmMain::ConnectToSite(qint32 siteId, const QString *remoteDir)
{
    const TFtpSiteInfo *found = m_sites.FindById(siteId);
    if (!found)
        return;
    const TFtpSiteInfo site = *found;  // the question below lets events run
    const TSiteDetail &d = site.Detail;
    if (d.Port < 1 || d.Port > 65535) {
        // A port from another program's site file: no connection to some other port.
        Log(lkError, QStringLiteral("站点“%1”的端口 %2 无效。").arg(site.Tag.Name).arg(d.Port));
        return;
    }
    if (!EndCurrentConnection())
        return;
    TSessionSettings c;
    c.Host = d.Host;
    c.Port = QString::number(d.Port);
    c.UserName = d.UserName;
    // An anonymous site saved without a password logs in with the address of the options.
    c.Password = d.Anonymous && d.Password.isEmpty() ? m_options.UserEmail : d.Password;
    c.Passive = d.Passive;
    c.Tls = d.Tls;
    FillSiteProxy(site, c);
    UseSiteConnectionExtras(c, d);
    // Encoded with the charset UseSiteConnectionExtras has just set, so the path bytes match the
    // server's naming.
    c.InitialDir = TNameCodec(c.Charset).Encode(remoteDir ? *remoteDir : d.RemoteDir);
    if (!d.LocalDir.isEmpty())
        ShowLocalFolder(d.LocalDir);
    // Storable when the site saved a password or is anonymous. An anonymous site with no saved
    // password still counts, since it sends the options' address.
    PostConnect(c, site.Tag, !d.Password.isEmpty() || d.Anonymous);
}

void TfrmMain::acFileSiteManagerExecute()
{
    // ChosenSiteId is read before the window is destroyed at the end of the scope. Both "saved"
    // and "connect" may have changed the site list, so the menu is rebuilt before connecting.
    int result = 0;
    qint32 chosen = 0;
    {
        TfrmSiteManager window(m_sites, m_options, this);
        result = window.exec();
        chosen = window.ChosenSiteId();
    }
    if (result == TfrmSiteManager::mrSaved || result == TfrmSiteManager::mrConnect)
        BuildSiteMenu();
    if (result == TfrmSiteManager::mrConnect)
        ConnectToSite(chosen);
}

// The sites come as a flat list with a tree depth for each, so `open` works as a stack of menus.
// With depths [0,1,0] for a folder, a site and a site, the folder is pushed (size 2), the inner
// site goes into it, and the third site pops the folder so it lands in the top menu.
void TfrmMain::BuildSiteMenu()
{
    // The menu may not exist yet when the site list changes early.
    if (!m_siteMenu)
        return;
    m_siteMenu->clear();
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon siteIcon = style()->standardIcon(QStyle::SP_DriveNetIcon);
    // A folder that received no sites gets a disabled placeholder entry so it does not open as a
    // blank menu.
    auto closeFolder = [](QMenu *folder) {
        if (folder->actions().isEmpty())
            folder->addAction(QStringLiteral("空文件夹"))->setEnabled(false);
    };
    const QList<int> depths = m_sites.TreeDepths();
    QList<QMenu *> open{m_siteMenu};  // the menu of each depth, the top menu first
    for (int i = 0; i < m_sites.SiteCount(); ++i) {
        const TFtpSiteInfo site = m_sites.GetSite(i);
        const int depth = depths[i];
        // Leaving a folder closes it. A depth deeper than the stack allows is not checked here.
        while (open.size() > depth + 1)
            closeFolder(open.takeLast());
        const QString caption = MenuCaption(site.Tag.Name.isEmpty() ? site.Detail.Host : site.Tag.Name);
        if (site.Tag.IsFolder) {
            QMenu *folder = open.last()->addMenu(folderIcon, caption);
            open.append(folder);
        } else {
            QAction *entry = open.last()->addAction(siteIcon, caption);
            entry->setData(site.Tag.SiteId);
            const qint32 id = site.Tag.SiteId;
            // The id is captured rather than the row, so the entry still connects to the right
            // site after the list is reordered.
            connect(entry, &QAction::triggered, this, [this, id] { ConnectToSite(id); });
        }
    }
    // Folders still open after the last site are closed the same way.
    while (open.size() > 1)
        closeFolder(open.takeLast());
}

void TfrmMain::BuildBookmarkMenu()
{
    // QMenu::clear deletes the actions the menu owns, and their connections go with them. The
    // whole menu is rebuilt on every change.
    m_bookmarkMenu->clear();
    QAction *add = m_bookmarkMenu->addAction(QStringLiteral("给当前目录打上书签(&B)..."));
    add->setObjectName(QStringLiteral("mnBookmarkDirectory"));
    connect(add, &QAction::triggered, this, &TfrmMain::mnBookmarkDirectoryClick);
    QAction *edit = m_bookmarkMenu->addAction(QStringLiteral("编辑书签(&E)..."));
    edit->setObjectName(QStringLiteral("mnEditBookmarks"));
    connect(edit, &QAction::triggered, this, &TfrmMain::mnEditBookmarksClick);
    m_bookmarkMenu->addSeparator();
    if (m_bookmarks.empty())
        m_bookmarkMenu->addAction(QStringLiteral("<无书签>"))->setEnabled(false);
    for (const auto &bookmark : m_bookmarks) {
        QAction *entry = m_bookmarkMenu->addAction(MenuCaption(bookmark->Name));
        entry->setData(bookmark->Id);
        const qint32 id = bookmark->Id;
        connect(entry, &QAction::triggered, this, [this, id] { OpenBookmark(id); });
    }
}

void TfrmMain::mnBookmarkDirectoryClick()
{
    TfrmBookmark window(this);
    window.SetLocalText(QStringLiteral("本地 - ") + LocalFolder());
    // A remote bookmark is offered only once the log-in has finished and the session knows its
    // current folder.
    const bool remote = m_session->LoggedIn() && m_session->LogInDone() && !m_session->CurrentDir().isEmpty();
    if (remote) {
        const QString site = m_workspace->SessionSite().Name.isEmpty() ? m_session->Settings.Host : m_workspace->SessionSite().Name;
        window.SetRemoteText(site + QStringLiteral(" - ") + m_session->Names().Decode(m_session->CurrentDir()));
        const QWidget *focus = QApplication::focusWidget();
        // When the focus is in the remote pane, the dialog starts on the remote kind.
        if (focus && (focus == lvRemote || lvRemote->isAncestorOf(focus)))
            window.SetKind(TfrmBookmark::bkRemote);
    }
    if (window.exec() != QDialog::Accepted)
        return;
    auto bookmark = std::make_unique<TFtpBookmarkItem>();
    bookmark->Id = NewBookmarkId(m_bookmarks);
    if (window.Kind() == TfrmBookmark::bkLocal) {
        bookmark->IsLocal = true;
        bookmark->Name = window.LocalText();
        bookmark->Path = LocalFolder();
        // These fields get random words instead of staying empty; see RandomWord.
        bookmark->UserName = RandomWord();
        bookmark->Password = RandomWord();
        bookmark->SiteName = RandomWord();
    } else {
        const TSessionSettings &s = m_session->Settings;
        bookmark->Name = window.RemoteText();
        bookmark->Host = s.Host;
        bookmark->UserName = s.UserName;
        // m_storablePassword, not the session's password, so a password the user did not ask to
        // keep never reaches the bookmark.
        bookmark->Password = m_storablePassword;
        bool ok = false;
        // A port text that does not parse falls back to 21.
        bookmark->Port = s.Port.toInt(&ok);
        if (!ok)
            bookmark->Port = 21;
        bookmark->Path = m_session->Names().Decode(m_session->CurrentDir());
        bookmark->SiteName = m_workspace->SessionSite().Name;
    }
    m_bookmarks.push_back(std::move(bookmark));
    BuildBookmarkMenu();
}

void TfrmMain::mnEditBookmarksClick()
{
    {
        TfrmManageBookmarks window(m_bookmarks, this);
        window.exec();
    }
    BuildBookmarkMenu();
}

void TfrmMain::OpenBookmark(qint32 id)
{
    const TFtpBookmarkItem *found = FindBookmark(m_bookmarks, id);
    if (!found)
        return;
    // Copied because the calls below can run events that may change the bookmark list.
    const TFtpBookmarkItem bookmark = *found;
    if (bookmark.IsLocal) {
        if (QFileInfo(bookmark.Path).isDir())
            ShowLocalFolder(bookmark.Path);
        else
            QMessageBox::critical(this, windowTitle(), QStringLiteral("当前被选定的目录不存在!"));
        return;
    }
    // The site is first looked up by name. It is kept only if host (ignoring case), port, user and
    // password all still match; otherwise it is searched for by its log-in.
    const TFtpSiteInfo *site = m_sites.FindByName(bookmark.SiteName, false);
    if (!site || site->Detail.Host.compare(bookmark.Host, Qt::CaseInsensitive) != 0
        || site->Detail.Port != bookmark.Port || site->Detail.UserName != bookmark.UserName
        || site->Detail.Password != bookmark.Password)
        site = m_sites.FindByLogin(bookmark.Host, bookmark.UserName, bookmark.Password);
    const qint32 siteId = site ? site->Tag.SiteId : 0;
    // Already logged in to the same site: the bookmark only opens its folder, with no new
    // connection.
    if (m_session->LoggedIn() && siteId != 0 && siteId == m_workspace->SessionSite().SiteId) {
        OpenRemoteFolder(m_session->Names().Encode(bookmark.Path));
        return;
    }
    if (siteId != 0) {
        ConnectToSite(siteId, &bookmark.Path);
        return;
    }
    if (!EndCurrentConnection())
        return;
    // No saved site matches, so the bookmark connects on its own values. The path is encoded with
    // a default codec, passive mode comes from the options, and the proxy is the global one.
    TSessionSettings c;
    c.Host = bookmark.Host;
    c.UserName = bookmark.UserName;
    c.Password = bookmark.Password;
    c.InitialDir = TNameCodec().Encode(bookmark.Path);
    c.Port = QString::number(bookmark.Port);
    c.Passive = m_options.PassiveMode == 1;
    FillGlobalProxy(c);
    PostConnect(c, {}, !bookmark.Password.isEmpty());
}

// The question is posted because the engine calls this from its handshake handler. `question` is
// captured by value because the handler has returned before the dialog opens.
void TfrmMain::HookCertificates()
{
    // Asked from the event loop, not from inside the engine's handshake handler.
    m_session->OnCertificate = [this](TFtpMainThread *, const TCertificateQuestion &question) {
        QMetaObject::invokeMethod(
            this,
            [this, question] {
                TfrmCertificate dialog(question, this);
                const bool trust = dialog.exec() == QDialog::Accepted;
                // The session is checked before the answer is sent, because the dialog's own event
                // loop runs for as long as it is open.
                if (m_session)
                    m_session->AnswerCertificate(trust);
            },
            Qt::QueuedConnection);
    };
}
