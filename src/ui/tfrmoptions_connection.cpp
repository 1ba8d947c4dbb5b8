// The options pages about connecting and transferring: connection, transfer, file types,
// file options, log and proxy.
#include "tfrmoptions.h"

#include "dialogutil.h"
#include "helpers.h"
#include "optionspage.h"
#include "tfrmselectfolder.h"
#include "tproxyeditor.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

QWidget *TfrmOptions::BuildConnectionPage()
{
    auto *tsConnection = Named(new QWidget, "tsConnection");
    auto *page = new QVBoxLayout(tsConnection);

    auto *settings = AddGroup(page, QStringLiteral("默认连接设置"));
    TNumericEdit *eTimeout = nullptr, *eAttempt = nullptr, *eDelay = nullptr, *eMaxThread = nullptr;
    // Each row gives the edit to fill, its object name, label, minimum, default and maximum, the
    // option it binds to, and whether "秒" follows. For example, the connection timeout runs from 1
    // to 1000 seconds with default 30.
    QGridLayout *grid =
        NumberRows(settings, {{&eTimeout, "eTimeout", "连接超时:", 1, 30, 1000, &m_options.ConnTimeout, true},
                              {&eAttempt, "eAttempt", "重试次数:", 0, 1, 1000, &m_options.NumRetry, false},
                              {&eDelay, "eDelay", "重试间隔时间:", 0, 5, 1000, &m_options.RetryDelay, true},
                              {&eMaxThread, "eMaxThread", "最大连接数:", 1, 4, 10, &m_options.MaxThread, false}});
    auto *ckReuseConn = CheckBox(settings, "ckReuseConn", QStringLiteral("重用已登录的连接"), false);
    // The four number rows fill grid rows 0 to 3, so the reuse switch goes on row 4 across the
    // three used columns.
    grid->addWidget(Bound(ckReuseConn, m_options.ReuseConnections), 4, 0, 1, 3);

    auto *anonymous = AddGroup(page, QStringLiteral("匿名 FTP 登录"));
    auto *anonymousRows = new QVBoxLayout(anonymous);
    // The address is not bound, because StoreConnectionPages replaces an empty box with a
    // placeholder.
    eUserEmail = Named(new QLineEdit(m_options.UserEmail, anonymous), "eUserEmail");
    anonymousRows->addWidget(LabelFor(QStringLiteral("匿名登录 FTP 站点时使用该密码:"), eUserEmail));
    anonymousRows->addWidget(eUserEmail);

    auto *keepAlive = AddGroup(page, QStringLiteral("连接维持设置"));
    auto *keepRows = new QVBoxLayout(keepAlive);
    auto *ckKeepAlive = CheckBox(keepAlive, "ckKeepAlive", QStringLiteral("启用连接维持"), false);
    Bound(ckKeepAlive, m_options.EnableKeepAlive);
    keepRows->addWidget(ckKeepAlive);
    auto *interval = new QHBoxLayout;
    TNumericEdit *eKeep1 = nullptr, *eKeep2 = nullptr;
    interval->addWidget(NumberBox(eKeep1, keepAlive, "eKeep1", 1, 20, 1000, NoArrows));
    interval->addWidget(NumberBox(eKeep2, keepAlive, "eKeep2", 1, 30, 1000, NoArrows));
    // Inserting at position 1 puts "和" between the two boxes, so the row reads: first box, 和,
    // second box, 秒。
    interval->insertWidget(1, new QLabel(QStringLiteral("和"), keepAlive));
    // The explanation label below is the buddy of the first box only, so the second box is named
    // by hand.
    eKeep2->setAccessibleName(QStringLiteral("随机时间间隔的上限 (秒)"));
    interval->addWidget(new QLabel(QStringLiteral("秒。"), keepAlive));
    interval->addStretch(1);
    auto *explanation = LabelFor(QStringLiteral("以介于以下两个值之间的随机时间间隔发送诸如“PWD”、“TYPE I”、“REST 0”等维持连接的命令:"),
                                 eKeep1);
    explanation->setWordWrap(true);
    keepRows->addWidget(explanation);
    keepRows->addLayout(interval);
    auto *ckUseNoop = CheckBox(keepAlive, "ckUseNoop", QStringLiteral("使用 NOOP 命令维持连接"), false);
    Bound(ckUseNoop, m_options.UseNOOPCommand);
    keepRows->addWidget(ckUseNoop);
    Bound(eKeep1, m_options.KeepAliveInteval1);
    Bound(eKeep2, m_options.KeepAliveInteval2);
    EnableWith(ckKeepAlive, {eKeep1, eKeep2, ckUseNoop});

    auto *cache = AddGroup(page, QStringLiteral("目录缓存"));
    auto *cacheRows = new QVBoxLayout(cache);
    // The switch is not bound, because the stored value also depends on the lifetime being above
    // zero.
    ckDirCache = CheckBox(cache, "ckDirCache", QStringLiteral("启用目录缓存"), m_options.DirCacheEnabled);
    cacheRows->addWidget(ckDirCache);
    auto *lifetime = new QHBoxLayout;
    // Hours run from 0 to 100 with arrows that stop at the ends. Minutes and seconds run from 0 to
    // 59 and wrap.
    lifetime->addWidget(NumberBox(eDirCacheH, cache, "eDirCacheH", 0, 0, 100, Arrows));
    auto *hours = new QLabel(QStringLiteral("小时"), cache);
    lifetime->addWidget(hours);
    lifetime->addWidget(NumberBox(eDirCacheM, cache, "eDirCacheM", 0, 0, 59, WrappingArrows));
    lifetime->addWidget(LabelFor(QStringLiteral("分钟"), eDirCacheM));
    lifetime->addWidget(NumberBox(eDirCacheS, cache, "eDirCacheS", 0, 0, 59, WrappingArrows));
    lifetime->addWidget(LabelFor(QStringLiteral("秒"), eDirCacheS));
    lifetime->addStretch(1);
    // The label is inserted at the front after the rest of the row is built. "小时" is made as a
    // plain QLabel, so it gets its buddy on the next line.
    lifetime->insertWidget(0, LabelFor(QStringLiteral("目录被缓存的时间上限:"), eDirCacheH));
    hours->setBuddy(eDirCacheH);
    eDirCacheH->setAccessibleName(QStringLiteral("目录被缓存的时间上限: 小时"));
    cacheRows->addLayout(lifetime);
    Bound(eDirCacheH, m_options.DirCacheHours);
    Bound(eDirCacheM, m_options.DirCacheMinutes);
    Bound(eDirCacheS, m_options.DirCacheSeconds);
    EnableWith(ckDirCache, {eDirCacheH, eDirCacheM, eDirCacheS});

    page->addStretch(1);
    return tsConnection;
}

