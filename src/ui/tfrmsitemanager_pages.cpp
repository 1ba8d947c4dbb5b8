// The site manager's four pages: building them, showing a record and reading it back, the
// switches that hide the user's own values, and the statistics.
#include "tfrmsitemanager.h"

#include "daycount.h"
#include "dialogutil.h"
#include "helpers.h"
#include "tfrmselectfolder.h"
#include "tnamecodec.h"
#include "tproxyeditor.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Gives the average rate in KB/s with two decimals, running only the part before the dot through
// InsertThousands and appending the dot and decimals unchanged. For example 2,097,152 bytes over 2
// seconds is 2097152 / 1024 / 2 = 1024, formatted "1024.00" and split into "1024" and ".00".
QString SpeedText(qint64 bytes, double seconds)
{
    // Zero or negative elapsed time would divide by zero or give a negative rate, so such sites
    // show "0.00".
    if (seconds <= 0)
        return QStringLiteral("0.00");
    const QString text = QString::number(double(bytes) / 1024.0 / seconds, 'f', 2);
    // For finite values the 'f' format with precision 2 writes a dot, which separates the integer
    // part from ".dd".
    const int dot = int(text.indexOf(u'.'));
    return InsertThousands(text.left(dot)) + text.mid(dot);
}

// Turns a stored day count into the system locale's short date followed by hours and minutes; the
// conversion itself is done by DaysToDateTime.
QString LastConnectText(double days)
{
    // Written as !(days > 0) so that zero, negative values and NaN all show the unavailable text.
    if (!(days > 0))
        return QStringLiteral("<不可用>");
    const QDateTime when = DaysToDateTime(days);
    return QLocale::system().toString(when.date(), QLocale::ShortFormat) + when.toString(QStringLiteral(" hh:mm"));
}
}  // namespace

// The order of these calls fixes each page's tab index; ShowEntry always returns to the site page,
// whatever tab was open.
void TfrmSiteManager::BuildPages(QTabWidget *pages)
{
    pages->addTab(BuildSitePage(), QStringLiteral("站点"));
    pages->addTab(BuildAdvancePage(), QStringLiteral("连接"));
    pages->addTab(BuildProxyPage(), QStringLiteral("代理服务器或防火墙"));
    pages->addTab(BuildStatisticPage(), QStringLiteral("统计数据"));
}

