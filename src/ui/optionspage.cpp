#include "optionspage.h"

#include "dialogutil.h"
#include "settingsrecords.h"
#include "uistyle.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>

#include <vector>

QCheckBox *CheckBox(QWidget *parent, const char *name, const QString &caption, bool checked)
{
    auto *box = Named(new QCheckBox(caption, parent), name);
    box->setChecked(checked);
    return box;
}

QRadioButton *Radio(QWidget *parent, const char *name, const QString &caption)
{
    return Named(new QRadioButton(caption, parent), name);
}

QLabel *Note(QWidget *parent, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

void EnableWith(QAbstractButton *toggle, std::initializer_list<QWidget *> controls)
{
    const std::vector<QWidget *> list(controls);
    const auto follow = [toggle, list] {
        for (QWidget *w : list)
            w->setEnabled(toggle->isChecked());
    };
    QObject::connect(toggle, &QAbstractButton::toggled, toggle, follow);
    follow();
}

void CapitalsOnly(QLineEdit *edit)
{
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int at = edit->cursorPosition();
            edit->setText(upper);
            edit->setCursorPosition(at);
        }
    });
    edit->setText(edit->text().toUpper());
}

namespace {
struct TNamedColor {
    const char *name;
    qint32 value;
};
const TNamedColor kColors[] = {
    {"黑色", clBlack}, {"褐红色", clMaroon}, {"绿色", clGreen}, {"橄榄色", 0x008080}, {"深蓝色", 0x800000},
    {"紫色", 0x800080}, {"蓝绿色", 0x808000}, {"灰色", 0x808080}, {"银色", 0xC0C0C0}, {"红色", clRed},
    {"亮绿色", 0x00FF00}, {"黄色", 0x00FFFF}, {"蓝色", clBlue}, {"紫红色", 0xFF00FF}, {"浅绿色", 0xFFFF00},
    {"白色", 0xFFFFFF}, {"窗口文字", clWindowText}, {"窗口背景", clWindow},
};
constexpr int kCustomItem = -1;  // the data of "自定义...", which no stored colour has

QIcon Swatch(const QColor &color)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(color);
    return QIcon(pixmap);
}

void SelectColorItem(QComboBox *box, qint32 value)
{
    int index = box->findData(value);
    if (index < 0) {
        box->insertItem(0, Swatch(StoredColor(value, box->palette())), QStringLiteral("#%1")
                        .arg(StoredColor(value, box->palette()).name().mid(1).toUpper()), value);
        index = 0;
    }
    box->setCurrentIndex(index);
    box->setProperty("color", value);
}
}  // namespace

void FillColorCombo(QComboBox *box, qint32 current)
{
    const QSignalBlocker quiet(box);
    box->clear();
    for (const TNamedColor &c : kColors)
        box->addItem(Swatch(StoredColor(c.value, box->palette())), QString::fromUtf8(c.name), c.value);
    box->addItem(QStringLiteral("自定义..."), kCustomItem);
    SelectColorItem(box, current);
}

qint32 SelectedColor(const QComboBox *box)
{
    return box->property("color").toInt();
}

QComboBox *ColorCombo(QWidget *parent, const char *name)
{
    auto *box = Named(new QComboBox(parent), name);
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [box] {
        const QSignalBlocker quiet(box);
        const qint32 before = SelectedColor(box);
        if (box->currentData().toInt() != kCustomItem) {
            box->setProperty("color", box->currentData());
            return;
        }
        const QColor chosen = QColorDialog::getColor(StoredColor(before, box->palette()), box->window(),
                                                     QStringLiteral("颜色"), QColorDialog::DontUseNativeDialog);
        SelectColorItem(box, chosen.isValid() ? ColorValue(chosen) : before);
    });
    return box;
}

QPushButton *OkCancelButtons(QDialog *dialog, QVBoxLayout *layout, const QString &ok, const QString &cancel)
{
    auto *buttons = new QDialogButtonBox(dialog);
    auto *bOk = Named(buttons->addButton(ok, QDialogButtonBox::AcceptRole), "bOk");
    auto *bCancel = Named(buttons->addButton(cancel, QDialogButtonBox::RejectRole), "bCancel");
    bOk->setDefault(true);
    QObject::connect(bCancel, &QPushButton::clicked, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return bOk;
}

bool ChooseFont(QWidget *parent, QString &name, qint32 &size, qint32 &style, qint32 *color)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("TfrmFont"));
    dialog.setWindowTitle(QStringLiteral("字体"));
    auto *outer = new QVBoxLayout(&dialog);
    auto *fonts = Named(new QFontDialog(StoredFont(name, size, style), &dialog), "fdFont");
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    fonts->setWindowFlags(Qt::Widget);
    outer->addWidget(fonts);
    QComboBox *colors = nullptr;
    if (color) {
        colors = ColorCombo(&dialog, "cbFontColor");
        FillColorCombo(colors, *color);
        auto *row = new QHBoxLayout;
        row->addWidget(LabelFor(QStringLiteral("颜色:"), colors));
        row->addWidget(colors, 1);
        outer->addLayout(row);
    }
    QObject::connect(OkCancelButtons(&dialog, outer), &QPushButton::clicked, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QFont chosen = fonts->currentFont();
    name = chosen.family();
    size = chosen.pointSize() > 0 ? chosen.pointSize() : size;
    style = FontStyleBits(chosen);
    if (colors)
        *color = SelectedColor(colors);
    return true;
}
