#pragma once
#include <QtWidgets/QDialog>

class QLineEdit;

// The file-association dialog: an extension and the program that opens files of that type.
class TfrmInputExt : public QDialog {
    Q_OBJECT

public:
    explicit TfrmInputExt(QWidget *parent = nullptr);

    // An empty extension is shown as ".".
    void SetAssociation(const QString &ext, const QString &program);
    // The extension without a leading "."; in capitals.
    QString Extension() const;
    QString Program() const;

    // Both boxes empty: cancelled. One empty: it takes the focus and the dialog stays. An
    // extension that could not be stored (holding "=", "/", "\" or a blank) is refused.
    void OkClick();

    // Asks for an association; false when cancelled.
    static bool Edit(QWidget *parent, QString &ext, QString &program);

private:
    QLineEdit *eExt;
    QLineEdit *eProgram;
};