QWidget *TfrmOptions::BuildTransferPage()
{
    auto *tsTransfer = Named(new QWidget, "tsTransfer");
    auto *page = new QVBoxLayout(tsTransfer);

    auto *settings = AddGroup(page, QStringLiteral("默认传输设置"));
    TNumericEdit *eTransTimeout = nullptr, *eTransRetry = nullptr, *eTransDelay = nullptr;
    NumberRows(settings, {{&eTransTimeout, "eTransTimeout", "传输超时:", 1, 30, 1000, &m_options.TransTimeout, true},
                          {&eTransRetry, "eTransRetry", "重试次数:", 0, 1, 1000, &m_options.TransRetry, false},
                          {&eTransDelay, "eTransDelay", "重试间隔时间:", 0, 5, 1000, &m_options.TransDelay, true}});

    auto *ftp = AddGroup(page, QStringLiteral("FTP 选项"));
    auto *ftpRows = new QVBoxLayout(ftp);
    auto *eExtraListCmd = Bound(Named(new QLineEdit(ftp), "eExtraListCmd"), m_options.ListExtraCmd);
    ftpRows->addWidget(LabelFor(QStringLiteral("FTP 附加 LIST 命令参数:"), eExtraListCmd));
    ftpRows->addWidget(eExtraListCmd);
    ftpRows->addWidget(Note(ftp, QStringLiteral("您可以试着使用一些诸如“-a”的参数来显示隐藏文件，但具体情况应视服务器而定。]")));
    auto *ckVerify = CheckBox(ftp, "ckVerify", QStringLiteral("传输后校验文件 (服务器支持时)"), false);
    ftpRows->addWidget(Bound(ckVerify, m_options.VerifyTransfers));

    auto *passive = AddGroup(page, QStringLiteral("被动 (PASV) 模式"));
    auto *passiveRows = new QVBoxLayout(passive);
    passiveRows->addWidget(Note(passive, QStringLiteral("如果您可以连接到 FTP 服务器，但却无法传输文件的话，您可以试着启动被动 (PASV) 模式。")));
    auto *ckPasv = CheckBox(passive, "ckPasv", QStringLiteral("启用 PASV 模式"), false);
    passiveRows->addWidget(Bound(ckPasv, m_options.PassiveMode));

    page->addStretch(1);
    return tsTransfer;
}

