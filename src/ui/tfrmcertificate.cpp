/*
 * Builds a read-only view of one TCertificateQuestion. A warning at the top is worded and coloured
 * by whether the certificate differs from one trusted before. Below it, a grid shows the server,
 * fingerprint, subject, issuer, validity dates and verification errors, followed by two buttons.
 * Trust accepts the dialog and reject rejects it. All values are copied into widgets once in the
 * constructor, so the dialog shows a snapshot of the question.
 */
#include "tfrmcertificate.h"

#include "dialogutil.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {
QLineEdit *Shown(const QString &text, const char *name, QWidget *parent)
{
    auto *edit = Named(new QLineEdit(text, parent), name);
    edit->setReadOnly(true);
    // With the cursor at 0, a value wider than its field shows its beginning rather than its end.
    edit->setCursorPosition(0);
    return edit;
}

QString Date(const QDateTime &time)
{
    // An invalid time shows as "-"; a valid one is converted to local time before formatting.
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("-");
}
}  // namespace

TfrmCertificate::TfrmCertificate(const TCertificateQuestion &q, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCertificate"));
    setWindowTitle(QStringLiteral("证书"));

    lbWarning = Named(new QLabel(this), "lbWarning");
    lbWarning->setWordWrap(true);
    if (q.Changed) {
        lbWarning->setText(QStringLiteral("警告：此服务器出示的证书与您以前信任的证书不同！"
                                          "可能有人正在冒充该服务器。除非您确知服务器更换了证书，请拒绝。"));
        lbWarning->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    } else {
        lbWarning->setText(QStringLiteral("无法验证此服务器的证书。请向服务器管理员核对指纹，确认无误后再信任它。"));
    }

    eServer = Shown(q.Server, "eServer", this);
    eFingerprint = Shown(q.Fingerprint, "eFingerprint", this);
    // Wide enough for the whole fingerprint in the field's own font, plus 16 pixels for the frame,
    // so the fingerprint never needs scrolling.
    eFingerprint->setMinimumWidth(eFingerprint->fontMetrics().horizontalAdvance(q.Fingerprint) + 16);
    eSubject = Shown(q.Subject, "eSubject", this);
    eIssuer = Shown(q.Issuer, "eIssuer", this);
    eValidFrom = Shown(Date(q.ValidFrom), "eValidFrom", this);
    eValidTo = Shown(Date(q.ValidTo), "eValidTo", this);
    mErrors = Named(new QPlainTextEdit(q.Errors.join(QLatin1Char('\n')), this), "mErrors");
    mErrors->setReadOnly(true);
    // Room for about four lines of errors, plus 12 pixels for frame and margins, before the box
    // scrolls.
    mErrors->setMaximumHeight(mErrors->fontMetrics().lineSpacing() * 4 + 12);

    auto *grid = new QGridLayout;
    AddRow(grid, 0, QStringLiteral("服务器:"), eServer);
    AddRow(grid, 1, QStringLiteral("SHA-256 指纹:"), eFingerprint);
    AddRow(grid, 2, QStringLiteral("颁发给:"), eSubject);
    AddRow(grid, 3, QStringLiteral("颁发者:"), eIssuer);
    AddRow(grid, 4, QStringLiteral("有效期自:"), eValidFrom);
    AddRow(grid, 5, QStringLiteral("有效期至:"), eValidTo);
    AddRow(grid, 6, QStringLiteral("验证错误:"), mErrors);

    bTrust = Named(new QPushButton(QStringLiteral("信任并记住(&T)"), this), "bTrust");
    bReject = Named(new QPushButton(QStringLiteral("拒绝(&R)"), this), "bReject");
    // Reject is both the default button and the focused one, so pressing Enter refuses the
    // certificate.
    bReject->setDefault(true);
    connect(bTrust, &QPushButton::clicked, this, &QDialog::accept);
    connect(bReject, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bTrust);
    buttons->addWidget(bReject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbWarning);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    bReject->setFocus();
}
