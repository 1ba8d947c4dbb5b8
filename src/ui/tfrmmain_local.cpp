// The local pane's commands: delete, rename, new folder, sorting, refresh, the pop-up menu,
// and the navigation by the place box and the folder tree.
#include "tfrmmain.h"

#include "helpers.h"
#include "inputbox.h"
#include "localfileops.h"
#include "places.h"
#include "tfilelistview.h"
#include "tlocalfoldermodel.h"

#include <QtCore/QDir>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QSignalBlocker>
#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtGui/QFileSystemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileIconProvider>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QTreeView>

// Gives the four horizontal columns their own captions by position; a vertical header, any role
// other than display, or a section outside 0 to 3 falls through to QFileSystemModel's own text.
QVariant TLocalFolderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const captions[] = {"名称", "大小", "类型", "修改日期"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
        return QString::fromUtf8(captions[section]);
    return QFileSystemModel::headerData(section, orientation, role);
}

// Connects the local pane's actions, looked up by name in m_actions, to their handlers, and ties
// the list, the place box and the folder tree together so that each follows the folder the list
// shows.
void TfrmMain::HookLocalCommands()
{
    auto act = [this](const char *name) { return m_actions.value(QLatin1String(name)); };
    connect(act("acLocalDelete"), &QAction::triggered, this, &TfrmMain::acLocalDeleteExecute);
    connect(act("acLocalRename"), &QAction::triggered, this, &TfrmMain::acLocalRenameExecute);
    connect(act("acLocalCreateDir"), &QAction::triggered, this, &TfrmMain::acLocalCreateDirExecute);

    // An action group is exclusive by default, so checking one sort action unchecks the other two;
    // each action's position, 0 to 2, is the column it sorts by, and picking it always resets the
    // order to ascending.
    auto *sorts = new QActionGroup(this);
    const char *const sortNames[] = {"acLocalSortName", "acLocalSortSize", "acLocalSortDate"};
    for (int kind = 0; kind < 3; ++kind) {
        QAction *sort = act(sortNames[kind]);
        sort->setCheckable(true);
        sorts->addAction(sort);
        connect(sort, &QAction::triggered, this, [this, kind] {
            lvLocal->SetSortColumn(kind);
            lvLocal->SetDescending(false);
        });
    }
    act("acLocalSortName")->setChecked(true);

    // A finished listing brings the status, the place box and the tree up to the shown folder; a
    // path change only sets the waiting status and the box text.
    connect(lvLocal, &TCustomFileListView::OnDirListed, this, [this](TCustomFileListView *) {
        LocalPathShown(lvLocal->GetPath());
    });
    connect(lvLocal, &TCustomFileListView::OnPathChange, this, [this](TCustomFileListView *, const QString &path) {
        pLocalStatus->setText(QStringLiteral("正在搜索目录..."));
        cbDrive->setEditText(path);
    });
    // activated fires only on a user's choice, and the item data holds the place's path as
    // FillDriveCombo stored it.
    connect(cbDrive, &QComboBox::activated, this, [this](int index) {
        ShowLocalFolder(cbDrive->itemData(index).toString());
    });
    connect(tvLocal, &QTreeView::clicked, this, &TfrmMain::LocalTreeSelected);
    FollowTreeKeys(tvLocal, [this](const QModelIndex &index) {
        // The tree also follows the pane; the folder the pane shows needs no second scan.
        if (IncludeTrailingChar(m_localTreeModel->filePath(index), u'/') != lvLocal->GetPath())
            LocalTreeSelected(index);
    });
    FillDriveCombo();
}

void TfrmMain::BuildLocalPopup()
{
    BuildPanePopup(lvLocal, "pmLocal",
                   {"acLocalUpload", "acLocalAddQueue", "acLocalEdit", "", "acLocalRename", "acLocalDelete",
                    "acLocalCreateDir", ""},
                   QStringLiteral("排列顺序(&S)"), {"acLocalSortName", "acLocalSortSize", "acLocalSortDate"},
                   m_localRefresh);
}

// m_places and the box are rebuilt together in the same order, because LocalPathShown uses a
// place's index in m_places as the box's row; the blocker keeps the clearing and refilling from
// emitting index-change signals.
void TfrmMain::FillDriveCombo()
{
    const QSignalBlocker guard(cbDrive);
    cbDrive->clear();
    m_places = FileManagerPlaces(QDir::homePath(), DefaultBookmarkFile());
    QFileIconProvider icons;
    for (const TPlace &place : m_places)
        cbDrive->addItem(icons.icon(QFileInfo(place.Path)), QStringLiteral("%1 (%2)").arg(place.Caption, place.Path),
                         place.Path);
}

