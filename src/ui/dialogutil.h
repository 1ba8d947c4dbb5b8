#pragma once
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

#include <initializer_list>

class QComboBox;
class QGridLayout;
class TNumericEdit;

// Gives a control its object name, by which tests and outside automation find it.
template <typename T>
T *Named(T *object, const char *name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

// A caption without its accelerator: "查找内容(&N):" reads "查找内容:".
QString PlainCaption(const QString &text);
// A label that names its control: the label's text becomes the control's accessible name,
// so screen readers and outside automation find the control by its visible label.
QLabel *LabelFor(const QString &text, QWidget *control);
// Names controls after their group as well ("本地文件列表 列表样式:"), where a page shows the
// same controls in two groups: a reader announces the control, which must tell them apart.
void NameByGroup(const QString &group, std::initializer_list<QWidget *> controls);
// A labelled row of a grid: the label in column 0, the control from column 1.
void AddRow(QGridLayout *grid, int row, const QString &label, QWidget *control, int span = 1);

// A label that shows a value beside its caption ("站点:" and the site). A reader hears both,
// "站点: srv.example", and reaches the value with Tab.
class TValueLabel : public QLabel {
public:
    TValueLabel(const QString &caption, QWidget *parent);
    void SetValue(const QString &value);
    const QString &Caption() const { return m_caption; }

private:
    QString m_caption;
};
// A grid row of the value's caption and the value.
void AddValueRow(QGridLayout *grid, int row, TValueLabel *value);

// A box that takes whole numbers only: typing accepts digits while the value stays within
// the maximum; leaving it turns a text that is no number into the default and a number
// below the minimum into the minimum.
class TNumericEdit : public QLineEdit {
    Q_OBJECT

public:
    TNumericEdit(int minimum, int defaultValue, int maximum, QWidget *parent = nullptr);

    int Minimum() const { return m_min; }
    int Maximum() const { return m_max; }
    // The value the box stands for, with the leaving rule applied.
    int Value() const;
    void SetValue(int value);
    void Normalise();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    int m_min, m_def, m_max;
};

// The up and down arrows beside a numeric box; each step stays within the box's range, or
// with `wrap` goes round from one end of it to the other.
class TUpDown : public QWidget {
    Q_OBJECT

public:
    explicit TUpDown(TNumericEdit *buddy, QWidget *parent = nullptr, bool wrap = false);
    void Step(int delta);

private:
    TNumericEdit *m_buddy;
    bool m_wrap;
};

// The proxy schemes that are offered, each item carrying its scheme number.
void FillProxyCombo(QComboBox *box);
// Selects the item of the scheme; a scheme the list does not offer selects scheme 0.
void SelectProxyType(QComboBox *box, int scheme);
int SelectedProxyType(const QComboBox *box);