// Builds the site page as one grid of labelled rows inside a group box, where the browse button
// takes column 2 on the local-folder row and most other rows span it, then wires the switches that
// swap the user's own values in and out of m_editBuffer.
QWidget *TfrmSiteManager::BuildSitePage()
{
    tsSite = Named(new QWidget, "tsSite");
    auto *page = new QVBoxLayout(tsSite);
    auto *group = new QGroupBox(QStringLiteral("站点设置"), tsSite);
    page->addWidget(group);
    page->addStretch(1);
    auto *grid = new QGridLayout(group);
    eSiteHost = Named(new QLineEdit(group), "eSiteHost");
    eSitePort = Named(new TNumericEdit(1, 21, 65535, group), "eSitePort");
    ckSiteAnonymous = Named(new QCheckBox(QStringLiteral("匿名登录"), group), "ckSiteAnonymous");
    ckSitePrompt = Named(new QCheckBox(QStringLiteral("连接时提示输入密码"), group), "ckSitePrompt");
    eSiteUsername = Named(new QLineEdit(group), "eSiteUsername");
    eSitePassword = Named(new QLineEdit(group), "eSitePassword");
    eSitePassword->setEchoMode(QLineEdit::Password);
    eSiteLocalDir = Named(new QLineEdit(group), "eSiteLocalDir");
    auto *bSiteBrowse = Named(new QPushButton(QStringLiteral("..."), group), "bSiteBrowse");
    bSiteBrowse->setAccessibleName(QStringLiteral("浏览默认本地文件夹"));
    bSiteBrowse->setMaximumWidth(32);
    eSiteRemoteDir = Named(new QLineEdit(group), "eSiteRemoteDir");
    ckSitePassive = Named(new QCheckBox(QStringLiteral("启用被动 (PASV) 模式"), group), "ckSitePassive");
    AddRow(grid, 0, QStringLiteral("主机:"), eSiteHost, 2);
    AddRow(grid, 1, QStringLiteral("端口:"), eSitePort);
    grid->addWidget(ckSiteAnonymous, 2, 1, 1, 2);
    grid->addWidget(ckSitePrompt, 3, 1, 1, 2);
    AddRow(grid, 4, QStringLiteral("用户名:"), eSiteUsername, 2);
    AddRow(grid, 5, QStringLiteral("密码:"), eSitePassword, 2);
    AddRow(grid, 6, QStringLiteral("默认本地文件夹:"), eSiteLocalDir);
    grid->addWidget(bSiteBrowse, 6, 2);
    AddRow(grid, 7, QStringLiteral("默认远程文件夹:"), eSiteRemoteDir, 2);
    grid->addWidget(ckSitePassive, 8, 1, 1, 2);
    cbSiteTls = Named(new QComboBox(group), "cbSiteTls");
    // The item index is the TTlsMode value: FillPage selects int(d.Tls) and StorePage casts
    // currentIndex back, so these four items must stay in the enum's order.
    for (const char *mode : {"不加密", "如果可用则使用显式 TLS", "要求显式 TLS", "隐式 TLS"})
        cbSiteTls->addItem(QString::fromUtf8(mode));
    AddRow(grid, 9, QStringLiteral("加密:"), cbSiteTls, 2);
    cbSiteCharset = Named(new QComboBox(group), "cbSiteCharset");
    // The "自动" item carries an empty string as data, so a site with no charset stores it and finds
    // index 0 again.
    cbSiteCharset->addItem(QStringLiteral("自动"), QString());
    for (const QString &name : TNameCodec::CharsetNames())
        cbSiteCharset->addItem(name, name);
    AddRow(grid, 10, QStringLiteral("字符集:"), cbSiteCharset, 2);
    ckSiteVerify = Named(new QCheckBox(QStringLiteral("传输后校验文件 (服务器支持时)"), group), "ckSiteVerify");
    grid->addWidget(ckSiteVerify, 11, 1, 1, 2);

    // clicked fires only on the user's click, not on setChecked, so FillPage's own calls never
    // reach these handlers; keep=true saves what the user had typed before the fields are
    // overwritten.
    connect(ckSiteAnonymous, &QCheckBox::clicked, this, [this](bool on) { SetAnonymous(on, true); });
    connect(ckSitePrompt, &QCheckBox::clicked, this, [this](bool on) {
        // The buffer's flag is what SetAnonymous reads when anonymous is unticked, so the prompt
        // choice comes back after an anonymous round trip.
        m_editBuffer.Detail.AskPassword = on;
        SetAskPassword(on, true);
    });
    // Implicit TLS has a port of its own: the default port follows the user's choice.
    connect(cbSiteTls, &QComboBox::activated, this, [this](int mode) {
        const bool implicit = TTlsMode(mode) == TTlsMode::Implicit;
        // Only a port still at the other mode's default is switched: 21 becomes 990 on choosing
        // implicit TLS, 990 becomes 21 on leaving it, and a custom port such as 2121 is left
        // alone. activated is not emitted by FillPage's setCurrentIndex.
        if (eSitePort->Value() == (implicit ? 21 : 990))
            eSitePort->SetValue(implicit ? 990 : 21);
    });
    // Also runs on setText from FillPage and on clear from ClearPage; ShowEntry sets the button
    // again afterwards.
    connect(eSiteHost, &QLineEdit::textChanged, this,
            [this](const QString &text) { bConnect->setEnabled(!text.trimmed().isEmpty()); });
    connect(bSiteBrowse, &QPushButton::clicked, this, [this] {
        QString folder = eSiteLocalDir->text();
        // Nothing changes when the folder dialog is cancelled; on success the buffer and the edit
        // both take the chosen folder.
        if (SelectFolder(this, QStringLiteral("选择文件夹:"), folder)) {
            m_editBuffer.Detail.LocalDir = folder;
            eSiteLocalDir->setText(folder);
        }
    });
    return tsSite;
}

