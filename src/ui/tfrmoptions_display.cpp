// The options page "显示": the message log's font, prefixes and colours with a sample, and
// the look of the queue, uploaded and downloaded lists with a sample list.
#include "tfrmoptions.h"

#include "dialogutil.h"
#include "optionspage.h"
#include "tmessagelog.h"
#include "tqueuegaugedelegate.h"
#include "uistyle.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace {
const char *const kSampleTexts[5] = {"正在连接...", "USER anonymous", "220 欢迎使用 FTP 服务器", "530 用户名或密码错误!",
                                     "上传失败"};

}  // namespace

// Builds the page from working copies: the log prefixes and colours go into m_kinds and the three
// list looks into m_looks. The controls edit those copies, and EditedDisplay merges them back over
// m_display.
QWidget *TfrmOptions::BuildDisplayPage()
{
    const TDisplaySettings &d = m_display;
    // Stored prefixes end in a tab separator, which EditedDisplay appends again. Every tab is
    // stripped here so the edit box holds only the visible prefix.
    m_kinds[lkInfoRow] = {QString(d.LogInfoText).remove(u'\t'), d.LogInfoColor};
    m_kinds[lkCommandRow] = {QString(d.LogCommandText).remove(u'\t'), d.LogCommandColor};
    m_kinds[lkResponseRow] = {QString(d.LogResponseText).remove(u'\t'), d.LogResponseColor};
    // The response-error kind has no stored text of its own: it shares the response prefix and
    // keeps only its own colour.
    m_kinds[lkResponseErrRow] = {m_kinds[lkResponseRow].Prefix, d.LogResponseErrColor};
    m_kinds[lkErrorRow] = {QString(d.LogErrorText).remove(u'\t'), d.LogErrorColor};
    // The queue, uploaded, downloaded order matches the tab order and the indexes 0 to 2 that
    // EditedDisplay writes back.
    m_looks = {d.LVQueue, d.LVUpload, d.LVDownload};

    auto *tsDisplay = Named(new QWidget, "tsDisplay");
    auto *page = new QVBoxLayout(tsDisplay);

    auto *log = AddGroup(page, QStringLiteral("消息日志"));
    auto *logGrid = new QGridLayout(log);
    auto *bLogFont = Named(new QPushButton(QStringLiteral("消息日志字体..."), log), "bLogFont");
    cbDispLogType = Named(new QComboBox(log), "cbDispLogType");
    cbDispLogType->addItems({QStringLiteral("信息"), QStringLiteral("命令"), QStringLiteral("响应"),
                             QStringLiteral("响应错误"), QStringLiteral("错误")});
    eDispLogText = Named(new QLineEdit(log), "eDispLogText");
    cbDispLogColor = ColorCombo(log, "cbDispLogColor");
    reLogSample = Named(new TMessageLog(log), "reLogSample");
    reLogSample->setAccessibleName(QStringLiteral("消息日志示例"));
    reLogSample->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    reLogSample->setFixedHeight(reLogSample->fontMetrics().height() * 7);
    logGrid->addWidget(bLogFont, 0, 0, 1, 2);
    logGrid->addWidget(Note(log, QStringLiteral("更改这些选项可以自定义消息日志的显示方式。")), 1, 0, 1, 2);
    AddRow(logGrid, 2, QStringLiteral("类型:"), cbDispLogType);
    AddRow(logGrid, 3, QStringLiteral("文本:"), eDispLogText);
    AddRow(logGrid, 4, QStringLiteral("颜色:"), cbDispLogColor);
    // The sample spans rows 0 to 4 on the right, and column 2 takes all the extra width.
    logGrid->addWidget(reLogSample, 0, 2, 5, 1);
    logGrid->setColumnStretch(2, 1);

    connect(bLogFont, &QPushButton::clicked, this, &TfrmOptions::ChooseLogFont);
    connect(cbDispLogType, &QComboBox::currentIndexChanged, this, &TfrmOptions::ShowLogKind);
    // textEdited fires only on typing, not on the setText in ShowLogKind, so switching the type
    // combo never writes a prefix back into m_kinds.
    connect(eDispLogText, &QLineEdit::textEdited, this, [this](const QString &text) {
        const int kind = cbDispLogType->currentIndex();
        m_kinds[size_t(kind)].Prefix = QString(text).remove(u'\t');
        // Keeps the response-error kind using the same prefix as replies, as it did when loaded.
        if (kind == lkResponseRow)
            m_kinds[lkResponseErrRow].Prefix = m_kinds[lkResponseRow].Prefix;
        RedrawLogSample();
    });
    // The colour is stored for whichever kind the type combo shows at that moment.
    connect(cbDispLogColor, &QComboBox::currentIndexChanged, this, [this] {
        m_kinds[size_t(cbDispLogType->currentIndex())].Color = SelectedColor(cbDispLogColor);
        RedrawLogSample();
    });

    auto *lists = AddGroup(page, QStringLiteral("传输队列"));
    auto *listRows = new QVBoxLayout(lists);
    listRows->addWidget(Note(lists, QStringLiteral("您可以自定义传输队列的外观。")));
    tabListLook = Named(new QTabBar(lists), "tabListLook");
    tabListLook->setAccessibleName(QStringLiteral("传输队列"));
    for (const char *tab : {"队列", "已上传", "已下载"})
        tabListLook->addTab(QString::fromUtf8(tab));
    listRows->addWidget(tabListLook);
    auto *lookRow = new QHBoxLayout;
    lvListSample = Named(new QTreeWidget(lists), "lvListSample");
    lvListSample->setHeaderLabels({QStringLiteral("文件名"), QStringLiteral("大小")});
    lvListSample->setRootIsDecorated(false);
    lvListSample->setAccessibleName(QStringLiteral("传输队列示例"));
    // ShowListLook casts itemDelegate() back to TQueueGaugeDelegate to switch grid lines, so this
    // must stay the view's delegate.
    lvListSample->setItemDelegate(new TQueueGaugeDelegate(-1, Qt::UserRole, lvListSample));
    for (const auto &[file, size] : {std::pair{"readme.txt", "1,024"}, std::pair{"photo.jpg", "356,812"}})
        new QTreeWidgetItem(lvListSample, {QLatin1String(file), QLatin1String(size)});
    // Four rows plus the header, for example 20 px rows and a 24 px header give 104 px.
    lvListSample->setFixedHeight(lvListSample->sizeHintForRow(0) * 4 + lvListSample->header()->sizeHint().height());
    lookRow->addWidget(lvListSample, 1);
    auto *lookButtons = new QVBoxLayout;
    auto *bListFont = Named(new QPushButton(QStringLiteral("字体..."), lists), "bListFont");
    auto *bListColor = Named(new QPushButton(QStringLiteral("颜色..."), lists), "bListColor");
    ckGridLine = CheckBox(lists, "ckGridLine", QStringLiteral("网格线"), false);
    for (QWidget *w : {static_cast<QWidget *>(bListFont), static_cast<QWidget *>(bListColor),
                       static_cast<QWidget *>(ckGridLine)})
        lookButtons->addWidget(w);
    lookButtons->addStretch(1);
    lookRow->addLayout(lookButtons);
    listRows->addLayout(lookRow);

    connect(tabListLook, &QTabBar::currentChanged, this, &TfrmOptions::ShowListLook);
    connect(bListFont, &QPushButton::clicked, this, &TfrmOptions::ChooseListFont);
    connect(bListColor, &QPushButton::clicked, this, &TfrmOptions::ChooseListColor);
    connect(ckGridLine, &QCheckBox::toggled, this, [this](bool on) {
        // Grid lines belong to the current tab's look, so the choice is saved in m_looks and the
        // sample is rebuilt from it.
        m_looks[size_t(m_lookTab)].GridLine = on;
        ShowListLook(m_lookTab);
    });

    // Fills the controls and both samples for the first kind and tab before the page is shown.
    ShowLogKind(0);
    ShowListLook(0);
    page->addStretch(1);
    return tsDisplay;
}

