#pragma once
#include <QtWidgets/QAccessibleWidget>

class QComboBox;

// A combo box as screen readers see it: named by its label (its accessible name or the label
// whose buddy it is), valued by its current text. Qt names a combo box on Linux by its current
// text, so a reader would announce "每天" where the box is the log rotation.
class TAccessibleComboBox : public QAccessibleWidget {
public:
    explicit TAccessibleComboBox(QComboBox *box);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    QComboBox *Box() const;
};

// Makes every combo box of the program use TAccessibleComboBox; call once after the
// QApplication exists and before any window is made.
void InstallAccessibleComboBoxes();