// Builds the connection page as two identical group boxes, connection and transfer, each a "使用默认值"
// box over a panel of timeout, retries and delay rows, and fills all six edits from the options
// until FillPage shows a site.
QWidget *TfrmSiteManager::BuildAdvancePage()
{
    auto *tsAdvance = Named(new QWidget, "tsAdvance");
    auto *page = new QVBoxLayout(tsAdvance);
    // names holds six object names: even indices for the three edits, odd ones for their up-down
    // buttons, in timeout, retries, delay order.
    auto group = [&](const QString &title, const char *useDefName, const char *panelName, const char *names[6],
                     QCheckBox *&useDef, QWidget *&panel, TNumberRow &row) {
        auto *box = new QGroupBox(title, tsAdvance);
        auto *layout = new QVBoxLayout(box);
        useDef = Named(new QCheckBox(QStringLiteral("使用默认值"), box), useDefName);
        panel = Named(new QWidget(box), panelName);
        auto *grid = new QGridLayout(panel);
        grid->setContentsMargins(0, 0, 0, 0);
        row.Timeout = Named(new TNumericEdit(1, 30, 1000, panel), names[0]);
        row.Retries = Named(new TNumericEdit(0, 1, 1000, panel), names[2]);
        row.Delay = Named(new TNumericEdit(0, 5, 1000, panel), names[4]);
        const struct {
            const char *label;
            TNumericEdit *edit;
            const char *upDown;
            const char *unit;
        } rows[] = {{"超时:", row.Timeout, names[1], "秒"},
                    {"重试次数:", row.Retries, names[3], ""},
                    {"重试间隔:", row.Delay, names[5], "秒"}};
        int r = 0;
        for (const auto &line : rows) {
            line.edit->setMaximumWidth(70);
            AddRow(grid, r, QString::fromUtf8(line.label), line.edit);
            // The up-down button is bound to this row's edit and sits in column 2, with the unit
            // label in column 3.
            grid->addWidget(Named(new TUpDown(line.edit, panel), line.upDown), r, 2);
            grid->addWidget(new QLabel(QString::fromUtf8(line.unit), panel), r, 3);
            ++r;
        }
        // The empty stretching column 4 keeps the narrow edits packed to the left.
        grid->setColumnStretch(4, 1);
        NameByGroup(title, {useDef, row.Timeout, row.Retries, row.Delay});
        layout->addWidget(useDef);
        layout->addWidget(panel);
        page->addWidget(box);
    };
    const char *conn[6] = {"eAdvConnTimeout", "udAdvConnTimeout", "eAdvConnRetry",
                           "udAdvConnRetry",  "eAdvConnDelay",    "udAdvConnDelay"};
    const char *trans[6] = {"eAdvTransTimeout", "udAdvTransTimeout", "eAdvTransRetry",
                            "udAdvTransRetry",  "eAdvTransDelay",    "udAdvTransDelay"};
    group(QStringLiteral("连接设置"), "ckAdvConnUseDef", "pAdvConn", conn, ckAdvConnUseDef, pAdvConn, m_conn);
    group(QStringLiteral("传输设置"), "ckAdvTransUseDef", "pAdvTrans", trans, ckAdvTransUseDef, pAdvTrans, m_trans);
    page->addStretch(1);
    // These option values are only a starting point; FillPage replaces them through SetUseDefaults
    // for each shown site.
    m_conn.Timeout->SetValue(m_options.ConnTimeout);
    m_conn.Retries->SetValue(m_options.NumRetry);
    m_conn.Delay->SetValue(m_options.RetryDelay);
    m_trans.Timeout->SetValue(m_options.TransTimeout);
    m_trans.Retries->SetValue(m_options.TransRetry);
    m_trans.Delay->SetValue(m_options.TransDelay);
    // The first argument picks the group: false is connection, true is transfer.
    connect(ckAdvConnUseDef, &QCheckBox::clicked, this, [this](bool on) { SetUseDefaults(false, on, true); });
    connect(ckAdvTransUseDef, &QCheckBox::clicked, this, [this](bool on) { SetUseDefaults(true, on, true); });
    return tsAdvance;
}