QWidget *TfrmOptions::BuildFileTypePage()
{
    auto *tsFileType = Named(new QWidget, "tsFileType");
    auto *page = new QVBoxLayout(tsFileType);

    auto *type = AddGroup(page, QStringLiteral("默认传输类型"));
    auto *typeRows = new QVBoxLayout(type);
    rbAutodetect = Radio(type, "rbAutodetect", QStringLiteral("自动探测"));
    rbASCII = Radio(type, "rbASCII", QStringLiteral("ASCII"));
    rbBinary = Radio(type, "rbBinary", QStringLiteral("二进制"));
    for (QRadioButton *rb : {rbAutodetect, rbASCII, rbBinary})
        typeRows->addWidget(rb);
    (m_options.TransferType == 1 ? rbASCII : m_options.TransferType == 2 ? rbBinary : rbAutodetect)->setChecked(true);
    typeRows->addWidget(Note(type, QStringLiteral("建议您将传输类型设置为“自动探测”。这样的话，Tarnel 会根据文件的扩展名自动选用合适的传输类型。")));

    auto *ascii = AddGroup(page, QStringLiteral("ASCII 文件类型"));
    auto *asciiRows = new QVBoxLayout(ascii);
    eASCIIType = Named(new QLineEdit(ascii), "eASCIIType");
    CapitalsOnly(eASCIIType);
    // The list is shown upper-cased, and CapitalsOnly is applied before the text is set.
    eASCIIType->setText(m_options.ASCIIType.toUpper());
    auto *asciiLabel = LabelFor(QStringLiteral("如果您在上面选择了“自动探测”的话，请在此处指定 Tarnel 使用 ASCII 传输的文件类型:"),
                                eASCIIType);
    asciiLabel->setWordWrap(true);
    asciiRows->addWidget(asciiLabel);
    asciiRows->addWidget(eASCIIType);

    page->addStretch(1);
    return tsFileType;
}

QWidget *TfrmOptions::BuildFileOptionPage()
{
    auto *tsFileOption = Named(new QWidget, "tsFileOption");
    auto *page = new QVBoxLayout(tsFileOption);

    auto *options = AddGroup(page, QStringLiteral("文件选项"));
    auto *optionRows = new QVBoxLayout(options);
    optionRows->addWidget(new QLabel(QStringLiteral("如果目标文件传输已存在，那么:"), options));
    rbOverwrite = Radio(options, "rbOverwrite", QStringLiteral("覆盖"));
    rbResume = Radio(options, "rbResume", QStringLiteral("续传"));
    rbSkip = Radio(options, "rbSkip", QStringLiteral("跳过"));
    for (QRadioButton *rb : {rbOverwrite, rbResume, rbSkip})
        optionRows->addWidget(rb);
    (m_options.ReplaceMode == 1 ? rbOverwrite : m_options.ReplaceMode == 0 ? rbSkip : rbResume)->setChecked(true);

    auto *date = AddGroup(page, QStringLiteral("文件的日期和时间"));
    auto *dateRows = new QVBoxLayout(date);
    dateRows->addWidget(new QLabel(QStringLiteral("如果您想维持文件在服务器上的日期和时间的话，请启用该选\n项。"), date));
    dateRows->addWidget(
        Bound(CheckBox(date, "ckFileDate", QStringLiteral("从服务器获取文件的日期和时间"), false), m_options.SetDownloadedDate));

    page->addStretch(1);
    return tsFileOption;
}