void TfrmOptions::ShowLogKind(int kind)
{
    // An index of -1 comes from currentIndexChanged when the combo has no current item; it is
    // ignored rather than used to index m_kinds.
    if (kind < 0)
        return;
    const TKindLook &look = m_kinds[size_t(kind)];
    eDispLogText->setText(look.Prefix);
    // Error replies always carry the reply prefix.
    eDispLogText->setEnabled(kind != lkResponseErrRow);
    // Loads the kind's colour into the combo, then redraws so the sample follows the newly
    // selected kind.
    FillColorCombo(cbDispLogColor, look.Color);
    RedrawLogSample();
}

// Starts from m_display, so the log font that ChooseLogFont edits in place is carried along. The
// text of each kind is rebuilt as prefix plus tab; response-error writes only its colour because
// it shares the response text.
TDisplaySettings TfrmOptions::EditedDisplay() const
{
    TDisplaySettings d = m_display;
    d.LogInfoText = m_kinds[lkInfoRow].Prefix + u'\t';
    d.LogInfoColor = m_kinds[lkInfoRow].Color;
    d.LogCommandText = m_kinds[lkCommandRow].Prefix + u'\t';
    d.LogCommandColor = m_kinds[lkCommandRow].Color;
    d.LogResponseText = m_kinds[lkResponseRow].Prefix + u'\t';
    d.LogResponseColor = m_kinds[lkResponseRow].Color;
    d.LogResponseErrColor = m_kinds[lkResponseErrRow].Color;
    d.LogErrorText = m_kinds[lkErrorRow].Prefix + u'\t';
    d.LogErrorColor = m_kinds[lkErrorRow].Color;
    d.LVQueue = m_looks[0];
    d.LVUpload = m_looks[1];
    d.LVDownload = m_looks[2];
    return d;
}

