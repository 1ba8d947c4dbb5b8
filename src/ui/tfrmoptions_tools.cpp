// The options pages of the tools around transfers: the editor and file associations, the
// event sounds, the virus scanner, the list views, the speed limits and the other settings.
#include "tfrmoptions.h"

#include "dialogutil.h"
#include "optionspage.h"
#include "tfrminputext.h"
#include "tfrmselectfolder.h"
#include "tfrmsound.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace {
// Makes a "..." button to sit beside a path edit. Its width is capped at 32 px so the edit keeps
// the row's width, and it gets an accessible name because its caption says nothing.
QPushButton *BrowseButton(QWidget *parent, const char *name, const QString &accessibleName)
{
    auto *b = Named(new QPushButton(QStringLiteral("..."), parent), name);
    b->setAccessibleName(accessibleName);
    b->setMaximumWidth(32);
    return b;
}

// Flat column list with no root decoration; the last column takes the spare width.
QTreeWidget *ReportList(QWidget *parent, const char *name, const QStringList &columns, const QString &accessibleName)
{
    auto *list = Named(new QTreeWidget(parent), name);
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setAccessibleName(accessibleName);
    list->header()->setStretchLastSection(true);
    return list;
}

// Type 1 names a system sound and type 2 gives a file path. Any other value, including the 0 set
// by Delete, reads as silent.
QString SoundText(const TSoundEvent &row)
{
    switch (row.Type) {
    case 1: return SystemSoundName(row.System);
    case 2: return row.Filename;
    default: return QStringLiteral("无声");
    }
}

// Returns an empty string on cancel, and callers keep the old text in that case.
QString ChooseProgram(QWidget *parent, const QString &title, const QString &current)
{
    return QFileDialog::getOpenFileName(parent, title, current, QStringLiteral("所有文件 (*)"));
}
}  // namespace

