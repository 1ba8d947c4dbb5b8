/*
 * Collects one hand-typed FTP transfer in a modal dialog: the direction, the local and remote
 * paths, and either the current connection or a typed host with port, log-in, passive and proxy
 * switches. The owner builds it, can preset the public fields through the Set methods (each writes
 * the field and its control), and reads the fields back after exec() answers mrOk or mrYes. Until
 * then the controls hold the edits. CheckInput fills in defaults, refuses incomplete input with a
 * warning, and only then copies the controls into the fields. The anonymous switch swaps the
 * log-in boxes between what was typed and the anonymous name with the constructor's address.
 */
#include "tfrmmanualtransfer.h"

#include "dialogutil.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace {
// The standard FTP control port, used whenever the port box does not hold a usable number.
constexpr int kDefaultPort = 21;

// A port number as typed; anything that is not one means the FTP port.
int PortFromText(const QString &text)
{
    bool ok = false;
    // toInt fails on anything but an optional sign and digits, so " 2121 " gives 2121, while
    // "abc", "", "0" and "70000" all give 21.
    const int port = text.trimmed().toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? port : kDefaultPort;
}
}  // namespace

TfrmManualTransfer::TfrmManualTransfer(const QString &userEmail, QWidget *parent)
    : QDialog(parent), m_userEmail(userEmail)
{
    setObjectName(QStringLiteral("frmManualTransfer"));
    setWindowTitle(QStringLiteral("手动文件传输"));
    // Anonymous log-in is on by default, so the password starts as the address an anonymous log-in
    // sends; SetPassword further down puts it into its box.
    Password = userEmail;

    rbDownload = Named(new QRadioButton(QStringLiteral("下载"), this), "rbDownload");
    rbUpload = Named(new QRadioButton(QStringLiteral("上传"), this), "rbUpload");
    auto *directions = new QButtonGroup(this);
    directions->addButton(rbDownload, tdDownload);
    directions->addButton(rbUpload, tdUpload);
    auto *directionLabel = new QLabel(QStringLiteral("传输类型:"), this);
    for (QRadioButton *b : {rbDownload, rbUpload}) {
        b->setAccessibleName(b->text());
        b->setAccessibleDescription(directionLabel->text());
    }
    // Direction follows a click at once, while the other fields only take their controls' values
    // in CheckInput.
    connect(directions, &QButtonGroup::idClicked, this, [this](int id) { Direction = quint8(id); });

    eLocal = Named(new QLineEdit(this), "eLocal");
    Button4 = Named(new QPushButton(QStringLiteral("..."), this), "Button4");
    Button4->setAccessibleName(QStringLiteral("浏览本地文件"));
    Button4->setAutoDefault(false);
    // The button is just wide enough for four dots plus 16 pixels of padding.
    Button4->setFixedWidth(Button4->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    connect(Button4, &QPushButton::clicked, this, [this] {
        const QString start = QFileInfo(eLocal->text()).path();
        // The dialog reads DefaultLocalDir when it is clicked, not when it is built, so a folder
        // the owner sets after construction still counts. With text such as "/home/u/a.txt" the
        // dialog starts in "/home/u" instead.
        const QString file = QFileDialog::getOpenFileName(this, QString(), eLocal->text().isEmpty() ? DefaultLocalDir : start);
        if (!file.isEmpty())
            SetLocalPath(file);
    });
    eRemote = Named(new QLineEdit(this), "eRemote");

    rbServer0 = Named(new QRadioButton(QStringLiteral("使用当前服务器"), this), "rbServer0");
    rbServer1 = Named(new QRadioButton(QStringLiteral("使用下面指定的服务器"), this), "rbServer1");
    auto *servers = new QButtonGroup(this);
    servers->addButton(rbServer0, 0);
    servers->addButton(rbServer1, 1);
    for (QRadioButton *b : {rbServer0, rbServer1})
        b->setAccessibleName(b->text());
    // The group ids 0 and 1 are exactly the ServerChoice values, so the id goes straight to the
    // setter.
    connect(servers, &QButtonGroup::idClicked, this, &TfrmManualTransfer::SetServerChoice);

    pServer1 = Named(new QWidget(this), "pServer1");
    eHost = Named(new QLineEdit(pServer1), "eHost");
    ePort = Named(new QLineEdit(pServer1), "ePort");
    // The box is as wide as seven digits plus 12 pixels, which is room for any port up to 65535.
    ePort->setMaximumWidth(ePort->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    ckAnonymous = Named(new QCheckBox(QStringLiteral("匿名登录"), pServer1), "ckAnonymous");
    eUsername = Named(new QLineEdit(pServer1), "eUsername");
    ePassword = Named(new QLineEdit(pServer1), "ePassword");
    ckPassive = Named(new QCheckBox(QStringLiteral("被动 (PASV) 模式"), pServer1), "ckPassive");
    ckBypassProxy = Named(new QCheckBox(QStringLiteral("绕过代理设置"), pServer1), "ckBypassProxy");
    for (QCheckBox *b : {ckAnonymous, ckPassive, ckBypassProxy})
        b->setAccessibleName(b->text());
    // This runs on a user click only, so setChecked inside SetAnonymous cannot call it again.
    connect(ckAnonymous, &QCheckBox::clicked, this, &TfrmManualTransfer::SetAnonymous);

    auto *serverGrid = new QGridLayout(pServer1);
    // The 20 pixel left margin indents the server boxes under the two server radio buttons.
    serverGrid->setContentsMargins(20, 0, 0, 0);
    serverGrid->addWidget(LabelFor(QStringLiteral("主机:"), eHost), 0, 0);
    serverGrid->addWidget(eHost, 0, 1);
    serverGrid->addWidget(LabelFor(QStringLiteral("端口:"), ePort), 0, 2);
    serverGrid->addWidget(ePort, 0, 3);
    serverGrid->addWidget(ckAnonymous, 1, 1, 1, 3);
    serverGrid->addWidget(LabelFor(QStringLiteral("用户名:"), eUsername), 2, 0);
    serverGrid->addWidget(eUsername, 2, 1, 1, 3);
    serverGrid->addWidget(LabelFor(QStringLiteral("密码:"), ePassword), 3, 0);
    serverGrid->addWidget(ePassword, 3, 1, 1, 3);
    serverGrid->addWidget(ckPassive, 4, 1);
    serverGrid->addWidget(ckBypassProxy, 4, 2, 1, 2);
    serverGrid->setColumnStretch(1, 1);

    auto *paths = new QGridLayout;
    paths->addWidget(directionLabel, 0, 0);
    auto *directionRow = new QHBoxLayout;
    directionRow->addWidget(rbDownload);
    directionRow->addWidget(rbUpload);
    directionRow->addStretch(1);
    paths->addLayout(directionRow, 0, 1, 1, 2);
    paths->addWidget(LabelFor(QStringLiteral("本地文件:"), eLocal), 1, 0);
    paths->addWidget(eLocal, 1, 1);
    paths->addWidget(Button4, 1, 2);
    paths->addWidget(LabelFor(QStringLiteral("远程文件:"), eRemote), 2, 0);
    paths->addWidget(eRemote, 2, 1, 1, 2);
    paths->setColumnMinimumWidth(1, 320);

    auto *Button3 = Named(new QPushButton(QStringLiteral("开始传输"), this), "Button3");
    auto *Button1 = Named(new QPushButton(QStringLiteral("确定"), this), "Button1");
    auto *Button2 = Named(new QPushButton(QStringLiteral("取消"), this), "Button2");
    // Enter triggers OK (queue only). Turning off auto-default stops the start, cancel and browse
    // buttons from taking Enter when they have focus.
    Button1->setDefault(true);
    Button3->setAutoDefault(false);
    Button2->setAutoDefault(false);
    // mrYes is 2, so exec() returns it as a result distinct from Accepted and Rejected.
    connect(Button3, &QPushButton::clicked, this, [this] { Finish(mrYes); });
    connect(Button1, &QPushButton::clicked, this, [this] { Finish(mrOk); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);  // Escape does the same
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button3);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    auto *main = new QVBoxLayout(this);
    main->addLayout(paths);
    main->addSpacing(6);
    main->addWidget(rbServer0);
    main->addWidget(rbServer1);
    main->addWidget(pServer1);
    main->addSpacing(6);
    main->addLayout(buttons);
    // The window keeps the size its layout asks for, so the user cannot resize it.
    main->setSizeConstraint(QLayout::SetFixedSize);

    // These calls push the field defaults into the freshly made controls. SetAnonymous comes after
    // SetUserName and SetPassword so that it sees the preset "anonymous" name and sets the boxes
    // to the anonymous log-in. SetConnected(false) leaves rbServer0 disabled until the owner
    // reports a connection.
    SetDirection(Direction);
    SetLocalPath(LocalPath);
    SetRemotePath(RemotePath);
    SetServerChoice(ServerChoice);
    SetHost(Host);
    SetPort(Port);
    SetUserName(UserName);
    SetPassword(Password);
    SetAnonymous(Anonymous);
    SetPassive(Passive);
    SetBypassProxy(BypassProxy);
    SetConnected(false);
}

void TfrmManualTransfer::SetDirection(quint8 direction)
{
    Direction = direction;
    rbUpload->setChecked(direction == tdUpload);
    rbDownload->setChecked(direction == tdDownload);
}

void TfrmManualTransfer::SetLocalPath(const QString &text)
{
    LocalPath = text;
    eLocal->setText(text);
}

void TfrmManualTransfer::SetRemotePath(const QString &text)
{
    RemotePath = text;
    eRemote->setText(text);
}

void TfrmManualTransfer::SetHost(const QString &text)
{
    Host = text;
    eHost->setText(text);
}

void TfrmManualTransfer::SetPort(int port)
{
    Port = port;
    ePort->setText(QString::number(port));
}

void TfrmManualTransfer::SetUserName(const QString &text)
{
    UserName = text;
    eUsername->setText(text);
}

void TfrmManualTransfer::SetPassword(const QString &text)
{
    Password = text;
    ePassword->setText(text);
}

void TfrmManualTransfer::SetServerChoice(int choice)
{
    ServerChoice = choice;
    (choice == 0 ? rbServer0 : rbServer1)->setChecked(true);
    // Disabling the panel greys every typed-server control while the current connection is chosen.
    pServer1->setEnabled(choice != 0);
    // Reapplies the anonymous switch when the typed server is chosen, so the log-in boxes again
    // show the anonymous name or the typed log-in, as Anonymous says.
    if (choice == 1)
        SetAnonymous(Anonymous);
}

void TfrmManualTransfer::SetAnonymous(bool on)
{
    Anonymous = on;
    ckAnonymous->setChecked(on);
    // With anonymous on, both log-in boxes are read-only displays and CheckInput skips the
    // user-name check.
    eUsername->setEnabled(!on);
    ePassword->setEnabled(!on);
    // Turning anonymous off restores what was saved when it was turned on. For example, "bob" and
    // "pw" become anonymous and the address, and then "bob" and "pw" come back.
    if (!on) {
        ePassword->setEchoMode(QLineEdit::Password);
        eUsername->setText(m_typedUser);
        ePassword->setText(m_typedPassword);
        return;
    }
    // The anonymous password is an address rather than a secret, so it is shown in clear.
    ePassword->setEchoMode(QLineEdit::Normal);
    // A name that reads anonymous already is what this switch shows, not what the user typed.
    if (eUsername->text().toLower() != QLatin1String("anonymous")) {
        m_typedUser = eUsername->text();
        m_typedPassword = ePassword->text();
    }
    eUsername->setText(QStringLiteral("anonymous"));
    ePassword->setText(m_userEmail);
}

void TfrmManualTransfer::SetPassive(bool on)
{
    Passive = on;
    ckPassive->setChecked(on);
}

void TfrmManualTransfer::SetBypassProxy(bool on)
{
    BypassProxy = on;
    ckBypassProxy->setChecked(on);
}

void TfrmManualTransfer::SetConnected(bool on)
{
    Connected = on;
    // Choosing the current connection needs a live connection and a known host, and
    // SetConnected(true) also switches the choice to that connection.
    rbServer0->setEnabled(on && !Host.isEmpty());
    if (on)
        SetServerChoice(0);
}

void TfrmManualTransfer::Refuse(const char *message)
{
    // The warning carries the program name as its title and only an OK button.
    QMessageBox::warning(this, QStringLiteral("Tarnel"), QString::fromUtf8(message), QMessageBox::Ok);
}

// Refusals happen in order and stop at the first one. Text already rewritten above a refusal (a
// default folder, slashes) stays in the boxes.
bool TfrmManualTransfer::CheckInput()
{
    if (rbDownload->isChecked()) {
        // For a download, an empty local box means the local pane's folder. Only when that is
        // empty too does the check refuse.
        if (eLocal->text().isEmpty())
            eLocal->setText(DefaultLocalDir);
        if (eLocal->text().isEmpty()) {
            Refuse("请输入本地目录和 (或) 本地文件名");
            return false;
        }
        // Backslashes become slashes first, so "\pub\a.txt" passes as "/pub/a.txt". "pub/a.txt"
        // fails for lacking the leading '/', and "/pub/" fails because it names a folder and not a
        // file.
        eRemote->setText(QString(eRemote->text()).replace(u'\\', u'/'));
        const QString remote = eRemote->text();
        if (remote.isEmpty() || !remote.startsWith(u'/') || remote.endsWith(u'/')) {
            Refuse("请输入远程文件的路径和文件名");
            return false;
        }
    } else {
        if (eLocal->text().isEmpty()) {
            Refuse("请输入本地文件的路径和文件名");
            return false;
        }
        // A bare name is taken as being in the local pane's folder. For example, "a.txt" with
        // folder "/home/u" becomes "/home/u/a.txt". An empty folder gives "/a.txt".
        if (!eLocal->text().contains(u'/')) {
            QString folder = DefaultLocalDir;
            if (!folder.endsWith(u'/'))
                folder += u'/';
            eLocal->setText(folder + eLocal->text());
        }
        // The upload source must exist as a regular file, so a folder or a missing path is
        // refused.
        if (!QFileInfo(eLocal->text()).isFile()) {
            Refuse("请输入本地文件的路径和文件名");
            return false;
        }
        // An empty upload target is the remote pane's folder, or the root when that is unknown.
        if (eRemote->text().isEmpty())
            eRemote->setText(DefaultRemoteDir.isEmpty() ? QStringLiteral("/") : DefaultRemoteDir);
    }
    // Host, log-in and passive come from the boxes only for a typed server. With the current
    // connection, the owner's presets and SiteTag are left as they were.
    if (UsesTypedServer()) {
        if (eHost->text().trimmed().isEmpty()) {
            Refuse("请输入一个有效的主机名");
            return false;
        }
        if (!ckAnonymous->isChecked() && eUsername->text().isEmpty()) {
            Refuse("请输入用户名");
            return false;
        }
        Host = eHost->text().trimmed();
        // An unusable port falls back to 21 rather than being refused.
        Port = PortFromText(ePort->text());
        UserName = eUsername->text();
        Password = ePassword->text();
        Passive = ckPassive->isChecked();
        // A typed server is no stored site: its transfers must not count for the current one.
        SiteTag = TSiteTag();
    }
    // Proxy bypass, paths and direction are taken for either server choice.
    BypassProxy = ckBypassProxy->isChecked();
    LocalPath = eLocal->text();
    RemotePath = eRemote->text();
    Direction = rbUpload->isChecked() ? tdUpload : tdDownload;
    return true;
}

void TfrmManualTransfer::Finish(int result)
{
    // A refusal leaves the dialog open, so exec() returns only after valid input or cancel.
    if (CheckInput())
        done(result);
}