void TfrmOptions::RedrawLogSample()
{
    // Applies the edited settings to the sample, then writes one line per kind as prefix, tab and
    // sample text. Only the response-error line is flagged, for example prefix "> " on kind 1
    // gives "> \tUSER anonymous".
    reLogSample->ApplyDisplaySettings(EditedDisplay());
    for (int kind = 0; kind < lkRowCount; ++kind)
        reLogSample->AddLogLine(m_kinds[size_t(kind)].Prefix + u'\t' + QString::fromUtf8(kSampleTexts[kind]),
                                kind == lkResponseErrRow);
}

void TfrmOptions::ShowListLook(int tab)
{
    // currentChanged reports -1 when the bar has no current tab, so that index is ignored.
    if (tab < 0)
        return;
    // Remembered so the font, colour and grid-line handlers know which look to change.
    m_lookTab = tab;
    const TListDisplay &look = m_looks[size_t(tab)];
    {
        // Blocks toggled while syncing the box; otherwise the handler would write the value back
        // and call ShowListLook again.
        const QSignalBlocker quiet(ckGridLine);
        ckGridLine->setChecked(look.GridLine);
    }
    lvListSample->setFont(StoredFont(look.FontName, look.FontSize, look.FontStyle));
    // Starts from the dialog's palette so only the text and background colours of the sample
    // differ.
    QPalette pal = palette();
    pal.setColor(QPalette::Text, StoredColor(look.FontColor, palette()));
    pal.setColor(QPalette::Base, StoredColor(look.Color, palette()));
    lvListSample->setPalette(pal);
    static_cast<TQueueGaugeDelegate *>(lvListSample->itemDelegate())->SetGridLines(look.GridLine);
    // Repaints so the delegate's new grid-line setting shows at once.
    lvListSample->viewport()->update();
}

void TfrmOptions::ChooseLogFont()
{
    // The log font is edited directly in m_display; no colour pointer is passed because log
    // colours are set per kind. The sample redraws only when ChooseFont returns true.
    if (ChooseFont(this, m_display.LogFontName, m_display.LogFontSize, m_display.LogFontStyle, nullptr))
        RedrawLogSample();
}

void TfrmOptions::ChooseListFont()
{
    TListDisplay &look = m_looks[size_t(m_lookTab)];
    // The list font dialog also edits the look's text colour through the pointer.
    if (ChooseFont(this, look.FontName, look.FontSize, look.FontStyle, &look.FontColor))
        ShowListLook(m_lookTab);
}

void TfrmOptions::ChooseListColor()
{
    TListDisplay &look = m_looks[size_t(m_lookTab)];
    // An invalid colour comes back on cancel, so the look is then left unchanged.
    const QColor chosen = QColorDialog::getColor(StoredColor(look.Color, palette()), this, QStringLiteral("颜色"),
                                                 QColorDialog::DontUseNativeDialog);
    if (chosen.isValid()) {
        look.Color = ColorValue(chosen);
        ShowListLook(m_lookTab);
    }
}

void TfrmOptions::StoreDisplayPage()
{
    // Commits prefixes, colours, list looks and the log font together.
    m_display = EditedDisplay();
}