QWidget *TfrmOptions::BuildEditorPage()
{
    auto *tsEditor = Named(new QWidget, "tsEditor");
    auto *page = new QVBoxLayout(tsEditor);

    auto *viewer = AddGroup(page, QStringLiteral("默认的查看器或编辑器"));
    auto *viewerRows = new QGridLayout(viewer);
    rbEditorInternal = Radio(viewer, "rbEditorInternal", QStringLiteral("使用内置的查看/编辑器"));
    rbEditorExternal = Radio(viewer, "rbEditorExternal", QStringLiteral("使用外部程序:"));
    eEditorExternal = Named(new QLineEdit(viewer), "eEditorExternal");
    eEditorExternal->setAccessibleName(QStringLiteral("外部程序:"));
    bEditorBrowse = BrowseButton(viewer, "bEditorBrowse", QStringLiteral("浏览外部程序"));
    viewerRows->addWidget(rbEditorInternal, 0, 0, 1, 3);
    viewerRows->addWidget(rbEditorExternal, 1, 0);
    viewerRows->addWidget(eEditorExternal, 1, 1);
    viewerRows->addWidget(bEditorBrowse, 1, 2);
    // "*path": the built-in editor, keeping the external path for later.
    const bool internal = m_options.DefaultEditor.isEmpty() || m_options.DefaultEditor.startsWith(u'*');
    eEditorExternal->setText(internal ? m_options.DefaultEditor.mid(1) : m_options.DefaultEditor);
    (internal ? rbEditorInternal : rbEditorExternal)->setChecked(true);
    EnableWith(rbEditorExternal, {eEditorExternal, bEditorBrowse});
    connect(bEditorBrowse, &QPushButton::clicked, this, [this] {
        const QString file = ChooseProgram(this, QStringLiteral("打开"), eEditorExternal->text());
        if (!file.isEmpty())
            eEditorExternal->setText(file);
    });

    auto *associations = AddGroup(page, QStringLiteral("自定义文件关联"));
    auto *assocRows = new QVBoxLayout(associations);
    assocRows->addWidget(Note(associations, QStringLiteral("您可以给不同的文件类型关联不同的应用程序。该选项将会改写默认查看或编辑器的设置。")));
    lvEditorAssociate = ReportList(associations, "lvEditorAssociate", {QStringLiteral("扩展名"), QStringLiteral("应用程序")},
                                   QStringLiteral("自定义文件关联"));
    lvEditorAssociate->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Each entry is "ext=program", for example "txt=notepad" gives the row "txt", "notepad". With
    // no '=' in the entry, eq is -1, so left() returns the whole entry and the program is empty.
    for (const QString &entry : m_customExt.Entries) {
        const qsizetype eq = entry.indexOf(u'=');
        new QTreeWidgetItem(lvEditorAssociate, {entry.left(eq), eq < 0 ? QString() : entry.mid(eq + 1)});
    }
    assocRows->addWidget(lvEditorAssociate);
    auto *buttonRow = new QHBoxLayout;
    auto *bAssocAdd = Named(new QPushButton(QStringLiteral("添加"), associations), "bAssocAdd");
    bAssocEdit = Named(new QPushButton(QStringLiteral("编辑"), associations), "bAssocEdit");
    bAssocDelete = Named(new QPushButton(QStringLiteral("删除"), associations), "bAssocDelete");
    buttonRow->addStretch(1);
    for (QPushButton *b : {bAssocAdd, bAssocEdit, bAssocDelete})
        buttonRow->addWidget(b);
    assocRows->addLayout(buttonRow);
    // Edit needs exactly one selected row and Delete needs at least one. The lambda is run once
    // below so the buttons start in the right state.
    const auto follow = [this] {
        const auto selected = lvEditorAssociate->selectedItems().size();
        bAssocEdit->setEnabled(selected == 1);
        bAssocDelete->setEnabled(selected > 0);
    };
    connect(lvEditorAssociate, &QTreeWidget::itemSelectionChanged, this, follow);
    follow();
    connect(bAssocAdd, &QPushButton::clicked, this, &TfrmOptions::AddAssociation);
    connect(bAssocEdit, &QPushButton::clicked, this, &TfrmOptions::EditAssociation);
    connect(lvEditorAssociate, &QTreeWidget::itemDoubleClicked, this, &TfrmOptions::EditAssociation);
    // Deleting the items removes them from the list; nothing is saved until StoreToolPages.
    connect(bAssocDelete, &QPushButton::clicked, this, [this] { qDeleteAll(lvEditorAssociate->selectedItems()); });

    page->addStretch(1);
    return tsEditor;
}

// Checks the extension against every row case-insensitively, skipping row except so an edited row
// may keep its own extension. New rows pass -1. For example "TXT" clashes with an existing "txt";
// on a clash it warns and returns false.
bool TfrmOptions::AssociationAllowed(const QString &ext, int except)
{
    for (int i = 0; i < lvEditorAssociate->topLevelItemCount(); ++i) {
        if (i != except && lvEditorAssociate->topLevelItem(i)->text(0).compare(ext, Qt::CaseInsensitive) == 0) {
            QMessageBox::warning(this, windowTitle(), QStringLiteral("扩展名 “%1” 已经关联了应用程序。").arg(ext));
            return false;
        }
    }
    return true;
}

void TfrmOptions::AddAssociation()
{
    // The store keeps this many associations; more would be lost on saving.
    if (lvEditorAssociate->topLevelItemCount() >= kRegListMax) {
        QMessageBox::warning(this, windowTitle(), QStringLiteral("最多只能设置 %1 个文件关联。").arg(kRegListMax));
        return;
    }
    // Both start empty so the input dialog opens blank.
    QString ext, program;
    // A row is added only if the dialog is accepted and the extension is free, and it becomes the
    // current item.
    if (TfrmInputExt::Edit(this, ext, program) && AssociationAllowed(ext, -1))
        lvEditorAssociate->setCurrentItem(new QTreeWidgetItem(lvEditorAssociate, {ext, program}));
}

