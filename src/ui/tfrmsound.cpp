/*
 * A dialog that sets one sound event to no sound, one of five system sounds or a wave file. SetRow
 * loads a TSoundEvent into the radio buttons, list and file field, Row builds the result back on a
 * copy of that event, and the test button passes the current choice to the OnPlaySound callback.
 * Type 0 is no sound, 1 a system sound and 2 a file.
 */
#include "tfrmsound.h"

#include "dialogutil.h"
#include "optionspage.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

TfrmSound::TfrmSound(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmSound"));
    setWindowTitle(QStringLiteral("声音事件"));
    auto *outer = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    auto *picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MediaVolume).pixmap(32, 32));
    lEvent = Named(new QLabel(QStringLiteral("声音事件设置给:"), this), "lEvent");
    head->addWidget(picture);
    head->addWidget(lEvent, 1);
    outer->addLayout(head);

    auto *grid = new QGridLayout;
    outer->addLayout(grid);
    rbNoSound = Named(new QRadioButton(QStringLiteral("无声音(&N)"), this), "rbNoSound");
    rbSystem = Named(new QRadioButton(QStringLiteral("系统声音(&S):"), this), "rbSystem");
    rbFile = Named(new QRadioButton(QStringLiteral("来自文件(&F):"), this), "rbFile");
    cbSystem = Named(new QComboBox(this), "cbSystem");
    // Five entries, matching the 0 to 4 range that SetRow accepts for System.
    for (int s = 0; s < 5; ++s)
        cbSystem->addItem(SystemSoundListItem(s));
    cbSystem->setAccessibleName(QStringLiteral("系统声音"));
    eFile = Named(new QLineEdit(this), "eFile");
    // Read-only, so only the browse dialog sets the file.
    eFile->setReadOnly(true);
    eFile->setAccessibleName(QStringLiteral("来自文件"));
    bBrowse = Named(new QPushButton(QStringLiteral("浏览(&B)"), this), "bBrowse");
    grid->addWidget(rbNoSound, 0, 0, 1, 3);
    grid->addWidget(rbSystem, 1, 0);
    grid->addWidget(cbSystem, 1, 1, 1, 2);
    grid->addWidget(rbFile, 2, 0);
    grid->addWidget(eFile, 2, 1);
    grid->addWidget(bBrowse, 2, 2);
    grid->setColumnStretch(1, 1);

    QPushButton *bOk = OkCancelButtons(this, outer, QStringLiteral("确定(&O)"), QStringLiteral("取消(&C)"));
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    bTest = Named(new QPushButton(QStringLiteral("测试"), this), "bTest");
    // The cast relies on OK sitting in a QDialogButtonBox; the test button joins that box with the
    // action role.
    static_cast<QDialogButtonBox *>(bOk->parentWidget())->addButton(bTest, QDialogButtonBox::ActionRole);
    connect(bTest, &QPushButton::clicked, this, &TfrmSound::TestClick);
    for (QRadioButton *rb : {rbNoSound, rbSystem, rbFile})
        connect(rb, &QRadioButton::toggled, this, &TfrmSound::UpdateEnabling);
    connect(cbSystem, &QComboBox::currentIndexChanged, this, &TfrmSound::UpdateEnabling);
    connect(bBrowse, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, QStringLiteral("打开"), eFile->text());
        dialog.setDefaultSuffix(QStringLiteral("WAV"));
        dialog.setNameFilters({QStringLiteral("波形文件 (*.WAV *.wav)"), QStringLiteral("所有文件 (*)")});
        dialog.setFileMode(QFileDialog::ExistingFile);
        // A cancelled dialog, or one with no selection, leaves the file unchanged.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            eFile->setText(dialog.selectedFiles().first());
            UpdateEnabling();
        }
    });
    // An empty event gives the starting state: no sound, the first system entry and no file.
    SetRow(TSoundEvent{});
    resize(400, sizeHint().height());
}

void TfrmSound::SetRow(const TSoundEvent &row)
{
    m_row = row;
    if (!row.Name.isEmpty())
        lEvent->setText(QStringLiteral("设置声音事件: ") + row.Name);
    (row.Type == 1 ? rbSystem : row.Type == 2 ? rbFile : rbNoSound)->setChecked(true);
    cbSystem->setCurrentIndex(row.System >= 0 && row.System < 5 ? row.System : 0);
    eFile->setText(row.Filename);
    UpdateEnabling();
}

TSoundEvent TfrmSound::Row() const
{
    // Starting from m_row keeps Name and any other field that SetRow was given.
    TSoundEvent row = m_row;
    row.Type = rbSystem->isChecked() ? 1 : rbFile->isChecked() ? 2 : 0;
    // An empty list gives -1, which is stored as 0.
    row.System = qMax(0, cbSystem->currentIndex());
    row.Filename = eFile->text();
    return row;
}

void TfrmSound::UpdateEnabling()
{
    const bool system = rbSystem->isChecked(), file = rbFile->isChecked();
    cbSystem->setEnabled(system);
    eFile->setEnabled(file);
    bBrowse->setEnabled(file);
    // Testing needs either a selected system entry or a chosen file.
    bTest->setEnabled((system && cbSystem->currentIndex() >= 0) || (file && !eFile->text().isEmpty()));
}

void TfrmSound::TestClick()
{
    // Nothing plays when the button is off or no callback is set; the wait cursor stays up while
    // the callback runs.
    if (!bTest->isEnabled() || !OnPlaySound)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    OnPlaySound(Row());
    QApplication::restoreOverrideCursor();
}
