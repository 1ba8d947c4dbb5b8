#pragma once
#include <QtGui/QTextDocument>
#include <QtWidgets/QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The find and the replace box of the text editor, one non-modal dialog in two modes.
class TFindDialog : public QDialog {
    Q_OBJECT

public:
    TFindDialog(QPlainTextEdit *editor, QWidget *parent);

    // Shows the box for finding only, or for replacing, preset with the editor's selection.
    void ShowFind(bool replace);
    // Finds the next place after the caret, going round to the start once; false when the
    // text is nowhere (the caller has said so).
    bool FindNext();
    void ReplaceOne();
    int ReplaceAll();
    bool HasSearch() const;

private:
    QTextDocument::FindFlags Flags() const;
    void NotFound();

    QPlainTextEdit *m_editor;
    QLineEdit *eFind = nullptr, *eReplace = nullptr;
    QCheckBox *ckWholeWord = nullptr, *ckMatchCase = nullptr;
    QPushButton *bFindNext = nullptr, *bReplace = nullptr, *bReplaceAll = nullptr;
    QWidget *m_replaceRow = nullptr;
};