void TfrmOptions::EditAssociation()
{
    // Also reached by double-click, which can leave a multi-row selection, so anything other than
    // one selected row is ignored.
    const QList<QTreeWidgetItem *> selected = lvEditorAssociate->selectedItems();
    if (selected.size() != 1)
        return;
    QTreeWidgetItem *item = selected.first();
    QString ext = item->text(0), program = item->text(1);
    // On a clash or cancel the row keeps its old text.
    if (TfrmInputExt::Edit(this, ext, program) && AssociationAllowed(ext, lvEditorAssociate->indexOfTopLevelItem(item))) {
        item->setText(0, ext);
        item->setText(1, program);
    }
}

QWidget *TfrmOptions::BuildSoundPage()
{
    auto *tsSound = Named(new QWidget, "tsSound");
    auto *page = new QVBoxLayout(tsSound);
    auto *group = AddGroup(page, QStringLiteral("声音设置"));
    auto *rows = new QVBoxLayout(group);
    ckSound = Bound(CheckBox(group, "ckSound", QStringLiteral("启用声音提示"), false), m_options.UseSound);
    rows->addWidget(ckSound);
    pSound = Named(new QWidget(group), "pSound");
    auto *panel = new QVBoxLayout(pSound);
    panel->setContentsMargins(0, 0, 0, 0);
    lvSound = ReportList(pSound, "lvSound", {QStringLiteral("事件"), QStringLiteral("声音")}, QStringLiteral("声音设置"));
    // One row per sound event in m_sounds order, so a row index is also the event index that
    // ShowSoundRow and the button handlers use.
    for (int n = 0; n < seCount; ++n)
        new QTreeWidgetItem(lvSound, {m_sounds[size_t(n)].Name, SoundText(m_sounds[size_t(n)])});
    lvSound->setColumnWidth(0, 160);
    panel->addWidget(lvSound);
    auto *buttonRow = new QHBoxLayout;
    bSoundEdit = Named(new QPushButton(QStringLiteral("编辑"), pSound), "bSoundEdit");
    bSoundDelete = Named(new QPushButton(QStringLiteral("删除"), pSound), "bSoundDelete");
    bSoundPlay = Named(new QPushButton(QStringLiteral("播放"), pSound), "bSoundPlay");
    buttonRow->addStretch(1);
    for (QPushButton *b : {bSoundEdit, bSoundDelete, bSoundPlay})
        buttonRow->addWidget(b);
    panel->addLayout(buttonRow);
    rows->addWidget(pSound);

    // With no row selected the buttons have nothing to act on.
    const auto follow = [this] {
        // The current item can stay set after the selection is cleared, as when sounds are
        // switched off, so it must also be selected. Delete and Play need a sound assigned,
        // meaning Type other than 0.
        const int row = lvSound->currentItem() && lvSound->currentItem()->isSelected()
                            ? lvSound->indexOfTopLevelItem(lvSound->currentItem())
                            : -1;
        bSoundEdit->setEnabled(row >= 0);
        bSoundDelete->setEnabled(row >= 0 && m_sounds[size_t(row)].Type != 0);
        bSoundPlay->setEnabled(row >= 0 && m_sounds[size_t(row)].Type != 0);
    };
    connect(lvSound, &QTreeWidget::itemSelectionChanged, this, follow);
    connect(ckSound, &QCheckBox::toggled, this, [this](bool on) {
        pSound->setEnabled(on);
        // Clearing the selection fires itemSelectionChanged, which disables the buttons through
        // follow.
        if (!on)
            lvSound->clearSelection();
    });
    pSound->setEnabled(ckSound->isChecked());
    follow();
    connect(bSoundEdit, &QPushButton::clicked, this, &TfrmOptions::EditSound);
    connect(lvSound, &QTreeWidget::itemDoubleClicked, this, &TfrmOptions::EditSound);
    connect(bSoundDelete, &QPushButton::clicked, this, [this, follow] {
        const int row = lvSound->indexOfTopLevelItem(lvSound->currentItem());
        if (row < 0)
            return;
        // Delete makes the event silent rather than removing the row, then refreshes its text and
        // the buttons.
        m_sounds[size_t(row)].Type = 0;
        ShowSoundRow(row);
        follow();
    });
    connect(bSoundPlay, &QPushButton::clicked, this, [this] {
        const int row = lvSound->indexOfTopLevelItem(lvSound->currentItem());
        // OnPlaySound may be unset, in which case Play does nothing.
        if (row >= 0 && m_sounds[size_t(row)].Type != 0 && OnPlaySound)
            OnPlaySound(m_sounds[size_t(row)]);
    });

    page->addStretch(1);
    return tsSound;
}

