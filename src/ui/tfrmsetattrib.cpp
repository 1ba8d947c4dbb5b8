/*
 * Edits a Unix permission mode in a dialog as three digits through a 3×3 grid of check boxes and a
 * text field. Clicking any box rewrites the field from the boxes through BoxesText. SetModeText
 * goes the other way and sets the boxes from digits. ModeText holds the last preset, or after
 * "设置属性" whatever the field holds as typed. ModeFromAttributes turns a listing's "rwx" text into
 * such digits, for example to preset the boxes.
 */
#include "tfrmsetattrib.h"

#include <QtGui/QScreen>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

QString ModeFromAttributes(const QString &attributes)
{
    // A listing text is one type character followed by three groups of three; the type character
    // itself is not checked.
    if (attributes.size() != 10)
        return {};
    QString mode;
    for (int group = 0; group < 3; ++group) {
        // Group g covers characters 1+3g to 3+3g: in "-rwsr-x--T" the owner has "rws", the group
        // "r-x" and the others "--T".
        const QStringView bits = QStringView(attributes).mid(1 + group * 3, 3);
        // The execute place also shows set-user-id, set-group-id and sticky: lower case
        // means executable as well.
        const QString special = group < 2 ? QStringLiteral("sS") : QStringLiteral("tT");
        if ((bits[0] != u'r' && bits[0] != u'-') || (bits[1] != u'w' && bits[1] != u'-')
            || (bits[2] != u'x' && bits[2] != u'-' && !special.contains(bits[2])))
            return {};
        const int digit = (bits[0] == u'r' ? 4 : 0) + (bits[1] == u'w' ? 2 : 0)
            + (bits[2] == u'x' || bits[2] == special[0] ? 1 : 0);
        mode += QChar(u'0' + digit);
    }
    return mode;
}

TfrmSetAttrib::TfrmSetAttrib(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSetAttrib"));
    setWindowTitle(QStringLiteral("Tarnel UNIX 文件标记"));

    static const char *const groupTitles[3] = {"所有者", "团体", "公共"};
    static const char *const groupKeys[3] = {"O", "G", "P"};
    static const char *const boxTexts[3] = {"读取", "写入", "执行"};
    static const char *const boxKeys[3] = {"R", "W", "E"};
    auto *groups = new QHBoxLayout;
    for (int g = 0; g < 3; ++g) {
        auto *group = new QGroupBox(QString::fromUtf8(groupTitles[g]), this);
        auto *column = new QVBoxLayout(group);
        for (int b = 0; b < 3; ++b) {
            auto *box = new QCheckBox(QString::fromUtf8(boxTexts[b]), group);
            box->setObjectName(QStringLiteral("ck_%1_%2").arg(QLatin1String(groupKeys[g]), QLatin1String(boxKeys[b])));
            box->setAccessibleName(group->title() + u' ' + box->text());
            // Any click replaces whatever was typed into the field with the boxes' value.
            connect(box, &QCheckBox::clicked, this, [this] { eValue->setText(BoxesText()); });
            column->addWidget(box);
            m_boxes[g][b] = box;
        }
        groups->addWidget(group);
    }

    auto *valueGroup = new QGroupBox(QStringLiteral("数值"), this);
    auto *valueRow = new QHBoxLayout(valueGroup);
    eValue = new QLineEdit(valueGroup);
    eValue->setObjectName(QStringLiteral("eValue"));
    eValue->setAccessibleName(valueGroup->title());
    auto *hint = new QLabel(QStringLiteral("( 1 = 执行，2 = 写入，4 = 读取 )"), valueGroup);
    hint->setBuddy(eValue);
    eValue->setAccessibleDescription(hint->text());
    valueRow->addWidget(eValue);
    valueRow->addWidget(hint);

    auto *ok = new QPushButton(QStringLiteral("设置属性"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TfrmSetAttrib::Accept);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(valueGroup);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Starts with every box clear.
    SetModeText(QStringLiteral("000"));
}

void TfrmSetAttrib::SetModeText(const QString &text)
{
    // When the text equals the stored one, only the field is reset, discarding typing, and the
    // boxes stay as they are.
    if (text == m_modeText) {
        eValue->setText(m_modeText);
        return;
    }
    for (int g = 0; g < 3; ++g) {
        // Missing characters count as '0' and non-digits as 0. Only bits 4, 2 and 1 are looked at,
        // so "9a" sets owner execute only and nothing else.
        const char16_t c = g < text.size() ? text[g].unicode() : u'0';
        const int digit = c >= u'0' && c <= u'9' ? c - u'0' : 0;
        for (int b = 0; b < 3; ++b)
            m_boxes[g][b]->setChecked(digit & (4 >> b));
    }
    // The stored text is rebuilt from the boxes, so "9a" is kept as "100".
    m_modeText = BoxesText();
    eValue->setText(m_modeText);
}

QString TfrmSetAttrib::BoxesText() const
{
    QString text;
    for (int g = 0; g < 3; ++g) {
        int digit = 0;
        for (int b = 0; b < 3; ++b)
            if (m_boxes[g][b]->isChecked())
                digit |= 4 >> b;
        text += QChar(u'0' + digit);
    }
    return text;
}

void TfrmSetAttrib::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centres on the dialog's screen each time it is shown, using the laid-out size.
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TfrmSetAttrib::Accept()
{
    // Taken as typed: a four-digit mode with the special bits goes to the server as it is.
    m_modeText = eValue->text();
    // Unlike SetModeText, nothing here checks or rebuilds the text.
    accept();
}
