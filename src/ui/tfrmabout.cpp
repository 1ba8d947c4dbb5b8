/*
 * Supplies the program icon, finds the help page and builds the about dialog: the icon on the
 * left, then selectable lines of text and an OK button on the right.
 */
#include "tfrmabout.h"

#include "dialogutil.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

QIcon ProgramIcon()
{
    QIcon icon;
    // Each size is one resource file, for example 48 gives ":/icons/48x48/tarnel.png".
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1x%1/tarnel.png").arg(size), QSize(size, size));
    return icon;
}

QString HelpPage()
{
    // Relative to the executable, so "/usr/bin/tarnel" looks in
    // "/usr/bin/../share/tarnel/help/index.html" first and then in the build-time TARNEL_HELP_DIR;
    // canonicalFilePath resolves the "..".
    const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tarnel/help/index.html");
    for (const QString &path : {installed, QStringLiteral(TARNEL_HELP_DIR "/index.html")})
        if (QFileInfo::exists(path))
            return QFileInfo(path).canonicalFilePath();
    return {};
}

TfrmAbout::TfrmAbout(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmAbout"));
    setWindowTitle(QStringLiteral("关于"));
    auto *outer = new QHBoxLayout(this);
    auto *picture = Named(new QLabel(this), "imgIcon");
    picture->setPixmap(ProgramIcon().pixmap(64, 64));
    picture->setAccessibleName(QStringLiteral("Tarnel 图标"));
    outer->addWidget(picture, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    outer->addLayout(texts, 1);
    // Adds a mouse-selectable label to the right-hand column and returns it for further styling.
    const auto line = [this, texts](const char *name, const QString &text) {
        auto *label = Named(new QLabel(text, this), name);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(label);
        return label;
    };
    QLabel *title = line("lbProduct", QStringLiteral("Tarnel %1").arg(QStringLiteral(TARNEL_VERSION)));
    QFont big = title->font();
    // 1.5 times the label's size, so 10 points become 15.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    title->setFont(big);
    line("lbPurpose", QStringLiteral("双窗格 FTP 客户端"));
    // The running and the compiled Qt versions are shown apart, since they can differ.
    line("lbQt", QStringLiteral("基于 Qt %1 (编译时 Qt %2)").arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR)));
    line("lbLicence", QStringLiteral("版权所有 © 2026 Tarnel 开发者。保留所有权利。"));
    auto *ok = Named(new QPushButton(QStringLiteral("确定"), this), "bOk");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // The stretch pushes the OK button to the bottom of the column.
    texts->addStretch(1);
    texts->addWidget(ok, 0, Qt::AlignRight);
}