void TfrmOptions::ShowSoundRow(int row)
{
    lvSound->topLevelItem(row)->setText(1, SoundText(m_sounds[size_t(row)]));
}

void TfrmOptions::EditSound()
{
    const int row = lvSound->indexOfTopLevelItem(lvSound->currentItem());
    // Nothing is edited while sound is switched off.
    if (row < 0 || !pSound->isEnabled())
        return;
    TfrmSound dialog(this);
    // The dialog receives the same play callback so a sound can be previewed from it.
    dialog.OnPlaySound = OnPlaySound;
    dialog.SetRow(m_sounds[size_t(row)]);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_sounds[size_t(row)] = dialog.Row();
    ShowSoundRow(row);
    // The edited row may have changed Type, so the selection signal is raised again to rerun
    // follow and update Delete and Play.
    emit lvSound->itemSelectionChanged();
}

QWidget *TfrmOptions::BuildAntivirusPage()
{
    auto *tsAntivirus = Named(new QWidget, "tsAntivirus");
    auto *page = new QVBoxLayout(tsAntivirus);
    auto *group = AddGroup(page, QStringLiteral("防病毒保护"));
    auto *rows = new QVBoxLayout(group);
    auto *ckAntivirus = Bound(CheckBox(group, "ckAntivirus", QStringLiteral("启用病毒防护"), false), m_options.UseAntiVirus);
    rows->addWidget(ckAntivirus);
    pAntivirus = Named(new QWidget(group), "pAntivirus");
    auto *grid = new QGridLayout(pAntivirus);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *eAVScanner = Bound(Named(new QLineEdit(pAntivirus), "eAVScanner"), m_options.AVScanner);
    auto *bAVBrowse = BrowseButton(pAntivirus, "bAVBrowse", QStringLiteral("浏览病毒扫描程序"));
    auto *eAVParameter = Bound(Named(new QLineEdit(pAntivirus), "eAVParameter"), m_options.AVCmdLine);
    auto *ckAVType = CheckBox(pAntivirus, "ckAVType", QStringLiteral("仅针对下列文件类型:"), false);
    Bound(ckAVType, m_options.AVOnlyTypes);
    eAVType = Named(new QLineEdit(pAntivirus), "eAVType");
    CapitalsOnly(eAVType);
    // The stored types are shown upper-cased, matching the capitals-only edit box.
    eAVType->setText(m_options.AVType.toUpper());
    eAVType->setAccessibleName(QStringLiteral("文件类型:"));
    AddRow(grid, 0, QStringLiteral("病毒扫描程序:"), eAVScanner);
    grid->addWidget(bAVBrowse, 0, 2);
    AddRow(grid, 1, QStringLiteral("命令行:"), eAVParameter, 2);
    grid->addWidget(Note(pAntivirus, QStringLiteral("您可以将 %filename 宏作为命令行的一部分。该占位符在调用病毒扫描程序时将被替换为下载的文件名。")),
                    2, 1, 1, 2);
    grid->addWidget(ckAVType, 3, 0, 1, 3);
    grid->addWidget(eAVType, 4, 0, 1, 3);
    rows->addWidget(pAntivirus);
    EnableWith(ckAntivirus, {pAntivirus});
    EnableWith(ckAVType, {eAVType});
    connect(bAVBrowse, &QPushButton::clicked, this, [this, eAVScanner] {
        const QString file = ChooseProgram(this, QStringLiteral("选择防病毒软件"), eAVScanner->text());
        if (!file.isEmpty())
            eAVScanner->setText(file);
    });

    page->addStretch(1);
    return tsAntivirus;
}

