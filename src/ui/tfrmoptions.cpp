// The options window's frame: the page list, the page helpers and "确定".
#include "tfrmoptions.h"

#include "dialogutil.h"
#include "optionspage.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

TfrmOptions::TfrmOptions(const TOptions &options, const TDisplaySettings &display, const TRegList &customExt,
                         const TSoundEvents &sounds, QWidget *parent)
    : QDialog(parent), m_options(options), m_display(display), m_customExt(customExt), m_sounds(sounds)
{
    setObjectName(QStringLiteral("TfrmOptions"));
    setWindowTitle(QStringLiteral("Tarnel 选项"));
    // Only this dialog's copy of the list gets '=' as its separator; the caller's list is
    // untouched until it takes the copy back.
    m_customExt.Separator = u'=';

    auto *outer = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    outer->addLayout(body, 1);
    lbPages = Named(new QListWidget(this), "lbPages");
    lbPages->setAccessibleName(QStringLiteral("选项页"));
    m_pages = Named(new QStackedWidget(this), "pcOptions");
    body->addWidget(lbPages);
    body->addWidget(m_pages, 1);
    // AddPage appends the list rows and the stack pages in the same order, so a row number is also
    // the page index.
    connect(lbPages, &QListWidget::currentRowChanged, m_pages, &QStackedWidget::setCurrentIndex);

    AddPage(QStringLiteral("连接"), BuildConnectionPage());
    AddPage(QStringLiteral("传输"), BuildTransferPage());
    AddPage(QStringLiteral("文件类型"), BuildFileTypePage());
    AddPage(QStringLiteral("文件选项"), BuildFileOptionPage());
    AddPage(QStringLiteral("日志"), BuildLogPage());
    AddPage(QStringLiteral("代理服务器或防火墙"), BuildProxyPage());
    AddPage(QStringLiteral("文件编辑"), BuildEditorPage());
    AddPage(QStringLiteral("声音"), BuildSoundPage());
    AddPage(QStringLiteral("病毒防护"), BuildAntivirusPage());
    AddPage(QStringLiteral("显示"), BuildDisplayPage());
    AddPage(QStringLiteral("列表查看"), BuildListViewPage());
    AddPage(QStringLiteral("速度限制"), BuildSpeedPage());
    AddPage(QStringLiteral("其他"), BuildOtherPage());
    // The width comes after all pages are added, so it fits the longest title, the list's frame on
    // both sides and 8 pixels.
    lbPages->setFixedWidth(lbPages->sizeHintForColumn(0) + 2 * lbPages->frameWidth() + 8);
    lbPages->setCurrentRow(0);

    // A click on the button that OkCancelButtons answers runs OkClick.
    connect(OkCancelButtons(this, outer), &QPushButton::clicked, this, &TfrmOptions::OkClick);
}

void TfrmOptions::AddPage(const QString &title, QWidget *page)
{
    lbPages->addItem(title);
    page->setAccessibleName(title);
    m_pages->addWidget(page);
}

QGroupBox *TfrmOptions::AddGroup(QVBoxLayout *page, const QString &title)
{
    // The group is made without a parent; adding it to a layout that is on a widget makes that
    // page widget its parent.
    auto *group = new QGroupBox(title);
    page->addWidget(group);
    return group;
}

QWidget *TfrmOptions::NumberBox(TNumericEdit *&edit, QWidget *parent, const char *name, int minimum, int def,
                               int maximum, TArrows arrows)
{
    auto *holder = new QWidget(parent);
    // Zero margins and spacing keep the arrows flush against the box, so the holder lines up with
    // plain widgets in the layout.
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The caller's pointer is set here, so it can bind or label the box as soon as this returns.
    edit = Named(new TNumericEdit(minimum, def, maximum, holder), name);
    edit->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    row->addWidget(edit);
    if (arrows != NoArrows)
        row->addWidget(new TUpDown(edit, holder, arrows == WrappingArrows));
    return holder;
}

QGridLayout *TfrmOptions::NumberRows(QGroupBox *group, std::initializer_list<TNumberRow> rows)
{
    auto *grid = new QGridLayout(group);
    int row = 0;
    for (const TNumberRow &r : rows) {
        // The box is made before its label because LabelFor needs the edit that NumberBox has just
        // written through r.Edit.
        grid->addWidget(NumberBox(*r.Edit, group, r.Name, r.Minimum, r.Default, r.Maximum, WrappingArrows), row, 1);
        grid->addWidget(LabelFor(QString::fromUtf8(r.Label), *r.Edit), row, 0);
        if (r.Seconds)
            grid->addWidget(new QLabel(QStringLiteral("秒"), group), row, 2);
        // The binding shows the option's current value in the box and, on OK, writes the box back.
        Bound(*r.Edit, *r.Option);
        ++row;
    }
    // A stretching empty fourth column keeps the label, box and "秒" columns packed to the left.
    grid->setColumnStretch(3, 1);
    return grid;
}

QCheckBox *TfrmOptions::Bound(QCheckBox *box, qint32 &option)
{
    box->setChecked(option != 0);
    // The option is captured by reference; these are members of m_options, which lives as long as
    // the bindings.
    m_bindings.push_back([box, &option] { option = box->isChecked() ? 1 : 0; });
    return box;
}

QCheckBox *TfrmOptions::Bound(QCheckBox *box, bool &option)
{
    box->setChecked(option);
    m_bindings.push_back([box, &option] { option = box->isChecked(); });
    return box;
}

TNumericEdit *TfrmOptions::Bound(TNumericEdit *edit, qint32 &option)
{
    edit->SetValue(option);
    m_bindings.push_back([edit, &option] { option = edit->Value(); });
    return edit;
}

QLineEdit *TfrmOptions::Bound(QLineEdit *edit, QString &option)
{
    edit->setText(option);
    m_bindings.push_back([edit, &option] { option = edit->text(); });
    return edit;
}

void TfrmOptions::OkClick()
{
    // Boxes are normalised before any binding reads Value(). The bindings run before the Store
    // methods because those use bound values, such as the directory cache hours, minutes and
    // seconds.
    for (TNumericEdit *edit : findChildren<TNumericEdit *>())
        edit->Normalise();
    for (const std::function<void()> &store : m_bindings)
        store();
    StoreConnectionPages();
    StoreToolPages();
    StoreDisplayPage();
    accept();
}