// Setting the current row of an editable box replaces its text with that row's "caption (path)"
// text, so the plain path is written back afterwards; when the path is no place, the row stays as
// it was.
void TfrmMain::LocalPathShown(const QString &path)
{
    pLocalStatus->setText(QDir::toNativeSeparators(path));
    const int place = PlaceOf(m_places, path);
    if (place >= 0) {
        const QSignalBlocker guard(cbDrive);
        cbDrive->setCurrentIndex(place);
    }
    cbDrive->setEditText(path);
    // index() is invalid for a folder the tree model has not loaded, and then the tree is left
    // alone; when it is valid, moving the current node starts FollowTreeKeys, whose callback sees
    // the same path and skips a second scan.
    const QModelIndex inTree = m_localTreeModel->index(path);
    if (inTree.isValid()) {
        tvLocal->setCurrentIndex(inTree);
        tvLocal->scrollTo(inTree);
    }
}

// A folder chosen in the tree: the folder left behind closes unless the new one is inside it,
// and the new one opens by a level.
void TfrmMain::LocalTreeSelected(const QModelIndex &index)
{
    // The trailing slash keeps the inside test exact: with "/home/a/" remembered, "/home/ab/" does
    // not start with it, whereas the bare "/home/ab" would start with "/home/a".
    const QString path = IncludeTrailingChar(m_localTreeModel->filePath(index), u'/');
    if (m_treeFolder.isValid() && m_treeFolder != index && !path.startsWith(m_treePath)) {
        QModelIndex node = m_treeFolder;
        // Only the old node and its direct children are collapsed; deeper nodes keep their own
        // expanded state under the closed parent.
        tvLocal->collapse(node);
        for (int row = 0; row < m_localTreeModel->rowCount(node); ++row)
            tvLocal->collapse(m_localTreeModel->index(row, 0, node));
    }
    ShowLocalFolder(path);
    tvLocal->expand(index);
    m_treeFolder = index;
    m_treePath = path;
}

// Rows are sorted so the names come in the view's row order; the parent entry ".." and rows with
// no item are left out, so the result may be empty even with a selection.
QStringList TfrmMain::SelectedLocalNames() const
{
    QModelIndexList rows = lvLocal->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end());
    QStringList names;
    for (const QModelIndex &row : rows)
        if (const TScanItem *item = lvLocal->Item(row.row()); item && item->Name != QLatin1String(".."))
            names << item->Name;
    return names;
}

// Nothing happens without a selection or without a Yes; paths are joined onto the shown folder
// with one slash, and the list is rescanned whatever the outcomes.
void TfrmMain::acLocalDeleteExecute()
{
    const QStringList names = SelectedLocalNames();
    if (names.isEmpty()
        || QMessageBox::question(this, windowTitle(), QStringLiteral("您确实要删除选定的%1文件或目录吗?").arg(QStringLiteral("本地")),
                                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString folder = IncludeTrailingChar(LocalFolder(), u'/');
    QStringList paths;
    for (const QString &name : names)
        paths << folder + name;
    // The wait cursor is lifted while the question is open and put back after it, so the override
    // stack stays balanced and the final restore removes it.
    const auto askDeleteForGood = [this](const QString &path) {
        QApplication::restoreOverrideCursor();
        const bool yes = QMessageBox::question(this, windowTitle(),
                                               QStringLiteral("无法将 %1 移到回收站。\n\n是否永久删除?").arg(path),
                                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return yes;
    };
    // Only the Deleted and Failed outcomes are logged, the first as information and the second
    // with its error; any other outcome passes silently.
    for (const TDeleteOutcome &o : DeleteLocal(paths, askDeleteForGood)) {
        if (o.Kind == TDeleteOutcome::Deleted)
            Log(lkInfo, QStringLiteral("%1 无法移到回收站，已永久删除。").arg(o.Path), false, false);
        else if (o.Kind == TDeleteOutcome::Failed)
            Log(lkError, QStringLiteral("无法删除 %1: %2").arg(o.Path, o.Error), false, false);
    }
    RescanLocal();
    QApplication::restoreOverrideCursor();
}

// Acts on exactly one selected entry; the input starts with the current name, and Cancel or an
// unchanged name ends it with nothing done. A failed rename is logged and the list is not
// rescanned.
void TfrmMain::acLocalRenameExecute()
{
    const QStringList names = SelectedLocalNames();
    if (names.size() != 1)
        return;
    QString name = names.first();
    if (!InputQuery(this, QStringLiteral("重命名文件或目录"), QStringLiteral("将“%1”重命名").arg(names.first()), name)
        || name == names.first())
        return;
    QString error;
    if (!RenameLocal(LocalFolder(), names.first(), name, error)) {
        Log(lkError, QStringLiteral("无法将“%1”重命名为“%2”: %3").arg(names.first(), name, error), false, false);
        return;
    }
    RescanLocal();
}

// Cancel or an empty name does nothing; the folder is made inside the shown folder, and only
// success rescans the list.
void TfrmMain::acLocalCreateDirExecute()
{
    QString name;
    if (!InputQuery(this, QStringLiteral("新建目录"), QStringLiteral("目录名:"), name) || name.isEmpty())
        return;
    QString error;
    if (!MakeLocalFolder(LocalFolder(), name, error)) {
        Log(lkError, QStringLiteral("无法创建文件夹“%1”: %2").arg(name, error), false, false);
        return;
    }
    RescanLocal();
}