QWidget *TfrmOptions::BuildListViewPage()
{
    auto *tsListView = Named(new QWidget, "tsListView");
    auto *page = new QVBoxLayout(tsListView);
    // Builds one group box and fills boxes. Only the remote group gets a Flags check box; every
    // later use of Flags checks it first.
    const auto group = [&](bool local, TListViewBoxes &boxes) {
        auto *box = AddGroup(page, local ? QStringLiteral("本地文件列表") : QStringLiteral("远程文件列表"));
        auto *grid = new QGridLayout(box);
        const char *p = local ? "Local" : "Remote";
        // Builds object names such as "rbLocalUseLast" or "cbRemoteStyle".
        const auto name = [p](const char *pattern) { return QString::fromLatin1(pattern).arg(QLatin1String(p)); };
        boxes.UseLast = new QRadioButton(QStringLiteral("记住上一次的设置"), box);
        boxes.UseLast->setObjectName(name("rb%1UseLast"));
        boxes.UseFix = new QRadioButton(QStringLiteral("总是使用下面的设置:"), box);
        boxes.UseFix->setObjectName(name("rb%1UseFix"));
        boxes.Style = new QComboBox(box);
        boxes.Style->setObjectName(name("cb%1Style"));
        boxes.Style->addItems({QStringLiteral("详细信息"), QStringLiteral("列表"), QStringLiteral("大图标"), QStringLiteral("小图标")});
        boxes.Size = new QCheckBox(QStringLiteral("文件大小"), box);
        boxes.Size->setObjectName(name("ck%1Size"));
        boxes.Date = new QCheckBox(local ? QStringLiteral("修改日期") : QStringLiteral("日期"), box);
        boxes.Date->setObjectName(name("ck%1Date"));
        if (!local) {
            boxes.Flags = new QCheckBox(QStringLiteral("标记"), box);
            boxes.Flags->setObjectName(name("ck%1Flags"));
        }
        grid->addWidget(boxes.UseLast, 0, 0, 1, 4);
        grid->addWidget(boxes.UseFix, 1, 0, 1, 4);
        AddRow(grid, 2, QStringLiteral("列表样式:"), boxes.Style);
        grid->addWidget(new QLabel(QStringLiteral("“详细信息”中的可见栏目:"), box), 3, 0, 1, 4);
        auto *columns = new QHBoxLayout;
        for (QCheckBox *ck : {boxes.Size, boxes.Date, boxes.Flags})
            if (ck)
                columns->addWidget(ck);
        columns->addStretch(1);
        grid->addLayout(columns, 4, 0, 1, 4);
        grid->setColumnStretch(3, 1);
        NameByGroup(box->title(), {boxes.UseLast, boxes.UseFix, boxes.Style, boxes.Size, boxes.Date});
        if (boxes.Flags)
            NameByGroup(box->title(), {boxes.Flags});

        const bool remember = local ? m_options.RememberLocalListView : m_options.RememberRemoteListView;
        const int style = local ? m_options.LocalListViewStyle : m_options.RemoteListViewStyle;
        // Column bits: 2 is size, 4 is date, 8 is flags. For example 7 checks size and date and
        // leaves flags unchecked.
        const int flags = local ? m_options.LocalVisibleColumn : m_options.RemoteVisibleColumn;
        // While "remember" is chosen the fixed controls show details with every column.
        const auto show = [boxes, style, flags](bool fixed) {
            // The style is clamped to the four combo items, so a stored 5 shows as 3.
            boxes.Style->setCurrentIndex(fixed ? qBound(0, style, 3) : 0);
            boxes.Size->setChecked(!fixed || (flags & 2));
            boxes.Date->setChecked(!fixed || (flags & 4));
            if (boxes.Flags)
                boxes.Flags->setChecked(!fixed || (flags & 8));
            for (QWidget *w : {static_cast<QWidget *>(boxes.Style), static_cast<QWidget *>(boxes.Size),
                               static_cast<QWidget *>(boxes.Date), static_cast<QWidget *>(boxes.Flags)})
                if (w)
                    w->setEnabled(fixed);
        };
        (remember ? boxes.UseLast : boxes.UseFix)->setChecked(true);
        show(!remember);
        // toggled fires true when "always use" is chosen and false when "remember" is chosen, so
        // show switches the controls both ways.
        connect(boxes.UseFix, &QRadioButton::toggled, this, show);
    };
    group(true, m_localView);
    group(false, m_remoteView);
    page->addStretch(1);
    return tsListView;
}

