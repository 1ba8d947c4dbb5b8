/*
 * Runs the quick-connect dialog over a shared TSiteManager and settings store. Typing or picking a
 * host looks it up among the stored sites; a match fills the form, and no match resets it to
 * defaults from the options. m_site carries the chosen site, plus the log-in the user stashed
 * while anonymous was ticked. On OK, the host moves to the front of the history, the form is
 * written back into m_site, and StoreSite updates or adds the matching site. The destructor then
 * saves the sites.
 */
#include "tfrmconnectto.h"

#include "dialogutil.h"
#include "tfrmselectfolder.h"
#include "tproxyeditor.h"
#include "tmyfilestream.h"
#include "tsitemanager.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>


TfrmConnectTo::TfrmConnectTo(TSiteManager &sites, TSettingsStore &store, const TOptions &options, QWidget *parent)
    : QDialog(parent), m_sites(sites), m_store(store), m_options(options)
{
    setObjectName(QStringLiteral("TfrmConnectTo"));
    setWindowTitle(QStringLiteral("连接到"));
    auto *main = new QVBoxLayout(this);
    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    main->addWidget(PageControl1);

    auto *tsLoginInfo = Named(new QWidget, "tsLoginInfo");
    auto *login = new QGridLayout(tsLoginInfo);
    cbHost = Named(new QComboBox(tsLoginInfo), "cbHost");
    cbHost->setEditable(true);
    cbHost->setInsertPolicy(QComboBox::NoInsert);
    cbHost->setMinimumWidth(240);
    ePort = Named(new TNumericEdit(1, 21, 65535, tsLoginInfo), "ePort");
    eUsername = Named(new QLineEdit(tsLoginInfo), "eUsername");
    ckAnonymous = Named(new QCheckBox(QStringLiteral("匿名"), tsLoginInfo), "ckAnonymous");
    ePassword = Named(new QLineEdit(tsLoginInfo), "ePassword");
    ePassword->setEchoMode(QLineEdit::Password);
    ckSavePassword = Named(new QCheckBox(QStringLiteral("保存密码"), tsLoginInfo), "ckSavePassword");
    ckSavePassword->setChecked(true);
    eRemoteDir = Named(new QLineEdit(tsLoginInfo), "eRemoteDir");
    AddRow(login, 0, QStringLiteral("服务器:"), cbHost, 2);
    AddRow(login, 1, QStringLiteral("端口:"), ePort);
    AddRow(login, 2, QStringLiteral("用户名:"), eUsername);
    login->addWidget(ckAnonymous, 2, 2);
    AddRow(login, 3, QStringLiteral("密码:"), ePassword);
    login->addWidget(ckSavePassword, 3, 2);
    AddRow(login, 4, QStringLiteral("远程文件夹:"), eRemoteDir, 2);
    login->setRowStretch(5, 1);
    PageControl1->addTab(tsLoginInfo, QStringLiteral("登录信息"));

    auto *tsSetting = Named(new QWidget, "tsSetting");
    auto *setting = new QGridLayout(tsSetting);
    eLocalDir = Named(new QLineEdit(tsSetting), "eLocalDir");
    auto *bBrowseLocal = Named(new QPushButton(QStringLiteral("..."), tsSetting), "bBrowseLocal");
    bBrowseLocal->setAccessibleName(QStringLiteral("浏览本地文件夹"));
    bBrowseLocal->setMaximumWidth(32);
    ckPassive = Named(new QCheckBox(QStringLiteral("启用 PASV 模式"), tsSetting), "ckPassive");
    AddRow(setting, 0, QStringLiteral("本地文件夹:"), eLocalDir);
    setting->addWidget(bBrowseLocal, 0, 2);
    AddRow(setting, 1, QStringLiteral("被动 (PASV) 模式:"), ckPassive, 2);
    setting->setRowStretch(2, 1);
    PageControl1->addTab(tsSetting, QStringLiteral("设置"));

    auto *tsProxy = Named(new QWidget, "tsProxy");
    auto *proxyPage = new QVBoxLayout(tsProxy);
    ckUseDefault = Named(new QCheckBox(QStringLiteral("使用默认设置"), tsProxy), "ckUseDefault");
    pProxy = Named(new TProxyEditor(tsProxy), "pProxy");
    proxyPage->addWidget(ckUseDefault);
    proxyPage->addWidget(pProxy);
    proxyPage->addStretch(1);
    PageControl1->addTab(tsProxy, QStringLiteral("代理服务器或防火墙"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bOk = Named(new QPushButton(QStringLiteral("确定"), this), "bOk");
    bOk->setDefault(true);
    // OK stays disabled until HostChanged sees a non-empty host text.
    bOk->setEnabled(false);
    auto *cancel = Named(new QPushButton(QStringLiteral("取消"), this), "Button2");
    buttons->addWidget(bOk);
    buttons->addWidget(cancel);
    main->addLayout(buttons);
    // Sized once, after all three pages exist, so switching tabs never resizes the dialog.
    setFixedSize(sizeHint());

    m_history.Entries.clear();
    LoadRegList(m_store, kHostHistoryKey, m_history);
    cbHost->addItems(m_history.Entries);
    // Nothing is preselected. The signal connections are made only further down, so this clearing
    // and the FillDialog(nullptr) call never run HostChanged.
    cbHost->setCurrentIndex(-1);
    cbHost->setEditText(QString());
    m_site = InitialSite();
    FillDialog(nullptr);
    PageControl1->setCurrentIndex(0);
    cbHost->setFocus();

    connect(cbHost, &QComboBox::editTextChanged, this, &TfrmConnectTo::HostChanged);
    connect(cbHost, &QComboBox::activated, this, &TfrmConnectTo::HistoryPicked);
    connect(ckAnonymous, &QCheckBox::clicked, this, &TfrmConnectTo::SetAnonymous);
    connect(ckUseDefault, &QCheckBox::toggled, this, &TfrmConnectTo::UpdateProxyPanels);
    connect(bBrowseLocal, &QPushButton::clicked, this, [this] {
        QString folder = eLocalDir->text();
        if (SelectFolder(this, QStringLiteral("选择文件夹"), folder))
            eLocalDir->setText(folder);
    });
    connect(bOk, &QPushButton::clicked, this, &TfrmConnectTo::bOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmConnectTo::~TfrmConnectTo()
{
    // Written also after a cancel: the statistics of the run reach the file.
    try {
        // Only EFCreateError is caught here, so that failure cannot escape the destructor.
        m_sites.SaveSites();
    } catch (const EFCreateError &) {
        // The program's exit tries again and reports it.
    }
}

TFtpSiteInfo TfrmConnectTo::InitialSite() const
{
    // Defaults for an unknown host: the password holds the user's e-mail from the options, and
    // passive is on only when PassiveMode is 1.
    TFtpSiteInfo site;
    site.Detail.Password = m_options.UserEmail;
    site.Detail.Passive = m_options.PassiveMode == 1;
    return site;
}

void TfrmConnectTo::FillDialog(const TFtpSiteInfo *site)
{
    // A null site means no stored site matched: the form gets an anonymous log-in, port 21, empty
    // folders and the default proxy.
    if (!site) {
        eUsername->setText(QStringLiteral("anonymous"));
        ePassword->setText(m_options.UserEmail);
        ePort->SetValue(21);
        eRemoteDir->clear();
        eLocalDir->clear();
        ckPassive->setChecked(m_options.PassiveMode == 1);
        // An unknown host must not inherit the proxy of the site typed before it.
        ckUseDefault->setChecked(true);
        pProxy->Show(TSiteProxy());
        SetAnonymous(true);
    } else {
        const TSiteDetail &d = site->Detail;
        eUsername->setText(d.UserName);
        // A site set to ask for its password never shows a stored one.
        ePassword->setText(d.AskPassword ? QString() : d.Password);
        ePort->SetValue(d.Port);
        eRemoteDir->setText(d.RemoteDir);
        eLocalDir->setText(d.LocalDir);
        ckPassive->setChecked(d.Passive);
        SetAnonymous(d.Anonymous);
        // The default proxy is ticked unless the site's UseOwnProxy is 1.
        ckUseDefault->setChecked(site->Proxy.UseOwnProxy != 1);
        pProxy->Show(site->Proxy);
    }
    // Called directly because setChecked emits toggled only when the state actually changes, which
    // would otherwise leave the proxy panel stale.
    UpdateProxyPanels();
}

void TfrmConnectTo::SetAnonymous(bool on)
{
    ckAnonymous->setChecked(on);
    if (on) {
        // The fields are enabled only while anonymous is off, so this keeps what the user typed
        // before ticking it. Turning anonymous off below restores it: for example, "bob" comes
        // back after ticking and then unticking.
        if (eUsername->isEnabled()) {
            m_site.Detail.UserName = eUsername->text();
            m_site.Detail.Password = ePassword->text();
        }
        eUsername->setText(QStringLiteral("anonymous"));
        ePassword->setText(m_options.UserEmail);
        // Shown in clear because this field now holds the e-mail address.
        ePassword->setEchoMode(QLineEdit::Normal);
    } else {
        eUsername->setText(m_site.Detail.UserName);
        ePassword->setText(m_site.Detail.AskPassword ? QString() : m_site.Detail.Password);
        ePassword->setEchoMode(QLineEdit::Password);
    }
    eUsername->setEnabled(!on);
    ePassword->setEnabled(!on);
    ckSavePassword->setEnabled(!on);
}

void TfrmConnectTo::UpdateProxyPanels()
{
    pProxy->setEnabled(!ckUseDefault->isChecked());
    pProxy->SetUsable(!ckUseDefault->isChecked());
}

void TfrmConnectTo::HostChanged(const QString &text)
{
    // Every text change reruns the lookup. Typing a host that matches no site therefore resets all
    // fields to defaults and drops any edits made so far.
    bOk->setEnabled(!text.isEmpty());
    // Folders have no host: an empty text finds nothing.
    const int index = text.isEmpty() ? -1 : m_sites.IndexOfHost(text, false);
    if (index >= 0) {
        // m_site is a copy, so form edits reach the store only through StoreSite.
        m_site = m_sites.GetSite(index);
        FillDialog(&m_site);
    } else {
        m_site = InitialSite();
        FillDialog(nullptr);
    }
}

void TfrmConnectTo::HistoryPicked(int index)
{
    // Indexes outside the list are ignored.
    if (index < 0 || index >= cbHost->count())
        return;
    const QString host = cbHost->itemText(index);
    // Blocked so the remove, insert and reselect do not each fire editTextChanged and refill the
    // form with an in-between text.
    QSignalBlocker block(cbHost);
    cbHost->removeItem(index);
    cbHost->insertItem(0, host);
    cbHost->setCurrentIndex(0);
    block.unblock();
    cbHost->setEditText(host);
    // After the reselect the edit text already equals host, so the lookup is run directly rather
    // than waiting for a text-change signal.
    HostChanged(host);
}

void TfrmConnectTo::bOkClick()
{
    // Trimmed, so surrounding spaces reach neither the history nor the site.
    const QString host = cbHost->currentText().trimmed();
    if (host.isEmpty())
        return;
    // An own proxy with a scheme other than 0 needs a server. Without one, the proxy page is shown
    // with focus on its host box, and the dialog stays open.
    if (!ckUseDefault->isChecked() && pProxy->Scheme() != 0 && !pProxy->ServerGiven()) {
        QMessageBox::critical(this, windowTitle(), QStringLiteral("请输入代理服务器信息!"));
        PageControl1->setCurrentWidget(PageControl1->findChild<QWidget *>(QStringLiteral("tsProxy")));
        pProxy->HostBox()->setFocus();
        return;
    }

    // Walks from the back so removeAt does not shift entries still to be checked, and matching
    // ignores case. For example, history ["a.com", "B.com"] with "b.com" typed becomes ["b.com",
    // "a.com"].
    for (int i = int(m_history.Entries.size()) - 1; i >= 0; --i)
        if (m_history.Entries[i].compare(host, Qt::CaseInsensitive) == 0)
            m_history.Entries.removeAt(i);
    m_history.Entries.prepend(host);
    // Cut to kRegListMax entries after the new host is in front, so the oldest entries drop off
    // the end.
    m_history.Entries = m_history.Entries.mid(0, kRegListMax);
    SaveRegList(m_store, kHostHistoryKey, m_history);
    m_store.Sync();

    TSiteDetail &d = m_site.Detail;
    d.Host = host;
    d.Port = ePort->Value();
    d.RemoteDir = eRemoteDir->text();
    d.LocalDir = eLocalDir->text();
    d.Anonymous = ckAnonymous->isChecked();
    d.AskPassword = !ckSavePassword->isChecked();
    d.Passive = ckPassive->isChecked();
    if (d.Anonymous) {
        d.UserName = QStringLiteral("anonymous");
        d.Password = m_options.UserEmail;
    } else {
        d.UserName = eUsername->text();
        d.Password = ePassword->text();
    }
    // Kept so the caller can still connect with the typed password even when it is not to be
    // saved.
    const QString typedPassword = d.Password;
    // Anonymous sites and unsaved passwords are stored with no password and with AskPassword set.
    if (!ckSavePassword->isChecked() || d.Anonymous) {
        d.Password.clear();
        d.AskPassword = true;
    }
    TSiteProxy &p = m_site.Proxy;
    p.UseOwnProxy = ckUseDefault->isChecked() ? 0 : 1;
    pProxy->Store(p);
    StoreSite();
    // Put back after StoreSite: DialogSite returns the typed password, while the store keeps the
    // cleared one.
    d.Password = typedPassword;
    accept();
}

void TfrmConnectTo::StoreSite()
{
    // The site of this host and user if there is one, else the site the host brought into the
    // dialog (the user changed its log-in), else a new site with a number of its own.
    int index = -1;
    // Folders are skipped; the host is compared ignoring case and the user name exactly.
    for (int i = 0; i < m_sites.SiteCount() && index < 0; ++i) {
        const TFtpSiteInfo &stored = m_sites.GetSite(i);
        if (!stored.Tag.IsFolder && stored.Detail.Host.compare(m_site.Detail.Host, Qt::CaseInsensitive) == 0
            && stored.Detail.UserName == m_site.Detail.UserName)
            index = i;
    }
    // Tried only for a site that came from the store (SiteId other than 0) with the same host. A
    // log-in changed for that site then updates it instead of adding a second site.
    for (int i = 0; i < m_sites.SiteCount() && index < 0 && m_site.Tag.SiteId != 0; ++i) {
        const TFtpSiteInfo &stored = m_sites.GetSite(i);
        if (stored.Tag.SiteId == m_site.Tag.SiteId && !stored.Tag.IsFolder
            && stored.Detail.Host.compare(m_site.Detail.Host, Qt::CaseInsensitive) == 0)
            index = i;
    }
    if (index >= 0) {
        // A copy is edited and written back through SetSite.
        TFtpSiteInfo stored = m_sites.GetSite(index);
        const TSiteDetail kept = stored.Detail;
        stored.Detail = m_site.Detail;
        // Settings this dialog does not show stay as the site manager set them.
        stored.Detail.Tls = kept.Tls;
        stored.Detail.Charset = kept.Charset;
        stored.Detail.Verify = kept.Verify;
        // The proxy is replaced as a whole with the dialog's settings.
        stored.Proxy = m_site.Proxy;
        m_sites.SetSite(index, stored);
        return;
    }
    // Starts from InitialSite so anything the dialog does not set matches the defaults of an
    // unknown host; the new site then gets a fresh id from the manager.
    auto site = std::make_unique<TFtpSiteInfo>(InitialSite());
    site->Detail = m_site.Detail;
    site->Proxy = m_site.Proxy;
    site->Tag.SiteId = m_sites.NewSiteId();
    m_sites.AddSite(std::move(site));
}