// Builds the proxy page: a default switch above the proxy editor, which FillPage fills from the
// site's proxy and StorePage reads back.
QWidget *TfrmSiteManager::BuildProxyPage()
{
    auto *tsProxy = Named(new QWidget, "tsProxy");
    auto *page = new QVBoxLayout(tsProxy);
    auto *group = new QGroupBox(QStringLiteral("代理服务器/防火墙设置"), tsProxy);
    page->addWidget(group);
    page->addStretch(1);
    auto *layout = new QVBoxLayout(group);
    ckProxyDefault = Named(new QCheckBox(QStringLiteral("使用默认设置"), group), "ckProxyDefault");
    pProxy = Named(new TProxyEditor(group), "pProxy");
    layout->addWidget(ckProxyDefault);
    layout->addWidget(pProxy);
    // toggled, unlike clicked, also fires on FillPage's setChecked, so the editor's state follows
    // every change of the switch.
    connect(ckProxyDefault, &QCheckBox::toggled, this, &TfrmSiteManager::UpdateProxyPanels);
    return tsProxy;
}

// Builds the statistics page: a three-row table with upload and download columns, the connection
// counters, and one reset button per group.
QWidget *TfrmSiteManager::BuildStatisticPage()
{
    tsStatistic = Named(new QWidget, "tsStatistic");
    auto *page = new QVBoxLayout(tsStatistic);
    auto *transfer = new QGroupBox(QStringLiteral("传输"), tsStatistic);
    auto *transferBox = new QVBoxLayout(transfer);
    lvTransfer = Named(new QTreeWidget(transfer), "lvTransfer");
    lvTransfer->setAccessibleName(QStringLiteral("传输"));
    lvTransfer->setRootIsDecorated(false);
    lvTransfer->setHeaderLabels({QStringLiteral("已传输"), QStringLiteral("上传"), QStringLiteral("下载")});
    lvTransfer->headerItem()->setTextAlignment(1, Qt::AlignRight);
    lvTransfer->headerItem()->setTextAlignment(2, Qt::AlignRight);
    lvTransfer->setColumnWidth(0, 81 + 40);
    lvTransfer->setColumnWidth(1, 82 + 20);
    lvTransfer->setColumnWidth(2, 82 + 20);
    // FillStatistics writes these rows by index 0 to 2, so this order (files, bytes, speed) must
    // match the lists it builds.
    for (const QString &row : {QStringLiteral("总计文件数"), QStringLiteral("总计字节数"), QStringLiteral("速度 (KB/s)")}) {
        auto *item = new QTreeWidgetItem(lvTransfer, {row, QStringLiteral("0"), QStringLiteral("0")});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    auto *bStatResetTransfer = Named(new QPushButton(QStringLiteral("数据复位"), transfer), "bStatResetTransfer");
    bStatResetTransfer->setAccessibleName(QStringLiteral("传输数据复位"));
    transferBox->addWidget(lvTransfer);
    transferBox->addWidget(bStatResetTransfer, 0, Qt::AlignRight);

    auto *connection = new QGroupBox(QStringLiteral("连接"), tsStatistic);
    auto *grid = new QGridLayout(connection);
    lStatConnection = Named(new TValueLabel(QStringLiteral("连接:"), connection), "lStatConnection");
    lStatTime = Named(new TValueLabel(QStringLiteral("总计连接时间:"), connection), "lStatTime");
    lStatLast = Named(new TValueLabel(QStringLiteral("上一次连接:"), connection), "lStatLast");
    AddValueRow(grid, 0, lStatConnection);
    AddValueRow(grid, 1, lStatTime);
    AddValueRow(grid, 2, lStatLast);
    auto *bStatResetConnection = Named(new QPushButton(QStringLiteral("数据复位"), connection), "bStatResetConnection");
    bStatResetConnection->setAccessibleName(QStringLiteral("连接数据复位"));
    grid->addWidget(bStatResetConnection, 3, 1, Qt::AlignRight);
    page->addWidget(transfer);
    page->addWidget(connection);
    connect(bStatResetTransfer, &QPushButton::clicked, this, [this] { ResetStatistics(true); });
    connect(bStatResetConnection, &QPushButton::clicked, this, [this] { ResetStatistics(false); });
    return tsStatistic;
}

// Makes node the one later stored back, always brings up the site page, and fills it only for a
// site with a record; folders and nodes without a record get a cleared, disabled page and no
// connect button.
void TfrmSiteManager::ShowEntry(QTreeWidgetItem *node)
{
    m_shownNode = node;
    PageControl1->setCurrentWidget(tsSite);
    const TNodeRecord *record = IsSite(node) ? Record(node) : nullptr;
    if (record) {
        PageControl1->setEnabled(true);
        FillPage(*record);
        // Set after FillPage because connecting needs a non-blank host.
        bConnect->setEnabled(!eSiteHost->text().trimmed().isEmpty());
    } else {
        ClearPage();
        PageControl1->setEnabled(false);
        bConnect->setEnabled(false);
    }
}

// Blanks the site page fields only; the connection, proxy and statistics pages keep what they
// showed while ShowEntry disables the whole tab control, and m_editBuffer is not touched.
void TfrmSiteManager::ClearPage()
{
    ckSiteAnonymous->setChecked(false);
    ckSitePrompt->setChecked(false);
    cbSiteTls->setCurrentIndex(0);
    cbSiteCharset->setCurrentIndex(0);
    ckSiteVerify->setChecked(true);
    for (QLineEdit *e : {eSiteHost, static_cast<QLineEdit *>(eSitePort), eSiteUsername, eSitePassword, eSiteLocalDir,
                         eSiteRemoteDir})
        e->clear();
}

void TfrmSiteManager::FillPage(const TNodeRecord &record)
{
    // The record's own values go into the buffer first, so that the switches below never
    // hand one site's user, password or times to the next.
    const TFtpSiteInfo &site = record.Site;
    const TSiteDetail &d = site.Detail;
    m_editBuffer = site;
    // A site that is both anonymous and prompting is not left prompting: with both flags set, the
    // buffer's AskPassword is false.
    m_editBuffer.Detail.AskPassword = d.AskPassword && !d.Anonymous;
    // A prompting site keeps no password in the buffer, so unticking the prompt shows an empty
    // password field rather than a stored one.
    if (d.AskPassword)
        m_editBuffer.Detail.Password.clear();

    eSiteHost->setText(d.Host);
    eSitePort->SetValue(d.Port);
    eSiteLocalDir->setText(d.LocalDir);
    eSiteRemoteDir->setText(d.RemoteDir);
    ckSitePassive->setChecked(d.Passive);
    cbSiteTls->setCurrentIndex(int(d.Tls));
    // findData gives -1 for a charset not in the list, which max turns into the "自动" item.
    cbSiteCharset->setCurrentIndex(std::max(0, cbSiteCharset->findData(d.Charset)));
    ckSiteVerify->setChecked(d.Verify);
    // keep=false because the buffer already holds this record. For a named site this restores its
    // user name and, through SetAskPassword, its password or an empty prompting field; for an
    // anonymous one it shows "anonymous" and the user's e-mail.
    SetAnonymous(d.Anonymous, false);
    // An anonymous site's stored password replaces the e-mail when it has one; an empty one leaves
    // the e-mail that SetAnonymous put there.
    if (d.Anonymous)
        eSitePassword->setText(d.Password.isEmpty() ? m_options.UserEmail : d.Password);

    FillStatistics(site);
    // Only 0 means defaults; any other UseOwnConn or UseOwnTrans value shows the site's own times
    // from the buffer.
    SetUseDefaults(false, site.UseOwnConn == 0, false);
    SetUseDefaults(true, site.UseOwnTrans == 0, false);

    // Only 1 means the site's own proxy; 0 or any other value ticks the default switch.
    // UpdateProxyPanels is called directly because toggled does not fire when the box already had
    // that state.
    ckProxyDefault->setChecked(site.Proxy.UseOwnProxy != 1);
    pProxy->Show(site.Proxy);
    UpdateProxyPanels();
}

void TfrmSiteManager::FillStatistics(const TFtpSiteInfo &site)
{
    const quint32 upBytes = quint32(site.UpBytes), downBytes = quint32(site.DownBytes);
    const QStringList up{InsertThousands(QString::number(site.UpFiles)), InsertThousands(QString::number(upBytes)),
                         SpeedText(site.UpBytes, site.UpSeconds)};
    const QStringList down{InsertThousands(QString::number(site.DownFiles)),
                           InsertThousands(QString::number(downBytes)), SpeedText(site.DownBytes, site.DownSeconds)};
    for (int row = 0; row < 3; ++row) {
        lvTransfer->topLevelItem(row)->setText(1, up[row]);
        lvTransfer->topLevelItem(row)->setText(2, down[row]);
    }
    // Successful connections over attempts, for example "7 / 9".
    lStatConnection->SetValue(QStringLiteral("%1 / %2").arg(site.Connects).arg(site.ConnectTries));
    // Negative totals show as zero; the seconds are rounded and shown as h:mm:ss with unpadded
    // hours. For example 3725.4 s rounds to 3725, giving 1 hour, 3725 / 60 % 60 = 2 minutes and 5
    // seconds, shown as "1:02:05".
    const qint64 seconds = std::llround(std::max(site.ConnectSeconds, 0.0));
    lStatTime->SetValue(QStringLiteral("%1:%2:%3")
                           .arg(seconds / 3600)
                           .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(seconds % 60, 2, 10, QLatin1Char('0')));
    lStatLast->SetValue(LastConnectText(site.LastConnect));
}

// Reads the site page, the two time groups and the proxy back into site. It expects m_editBuffer
// to hold the same site's values, as FillPage left them, because times in default mode are taken
// from there.
void TfrmSiteManager::StorePage(TFtpSiteInfo &site)
{
    TSiteDetail &d = site.Detail;
    // The host is trimmed, matching the connect button's blank-host test.
    d.Host = eSiteHost->text().trimmed();
    d.Port = eSitePort->Value();
    d.Anonymous = ckSiteAnonymous->isChecked();
    // An anonymous site never stores the prompt flag, and a prompting site never stores a
    // password.
    d.AskPassword = !d.Anonymous && ckSitePrompt->isChecked();
    // For an anonymous site this stores the shown "anonymous", and the password is the shown
    // e-mail or stored password.
    d.UserName = eSiteUsername->text();
    d.Password = d.AskPassword ? QString() : eSitePassword->text();
    d.LocalDir = eSiteLocalDir->text();
    d.RemoteDir = eSiteRemoteDir->text();
    d.Passive = ckSitePassive->isChecked();
    d.Tls = TTlsMode(cbSiteTls->currentIndex());
    // The item data is used, not its text, so "自动" stores an empty charset.
    d.Charset = cbSiteCharset->currentData().toString();
    d.Verify = ckSiteVerify->isChecked();

    // With "使用默认值" the boxes show the options; the site keeps its own values.
    auto times = [this](bool transfer, qint32 &useOwn, qint32 &timeout, qint32 &retries, qint32 &delay) {
        const bool useDefault = (transfer ? ckAdvTransUseDef : ckAdvConnUseDef)->isChecked();
        const TNumberRow &row = transfer ? m_trans : m_conn;
        // For example, a site whose connection timeout was 60 when the user ticked "使用默认值" stores
        // UseOwnConn 0 and still keeps 60, while the edit shows the options' value.
        useOwn = useDefault ? 0 : 1;
        if (useDefault) {
            timeout = transfer ? m_editBuffer.TransTimeout : m_editBuffer.ConnTimeout;
            retries = transfer ? m_editBuffer.TransRetries : m_editBuffer.ConnRetries;
            delay = transfer ? m_editBuffer.TransDelay : m_editBuffer.ConnDelay;
        } else {
            timeout = row.Timeout->Value();
            retries = row.Retries->Value();
            delay = row.Delay->Value();
        }
    };
    times(false, site.UseOwnConn, site.ConnTimeout, site.ConnRetries, site.ConnDelay);
    times(true, site.UseOwnTrans, site.TransTimeout, site.TransRetries, site.TransDelay);

    TSiteProxy &p = site.Proxy;
    // A ticked default switch stores 0 and an unticked one stores 1, the value FillPage tests;
    // pProxy fills the rest of the proxy record.
    p.UseOwnProxy = ckProxyDefault->isChecked() ? 0 : 1;
    pProxy->Store(p);
}

// Ticks or unticks anonymous login and swaps the user name and password fields between the
// anonymous values and the site's own ones held in m_editBuffer; keep says whether the fields hold
// the user's typing, which must be saved first.
void TfrmSiteManager::SetAnonymous(bool on, bool keep)
{
    ckSiteAnonymous->setChecked(on);
    if (on) {
        if (keep) {
            m_editBuffer.Detail.UserName = eSiteUsername->text();
            // A prompting site shows an empty password, which must not overwrite the buffer.
            if (!ckSitePrompt->isChecked())
                m_editBuffer.Detail.Password = eSitePassword->text();
        }
        eSiteUsername->setText(QStringLiteral("anonymous"));
        eSitePassword->setText(m_options.UserEmail);
        eSitePassword->setEchoMode(QLineEdit::Normal);
        // Only the box is cleared: the buffer's AskPassword stays, so unticking anonymous brings
        // the prompt back.
        ckSitePrompt->setChecked(false);
        eSitePassword->setEnabled(true);
    } else {
        eSiteUsername->setText(m_editBuffer.Detail.UserName);
        eSitePassword->setEchoMode(QLineEdit::Password);
        // Restores either the buffer's password or, for a prompting site, an empty disabled field.
        SetAskPassword(m_editBuffer.Detail.AskPassword, false);
    }
    eSiteUsername->setEnabled(!on);
    ckSitePrompt->setEnabled(!on);
}

// Ticks or unticks the password prompt: turning it on saves the typed password when keep is true,
// then empties and locks the field; turning it off shows the buffer's password again.
void TfrmSiteManager::SetAskPassword(bool on, bool keep)
{
    ckSitePrompt->setChecked(on);
    if (on) {
        if (keep)
            m_editBuffer.Detail.Password = eSitePassword->text();
        eSitePassword->clear();
    } else {
        eSitePassword->setText(m_editBuffer.Detail.Password);
    }
    eSitePassword->setEnabled(!on);
}

// Switches one time group between the options' values and the site's own. Turning defaults on
// saves the three edits into the buffer when keep is true and shows the options; turning them off
// shows the buffer's values again. The panel stays locked while defaults are on.
void TfrmSiteManager::SetUseDefaults(bool transfer, bool on, bool keep)
{
    QCheckBox *box = transfer ? ckAdvTransUseDef : ckAdvConnUseDef;
    const TNumberRow &row = transfer ? m_trans : m_conn;
    // These are references into the buffer, so the saves below write the site's own values in
    // place.
    qint32 &timeout = transfer ? m_editBuffer.TransTimeout : m_editBuffer.ConnTimeout;
    qint32 &retries = transfer ? m_editBuffer.TransRetries : m_editBuffer.ConnRetries;
    qint32 &delay = transfer ? m_editBuffer.TransDelay : m_editBuffer.ConnDelay;
    box->setChecked(on);
    (transfer ? pAdvTrans : pAdvConn)->setEnabled(!on);
    if (on) {
        if (keep) {
            timeout = row.Timeout->Value();
            retries = row.Retries->Value();
            delay = row.Delay->Value();
        }
        row.Timeout->SetValue(transfer ? m_options.TransTimeout : m_options.ConnTimeout);
        row.Retries->SetValue(transfer ? m_options.TransRetry : m_options.NumRetry);
        row.Delay->SetValue(transfer ? m_options.TransDelay : m_options.RetryDelay);
    } else {
        // A timeout below 1 is shown as 30, so a stored 0 appears as 30; retries and delay are
        // shown as stored.
        row.Timeout->SetValue(timeout < 1 ? 30 : timeout);
        row.Retries->SetValue(retries);
        row.Delay->SetValue(delay);
    }
}

void TfrmSiteManager::UpdateProxyPanels()
{
    // A ticked switch means the default proxy, so the editor is both disabled and given false for
    // SetUsable; unticking enables both.
    pProxy->setEnabled(!ckProxyDefault->isChecked());
    pProxy->SetUsable(!ckProxyDefault->isChecked());
}
