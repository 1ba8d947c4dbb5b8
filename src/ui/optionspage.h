#pragma once
// Small builders shared by the pages of the options window.
#include <QtWidgets/QWidget>

#include <initializer_list>

class QAbstractButton;
class QDialog;
class QPushButton;
class QVBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

QCheckBox *CheckBox(QWidget *parent, const char *name, const QString &caption, bool checked);
QRadioButton *Radio(QWidget *parent, const char *name, const QString &caption);
// A wrapped explanation line.
QLabel *Note(QWidget *parent, const QString &text);
// The controls are enabled exactly while the switch is checked (and enabled itself).
void EnableWith(QAbstractButton *toggle, std::initializer_list<QWidget *> controls);
// Letters typed into the box become capitals.
void CapitalsOnly(QLineEdit *edit);

class QComboBox;
// A colour box: the sixteen basic colours, the window's text and background colours and
// "自定义...", which asks for any colour (or goes back to the previous one).
QComboBox *ColorCombo(QWidget *parent, const char *name);
// Fills the box and selects `current`, added first when it is none of the listed colours.
void FillColorCombo(QComboBox *box, qint32 current);
qint32 SelectedColor(const QComboBox *box);
// A font dialog ("字体"), with a text colour box below it when `color` is given; false when
// cancelled.
bool ChooseFont(QWidget *parent, QString &name, qint32 &size, qint32 &style, qint32 *color);

// The dialog's "确定" (bOk, the default button) and "取消" (bCancel, which rejects) at the foot
// of its layout; answers "确定" for the caller to connect.
QPushButton *OkCancelButtons(QDialog *dialog, QVBoxLayout *layout, const QString &ok = QStringLiteral("确定"),
                             const QString &cancel = QStringLiteral("取消"));
