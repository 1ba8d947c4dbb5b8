/*
 * Dialog helpers that tie visible captions to accessible names, so screen readers and automation
 * reach each control by the text a user sees. PlainCaption strips accelerators, and the labelling
 * helpers derive names from it. TNumericEdit keeps a box to whole numbers: its validator bounds
 * typing by the maximum, and Value clamps to the range, which leaving the box or a TUpDown step
 * writes back. The proxy helpers fill a combo with scheme numbers as item data and map selections
 * back to numbers.
 */
#include "dialogutil.h"

#include "helpers.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QValidator>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

QString PlainCaption(const QString &text)
{
    // Removes a parenthesised accelerator whole, e.g. "Open(&O)..." gives "Open..."; "(&&)" does
    // not match, because the character after '&' must not be '&'.
    static const QRegularExpression accelerator(QStringLiteral("\\(&[^&]\\)"));
    QString plain = QString(text).remove(accelerator);
    // Each remaining '&' is then dropped, so "Save &As" gives "Save As".
    for (qsizetype i = 0; i < plain.size(); ++i)
        if (plain[i] == u'&')
            plain.remove(i, 1);  // "&&" leaves one "&"
    return plain;
}

QLabel *LabelFor(const QString &text, QWidget *control)
{
    // The label becomes a child of the control's parent widget, so the control needs its parent
    // before this call; the buddy lets the label's accelerator move focus to the control.
    auto *label = new QLabel(text, control->parentWidget());
    label->setBuddy(control);
    control->setAccessibleName(PlainCaption(text));
    return label;
}

void NameByGroup(const QString &group, std::initializer_list<QWidget *> controls)
{
    for (QWidget *control : controls) {
        // Prefixes whatever name the control already has, usually the one set by LabelFor, so call
        // this after labelling and only once per control, or the group name appears twice; an
        // unnamed button uses its plain caption.
        QString name = control->accessibleName();
        if (auto *button = qobject_cast<QAbstractButton *>(control); button && name.isEmpty())
            name = PlainCaption(button->text());
        control->setAccessibleName(group + u' ' + name);
    }
}

TValueLabel::TValueLabel(const QString &caption, QWidget *parent) : QLabel(parent), m_caption(PlainCaption(caption))
{
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Starting with an empty value makes the accessible name the caption alone until SetValue is
    // called.
    SetValue(QString());
}

void TValueLabel::SetValue(const QString &value)
{
    setText(value);
    setAccessibleName(value.isEmpty() ? m_caption : m_caption + u' ' + value);
}

void AddValueRow(QGridLayout *grid, int row, TValueLabel *value)
{
    // The caption is already plain, so the row shows it without an accelerator; the buddy ties the
    // caption to the value label.
    auto *caption = new QLabel(value->Caption(), value->parentWidget());
    caption->setBuddy(value);
    grid->addWidget(caption, row, 0);
    grid->addWidget(value, row, 1);
}

void AddRow(QGridLayout *grid, int row, const QString &label, QWidget *control, int span)
{
    grid->addWidget(LabelFor(label, control), row, 0);
    grid->addWidget(control, row, 1, 1, span);
}

namespace {
class TDigitsValidator : public QValidator {
public:
    TDigitsValidator(int maximum, QObject *parent) : QValidator(parent), m_max(maximum) {}
    State validate(QString &input, int &) const override
    {
        // An empty box is Intermediate so the user can clear it while typing; Value later reads it
        // as the default.
        if (input.isEmpty())
            return Intermediate;
        // Any non-digit, a minus sign included, is refused, so a negative number can never be
        // typed.
        for (QChar c : input)
            if (c < u'0' || c > u'9')
                return Invalid;
        bool ok = false;
        // Too many digits make toLongLong fail and are refused. With a maximum of 65535, typing
        // "70000" is refused at its last digit. The minimum is not checked while typing.
        const qint64 value = input.toLongLong(&ok);
        return ok && value <= m_max ? Acceptable : Invalid;
    }

private:
    int m_max;
};
}  // namespace

TNumericEdit::TNumericEdit(int minimum, int defaultValue, int maximum, QWidget *parent)
    : QLineEdit(parent), m_min(minimum), m_def(defaultValue), m_max(maximum)
{
    setValidator(new TDigitsValidator(maximum, this));
    setText(QString::number(defaultValue));
}

int TNumericEdit::Value() const
{
    bool ok = false;
    // Empty or unparseable text gives the default, and a number is clamped; e.g. with the range
    // 1..100, the text "0" gives 1.
    const int value = text().toInt(&ok);
    if (!ok)
        return m_def;
    return qBound(m_min, value, m_max);
}

void TNumericEdit::SetValue(int value)
{
    setText(QString::number(qBound(m_min, value, m_max)));
}

void TNumericEdit::Normalise()
{
    const QString fixed = QString::number(Value());
    // Only non-canonical text is rewritten, e.g. "007" becomes "7".
    if (text() != fixed)
        setText(fixed);
}

void TNumericEdit::focusOutEvent(QFocusEvent *event)
{
    Normalise();
    QLineEdit::focusOutEvent(event);
}

TUpDown::TUpDown(TNumericEdit *buddy, QWidget *parent, bool wrap) : QWidget(parent), m_buddy(buddy), m_wrap(wrap)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // Up steps by +1 and down by -1. Auto-repeat keeps stepping while a button is held, and
    // NoFocus keeps the keyboard in the edit box.
    for (const int delta : {1, -1}) {
        auto *b = new QToolButton(this);
        b->setArrowType(delta > 0 ? Qt::UpArrow : Qt::DownArrow);
        b->setAutoRepeat(true);
        b->setFixedSize(16, 11);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAccessibleName(delta > 0 ? QStringLiteral("增加") : QStringLiteral("减少"));
        connect(b, &QToolButton::clicked, this, [this, delta] { Step(delta); });
        box->addWidget(b);
    }
}

void TUpDown::Step(int delta)
{
    // Steps from the clamped value. Without wrap, SetValue clamps again, so at the maximum the up
    // arrow stays put. With wrap in 0..59, up from 59 gives 0 and down from 0 gives 59.
    int value = m_buddy->Value() + delta;
    if (m_wrap && value > m_buddy->Maximum())
        value = m_buddy->Minimum();
    else if (m_wrap && value < m_buddy->Minimum())
        value = m_buddy->Maximum();
    m_buddy->SetValue(value);
}

void FillProxyCombo(QComboBox *box)
{
    TProxyTypeList types;
    FillProxyTypes(types);
    // Clearing first lets the combo be refilled without duplicate items.
    box->clear();
    for (const auto &[name, number] : types)
        box->addItem(name, number);
}

void SelectProxyType(QComboBox *box, int scheme)
{
    const int index = box->findData(scheme);
    // If scheme 0 is not offered either, findData gives -1 and nothing is selected.
    box->setCurrentIndex(index >= 0 ? index : box->findData(0));
}

int SelectedProxyType(const QComboBox *box)
{
    // No selection reads as scheme 0.
    return box->currentIndex() >= 0 ? box->currentData().toInt() : 0;
}