QWidget *TfrmOptions::BuildLogPage()
{
    auto *tsLog = Named(new QWidget, "tsLog");
    auto *page = new QVBoxLayout(tsLog);

    auto *log = AddGroup(page, QStringLiteral("连接日志"));
    auto *logRows = new QVBoxLayout(log);
    // Each entry holds a reference into m_options, so the switch bound from it writes straight
    // into that option.
    const struct {
        const char *name, *caption;
        qint32 &option;
    } switches[] = {{"ckLogTime", "显示时间戳", m_options.LogTimeStamp},
                    {"ckLogInfo", "包含提示消息", m_options.LogInfo},
                    {"ckLogCommand", "包含客户机命令", m_options.LogCommand},
                    {"ckLogResponse", "包含服务器响应", m_options.LogResponse},
                    {"ckLogError", "包含错误消息", m_options.LogError}};
    for (const auto &s : switches)
        logRows->addWidget(Bound(CheckBox(log, s.name, QString::fromUtf8(s.caption), false), s.option));
    auto *enabledRow = new QHBoxLayout;
    auto *ckLogEnabled = Bound(CheckBox(log, "ckLogEnabled", QStringLiteral("将连接日志写入文件，并开始新的日志:"), false),
                               m_options.LogEnabled);
    cbLogType = Named(new QComboBox(log), "cbLogType");
    cbLogType->addItems({QStringLiteral("每天"), QStringLiteral("每月")});
    // Any non-zero LogType shows as monthly. On OK the index, 0 or 1, is stored.
    cbLogType->setCurrentIndex(m_options.LogType != 0 ? 1 : 0);
    cbLogType->setAccessibleName(QStringLiteral("开始新的日志:"));  // the switch before it has the whole sentence
    enabledRow->addWidget(ckLogEnabled);
    enabledRow->addWidget(cbLogType);
    enabledRow->addStretch(1);
    logRows->addLayout(enabledRow);
    EnableWith(ckLogEnabled, {cbLogType});

    auto *folder = AddGroup(page, QStringLiteral("日志文件文件夹"));
    auto *folderRows = new QVBoxLayout(folder);
    // The folder is shown with a trailing '/', and StoreConnectionPages keeps it that way unless
    // the box is empty.
    eLogDir = Named(new QLineEdit(IncludeTrailingChar(m_options.LogFolder, u'/'), folder), "eLogDir");
    auto *bLogDir = Named(new QPushButton(QStringLiteral("..."), folder), "bLogDir");
    bLogDir->setAccessibleName(QStringLiteral("浏览日志文件文件夹"));
    bLogDir->setMaximumWidth(32);
    folderRows->addWidget(LabelFor(QStringLiteral("将日志文件保存到文件夹:"), eLogDir));
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(eLogDir);
    folderRow->addWidget(bLogDir);
    folderRows->addLayout(folderRow);
    connect(bLogDir, &QPushButton::clicked, this, [this] {
        QString chosen = eLogDir->text();
        // The box changes only when SelectFolder reports a choice; otherwise it keeps what was
        // there.
        if (SelectFolder(this, QStringLiteral("选择文件夹:"), chosen))
            eLogDir->setText(chosen);
    });

    page->addStretch(1);
    return tsLog;
}

QWidget *TfrmOptions::BuildProxyPage()
{
    auto *tsProxy = Named(new QWidget, "tsProxy");
    auto *page = new QVBoxLayout(tsProxy);
    auto *proxy = AddGroup(page, QStringLiteral("FTP 代理设置"));
    auto *rows = new QVBoxLayout(proxy);
    m_proxy = new TProxyEditor(proxy);
    rows->addWidget(m_proxy);
    // The proxy fields are copied into a site proxy record because that is what the editor shows
    // and stores.
    TSiteProxy shown;
    shown.ProxyType = m_options.FtpProxyType;
    shown.ProxyHost = m_options.FtpProxyHost;
    shown.ProxyPort = m_options.FtpProxyPort;
    shown.ProxyUser = m_options.FtpProxyUsername;
    shown.ProxyPassword = m_options.FtpProxyPassword;
    m_proxy->Show(shown);
    m_options.FtpProxyType = m_proxy->Scheme();  // a scheme the list does not offer is none

    page->addStretch(1);
    return tsProxy;
}

void TfrmOptions::StoreConnectionPages()
{
    // The plain options are back already (Bound); these need more than a copy.
    TOptions &o = m_options;
    // This runs after the bindings, so the hours, minutes and seconds below are already the edited
    // ones. An empty address is replaced by AnonymousPlaceholder().
    o.UserEmail = eUserEmail->text().isEmpty() ? AnonymousPlaceholder() : eUserEmail->text();
    // A cache that keeps nothing for any time is no cache.
    o.DirCacheEnabled = ckDirCache->isChecked() && o.DirCacheHours + o.DirCacheMinutes + o.DirCacheSeconds > 0;

    o.TransferType = rbASCII->isChecked() ? 1 : rbBinary->isChecked() ? 2 : 0;
    o.ASCIIType = eASCIIType->text();
    o.ReplaceMode = rbOverwrite->isChecked() ? 1 : rbSkip->isChecked() ? 0 : 3;

    o.LogType = cbLogType->currentIndex();
    // A non-empty folder such as "logs" is stored as "logs/", and an empty box stays empty.
    o.LogFolder = eLogDir->text().isEmpty() ? QString() : IncludeTrailingChar(eLogDir->text(), u'/');

    TSiteProxy proxy;
    // The editor fills a fresh record, whose fields are then copied back into the FTP proxy
    // options one by one.
    m_proxy->Store(proxy);
    o.FtpProxyType = proxy.ProxyType;
    o.FtpProxyHost = proxy.ProxyHost;
    o.FtpProxyPort = proxy.ProxyPort;
    o.FtpProxyUsername = proxy.ProxyUser;
    o.FtpProxyPassword = proxy.ProxyPassword;
}
