#include "inputbox.h"

#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLineEdit>

bool InputQuery(QWidget *parent, const QString &caption, const QString &prompt, QString &value)
{
    QInputDialog box(parent);
    box.setWindowTitle(caption);
    box.setLabelText(prompt);
    box.setInputMode(QInputDialog::TextInput);
    box.setTextValue(value);
    if (auto *edit = box.findChild<QLineEdit *>())
        edit->setAccessibleName(prompt);
    if (box.exec() != QDialog::Accepted)
        return false;
    value = box.textValue();
    return true;
}
