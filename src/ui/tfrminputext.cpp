/*
 * Shows a modal dialog with two line edits, an extension and a program path, plus a browse button
 * that fills the program box from a file picker. Edit is the entry point: it fills the boxes
 * through SetAssociation, runs the dialog and copies the trimmed values back only when the dialog
 * is accepted. The OK button is wired to OkClick rather than straight to accept, so the dialog is
 * accepted only when both values are present and the extension holds none of the refused
 * characters.
 */
#include "tfrminputext.h"

#include "dialogutil.h"
#include "optionspage.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

TfrmInputExt::TfrmInputExt(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmInputExt"));
    setWindowTitle(QStringLiteral("文件关联"));
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(Note(this, QStringLiteral("请指定要关联的扩展名以及用于查看该类型文件的应用程序")));
    auto *grid = new QGridLayout;
    outer->addLayout(grid);
    eExt = Named(new QLineEdit(this), "eExt");
    CapitalsOnly(eExt);
    eProgram = Named(new QLineEdit(this), "eProgram");
    auto *bBrowse = Named(new QPushButton(QStringLiteral("..."), this), "bBrowse");
    bBrowse->setAccessibleName(QStringLiteral("浏览应用程序"));
    bBrowse->setMaximumWidth(32);
    AddRow(grid, 0, QStringLiteral("扩展名:"), eExt);
    AddRow(grid, 1, QStringLiteral("应用程序:"), eProgram);
    grid->addWidget(bBrowse, 1, 2);
    connect(OkCancelButtons(this, outer), &QPushButton::clicked, this, &TfrmInputExt::OkClick);
    connect(bBrowse, &QPushButton::clicked, this, [this] {
        // The picker opens at whatever the program box already holds; cancelling it returns an
        // empty string, which leaves the box unchanged.
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("打开"), eProgram->text());
        if (!file.isEmpty())
            eProgram->setText(file);
    });
    resize(420, sizeHint().height());
}

void TfrmInputExt::SetAssociation(const QString &ext, const QString &program)
{
    eExt->setText(ext.isEmpty() ? QStringLiteral(".") : ext.toUpper());
    eProgram->setText(program);
}

QString TfrmInputExt::Extension() const
{
    // Trims first and then drops one leading dot, so " .TXT " gives "TXT" and a box holding only
    // "." gives an empty extension.
    QString ext = eExt->text().trimmed();
    if (ext.startsWith(u'.'))
        ext.remove(0, 1);
    return ext;
}

QString TfrmInputExt::Program() const
{
    return eProgram->text().trimmed();
}

void TfrmInputExt::OkClick()
{
    // Extension() and Program() trim, so boxes holding only blanks, or only the "." that
    // SetAssociation shows for an empty extension, count as empty here.
    const bool noExt = Extension().isEmpty();
    const bool noProgram = Program().isEmpty();
    if (noExt && noProgram) {
        reject();
        return;
    }
    if (noExt || noProgram) {
        (noExt ? eExt : eProgram)->setFocus();
        return;
    }
    // The extension names a stored value: these would split or nest it.
    static const QString kRefused = QStringLiteral("=/\\ \t");
    for (QChar c : Extension()) {
        if (kRefused.contains(c)) {
            QMessageBox::warning(this, windowTitle(), QStringLiteral("扩展名 “%1” 无效。").arg(Extension()));
            eExt->setFocus();
            return;
        }
    }
    accept();
}

bool TfrmInputExt::Edit(QWidget *parent, QString &ext, QString &program)
{
    // ext and program are written only on acceptance, so a cancelled dialog leaves the caller's
    // strings as they were.
    TfrmInputExt dialog(parent);
    dialog.SetAssociation(ext, program);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    ext = dialog.Extension();
    program = dialog.Program();
    return true;
}