QWidget *TfrmOptions::BuildSpeedPage()
{
    auto *tsSpeed = Named(new QWidget, "tsSpeed");
    auto *page = new QVBoxLayout(tsSpeed);
    const auto group = [&](bool upload, QRadioButton *&none, QRadioButton *&constant, TNumericEdit *&limit) {
        auto *box = AddGroup(page, upload ? QStringLiteral("文件上传速度限制") : QStringLiteral("文件下载速度限制"));
        auto *rows = new QVBoxLayout(box);
        none = Radio(box, upload ? "rbULNoLimit" : "rbDLNoLimit", QStringLiteral("无限制"));
        constant = Radio(box, upload ? "rbULConstant" : "rbDLConstant", QStringLiteral("固定速度限制:"));
        auto *row = new QHBoxLayout;
        row->addWidget(constant);
        // The limit box is placed in the row, and NumberBox also sets the referenced limit pointer
        // that the lines below use.
        row->addWidget(NumberBox(limit, box, upload ? "eULLimit" : "eDLLimit", 1, 10, 10000, NoArrows));
        row->addWidget(new QLabel(QStringLiteral("KB/秒"), box));
        row->addStretch(1);
        NameByGroup(box->title(), {none, constant});
        limit->setAccessibleName(box->title() + QStringLiteral(" (KB/秒)"));
        rows->addWidget(none);
        rows->addLayout(row);
        const bool on = upload ? m_options.UploadLimitOn : m_options.DownloadLimitOn;
        limit->SetValue(upload ? m_options.UploadSpeedLimit : m_options.DownloadSpeedLimit);
        (on ? constant : none)->setChecked(true);
        // The limit can be edited only while the constant limit is chosen.
        EnableWith(constant, {limit});
    };
    group(true, rbULNoLimit, rbULConstant, eULLimit);
    group(false, rbDLNoLimit, rbDLConstant, eDLLimit);
    page->addStretch(1);
    return tsSpeed;
}

