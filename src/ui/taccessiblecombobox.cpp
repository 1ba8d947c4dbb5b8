/*
 * Gives each QComboBox an accessible interface whose name comes from its label and whose value is
 * its current text, with the same children and actions as Qt's own combo box.
 * InstallAccessibleComboBoxes registers ComboBoxFactory, which Qt's accessibility asks for each
 * object, and the factory answers only for the class name "QComboBox". Every method reads the
 * widget afresh through Box(), so a box that becomes editable later gains its second child without
 * any stored state.
 */
#include "taccessiblecombobox.h"

#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

TAccessibleComboBox::TAccessibleComboBox(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

QComboBox *TAccessibleComboBox::Box() const
{
    // The cast holds because the only constructor takes a QComboBox.
    return static_cast<QComboBox *>(widget());
}

// The items' list first, then the edit of an editable box, as Qt's own combo box has them.
int TAccessibleComboBox::childCount() const
{
    return Box()->isEditable() ? 2 : 1;
}

QAccessibleInterface *TAccessibleComboBox::child(int index) const
{
    if (index == 0)
        return QAccessible::queryAccessibleInterface(Box()->view());
    if (index == 1 && Box()->isEditable())
        return QAccessible::queryAccessibleInterface(Box()->lineEdit());
    return nullptr;
}

int TAccessibleComboBox::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    if (child->object() == Box()->view())
        return 0;
    if (Box()->isEditable() && child->object() == Box()->lineEdit())
        return 1;
    return -1;
}

QString TAccessibleComboBox::text(QAccessible::Text t) const
{
    // An editable box reports its line edit's text, which may be typed text that is not one of the
    // items.
    const QString current = Box()->isEditable() ? Box()->lineEdit()->text() : Box()->currentText();
    switch (t) {
    case QAccessible::Name: {
        // The accessible name, else the text of the label whose buddy the box is; a box with
        // neither keeps Qt's answer, its current text.
        const QString name = QAccessibleWidget::text(t);
        return name.isEmpty() ? current : name;
    }
    case QAccessible::Value:
        return current;
    default:
        return QAccessibleWidget::text(t);
    }
}

QStringList TAccessibleComboBox::actionNames() const
{
    return {showMenuAction(), pressAction()};
}

void TAccessibleComboBox::doAction(const QString &actionName)
{
    if (actionName != showMenuAction() && actionName != pressAction())
        return;
    // Both actions toggle the popup by whether the list is visible, so invoking either one twice
    // closes what the first opened.
    if (Box()->view()->isVisible())
        Box()->hidePopup();
    else
        Box()->showPopup();
}

// No key binding is reported for either action.
QStringList TAccessibleComboBox::keyBindingsForAction(const QString &) const
{
    return {};
}

namespace {
QAccessibleInterface *ComboBoxFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("QComboBox"))
        if (auto *box = qobject_cast<QComboBox *>(object))
            return new TAccessibleComboBox(box);
    return nullptr;
}
}  // namespace

void InstallAccessibleComboBoxes()
{
    QAccessible::installFactory(ComboBoxFactory);
}
