#pragma once
#include <QtWidgets/QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

// The three-digit octal mode a listing's permission text stands for, as in "-rwxr-xr-x" giving
// "755": "s" and "t" count as execute, "S" and "T" as not. A text that is not ten characters of
// that form gives an empty text, which presets no permission.
QString ModeFromAttributes(const QString &attributes);

// The permission window "Tarnel UNIX 文件标记": read, write and execute boxes for the owner, the
// group and the others, and the octal value they make. It only edits the mode; the caller
// sends it.
class TfrmSetAttrib : public QDialog {
    Q_OBJECT

public:
    explicit TfrmSetAttrib(QWidget *parent = nullptr);

    // Presets the boxes from the first three characters, each a decimal digit whose bits 4, 2
    // and 1 give read, write and execute; the value box then shows the three digits.
    void SetModeText(const QString &text);
    QString ModeText() const { return m_modeText; }
    QString BoxesText() const;  // the boxes' three digits, owner first

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Accept();

    QCheckBox *m_boxes[3][3] = {};  // [owner, group, others][read, write, execute]
    QLineEdit *eValue = nullptr;
    QString m_modeText;
};