QWidget *TfrmOptions::BuildOtherPage()
{
    auto *tsOther = Named(new QWidget, "tsOther");
    auto *page = new QVBoxLayout(tsOther);
    auto *program = AddGroup(page, QStringLiteral("程序设置"));
    auto *programRows = new QVBoxLayout(program);
    auto *ckMinToTray = Bound(CheckBox(program, "ckMinToTray", QStringLiteral("最小化到系统通知 (托盘) 区域"), false),
                              m_options.MinimizeToTray);
    auto *ckRememberWindow =
        Bound(CheckBox(program, "ckRememberWindow", QStringLiteral("记住窗口的大小和位置"), false), m_options.RememberWindow);
    programRows->addWidget(ckMinToTray);
    programRows->addWidget(ckRememberWindow);

    auto *folder = AddGroup(page, QStringLiteral("默认文件夹"));
    auto *grid = new QGridLayout(folder);
    rbRememberFolder = Radio(folder, "rbRememberFolder", QStringLiteral("记住上一次使用的文件夹"));
    rbDefaultFolder = Radio(folder, "rbDefaultFolder", QStringLiteral("总是将此文件夹作为默认文件夹:"));
    eDefaultFolder = Bound(Named(new QLineEdit(folder), "eDefaultFolder"), m_options.DefaultFolder);
    eDefaultFolder->setAccessibleName(QStringLiteral("默认文件夹:"));
    bDefaultFolder = BrowseButton(folder, "bDefaultFolder", QStringLiteral("浏览默认文件夹"));
    grid->addWidget(rbRememberFolder, 0, 0, 1, 2);
    grid->addWidget(rbDefaultFolder, 1, 0, 1, 2);
    grid->addWidget(eDefaultFolder, 2, 0);
    grid->addWidget(bDefaultFolder, 2, 1);
    (m_options.RememberFolder || m_options.DefaultFolder.isEmpty() ? rbRememberFolder : rbDefaultFolder)->setChecked(true);
    EnableWith(rbDefaultFolder, {eDefaultFolder, bDefaultFolder});
    connect(bDefaultFolder, &QPushButton::clicked, this, [this] {
        QString chosen = eDefaultFolder->text();
        if (SelectFolder(this, QStringLiteral("选择文件夹:"), chosen))
            eDefaultFolder->setText(chosen);
    });

    page->addStretch(1);
    return tsOther;
}

// Writes the controls that are not bound directly back into m_options and m_customExt.
void TfrmOptions::StoreToolPages()
{
    TOptions &o = m_options;
    const QString external = eEditorExternal->text().trimmed();
    // External keeps the trimmed path. Built-in stores "*" plus the path to keep it, or an empty
    // string if there is none; for example built-in with "vim" stores "*vim".
    o.DefaultEditor = rbEditorExternal->isChecked() ? external : external.isEmpty() ? QString() : u'*' + external;
    // The list is rebuilt from the rows in their current order, in the same "ext=program" form
    // that was read.
    m_customExt.Entries.clear();
    for (int i = 0; i < lvEditorAssociate->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lvEditorAssociate->topLevelItem(i);
        m_customExt.Entries << item->text(0) + u'=' + item->text(1);
    }

    o.AVType = eAVType->text();

    const auto storeView = [](const TListViewBoxes &boxes, bool &remember, qint32 &style, qint32 &flags) {
        remember = boxes.UseLast->isChecked();
        if (remember)
            return;  // the fixed controls only show placeholders
        style = boxes.Style->currentIndex();
        // Bit 1 is always set. For example, ticking size and date gives 1|2|4 = 7.
        flags = 1 | (boxes.Size->isChecked() ? 2 : 0) | (boxes.Date->isChecked() ? 4 : 0) |
                (boxes.Flags && boxes.Flags->isChecked() ? 8 : 0);
    };
    storeView(m_localView, o.RememberLocalListView, o.LocalListViewStyle, o.LocalVisibleColumn);
    storeView(m_remoteView, o.RememberRemoteListView, o.RemoteListViewStyle, o.RemoteVisibleColumn);

    o.UploadLimitOn = rbULConstant->isChecked();
    // The limit value is saved even when "no limit" is chosen, so it is still there when the limit
    // is turned back on.
    o.UploadSpeedLimit = eULLimit->Value();
    o.DownloadLimitOn = rbDLConstant->isChecked();
    o.DownloadSpeedLimit = eDLLimit->Value();

    o.RememberFolder = rbRememberFolder->isChecked();
}
