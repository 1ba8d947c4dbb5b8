/*
 * Builds the editor's find and replace dialog and runs its searches on the given QPlainTextEdit,
 * with the whole-word and case flags taken from the check boxes. ShowFind shows or hides the
 * replace controls and seeds the search text. FindNext searches from the caret and wraps once to
 * the start, ReplaceOne replaces only a selection equal to the search text and moves on, and
 * ReplaceAll rewrites every match as one undo step. The three action buttons are enabled only
 * while the search box holds text.
 */
#include "tfindreplace.h"

#include "dialogutil.h"

#include <QtGui/QTextCursor>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

TFindDialog::TFindDialog(QPlainTextEdit *editor, QWidget *parent) : QDialog(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("TFindDialog"));
    auto *grid = new QGridLayout(this);
    eFind = Named(new QLineEdit(this), "eFind");
    eReplace = Named(new QLineEdit(this), "eReplace");
    AddRow(grid, 0, QStringLiteral("查找内容(&N):"), eFind);
    AddRow(grid, 1, QStringLiteral("替换为(&P):"), eReplace);
    // The replace row's label, taken from the grid so ShowFind can hide it together with its edit.
    m_replaceRow = grid->itemAtPosition(1, 0)->widget();
    ckWholeWord = Named(new QCheckBox(QStringLiteral("全字匹配(&W)"), this), "ckWholeWord");
    ckMatchCase = Named(new QCheckBox(QStringLiteral("区分大小写(&C)"), this), "ckMatchCase");
    grid->addWidget(ckWholeWord, 2, 0, 1, 2);
    grid->addWidget(ckMatchCase, 3, 0, 1, 2);

    bFindNext = Named(new QPushButton(QStringLiteral("查找下一个(&F)"), this), "bFindNext");
    bReplace = Named(new QPushButton(QStringLiteral("替换(&R)"), this), "bReplace");
    bReplaceAll = Named(new QPushButton(QStringLiteral("全部替换(&A)"), this), "bReplaceAll");
    auto *cancel = Named(new QPushButton(QStringLiteral("取消"), this), "bCancel");
    bFindNext->setDefault(true);
    grid->addWidget(bFindNext, 0, 2);
    grid->addWidget(bReplace, 1, 2);
    grid->addWidget(bReplaceAll, 2, 2);
    grid->addWidget(cancel, 3, 2);
    connect(bFindNext, &QPushButton::clicked, this, &TFindDialog::FindNext);
    connect(bReplace, &QPushButton::clicked, this, &TFindDialog::ReplaceOne);
    connect(bReplaceAll, &QPushButton::clicked, this, &TFindDialog::ReplaceAll);
    connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
    connect(eFind, &QLineEdit::textChanged, this, [this](const QString &text) {
        for (QPushButton *b : {bFindNext, bReplace, bReplaceAll})
            b->setEnabled(!text.isEmpty());
    });
}

void TFindDialog::ShowFind(bool replace)
{
    setWindowTitle(replace ? QStringLiteral("替换") : QStringLiteral("查找"));
    for (QWidget *w : {static_cast<QWidget *>(eReplace), m_replaceRow, static_cast<QWidget *>(bReplace),
                       static_cast<QWidget *>(bReplaceAll)})
        w->setVisible(replace);
    const QString selected = m_editor->textCursor().selectedText();
    // A selection across lines holds ParagraphSeparator and is not taken, since the one-line box
    // cannot hold it.
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
        eFind->setText(selected);
    eFind->selectAll();
    // Emitted by hand because setText does not signal an unchanged text, as on the first show with
    // an empty box, and the buttons must still match the box.
    emit eFind->textChanged(eFind->text());
    show();
    raise();
    activateWindow();
    eFind->setFocus();
}

bool TFindDialog::HasSearch() const
{
    return !eFind->text().isEmpty();
}

QTextDocument::FindFlags TFindDialog::Flags() const
{
    QTextDocument::FindFlags flags;
    if (ckWholeWord->isChecked())
        flags |= QTextDocument::FindWholeWords;
    if (ckMatchCase->isChecked())
        flags |= QTextDocument::FindCaseSensitively;
    return flags;
}

void TFindDialog::NotFound()
{
    // With the dialog hidden, as when find-next is pressed in the editor, the message box belongs
    // to the editor's window, and it always carries that window's title.
    QMessageBox::information(isVisible() ? static_cast<QWidget *>(this) : m_editor->window(),
                             m_editor->window()->windowTitle(), QStringLiteral("找不到“%1”").arg(eFind->text()));
}

bool TFindDialog::FindNext()
{
    const QString text = eFind->text();
    if (text.isEmpty())
        return false;
    // The first search runs forward from the caret and selects a match; when it fails, a second
    // search from position 0 gives the single wrap.
    if (m_editor->find(text, Flags()))
        return true;
    const QTextCursor found = m_editor->document()->find(text, 0, Flags());
    if (found.isNull()) {
        NotFound();
        return false;
    }
    m_editor->setTextCursor(found);
    return true;
}

void TFindDialog::ReplaceOne()
{
    QTextCursor cursor = m_editor->textCursor();
    const Qt::CaseSensitivity cs = ckMatchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Only a selection equal to the search text is replaced, ignoring case unless the box is
    // checked; otherwise the call just finds, so the first click selects a match and the next one
    // replaces it.
    if (cursor.hasSelection() && cursor.selectedText().compare(eFind->text(), cs) == 0)
        cursor.insertText(eReplace->text());
    FindNext();
}

int TFindDialog::ReplaceAll()
{
    const QString text = eFind->text();
    if (text.isEmpty())
        return 0;
    int count = 0;
    QTextCursor edit(m_editor->document());
    // The edit block makes every replacement a single undo step.
    edit.beginEditBlock();
    QTextCursor found = m_editor->document()->find(text, 0, Flags());
    while (!found.isNull()) {
        found.insertText(eReplace->text());
        ++count;
        // The search resumes after the inserted text, so replacing "a" with "aa" moves on instead
        // of finding its own insertion forever.
        found = m_editor->document()->find(text, found, Flags());
    }
    edit.endEditBlock();
    if (count == 0)
        NotFound();
    return count;
}
