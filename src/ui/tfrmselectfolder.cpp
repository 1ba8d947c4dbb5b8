/*
 * Lets the user pick a local folder from a lazily read tree in a modal dialog. The tree has two
 * top nodes: the home folder and "/". Each node stores its absolute path, ending in "/", under
 * PathRole, and under ReadRole whether its subfolders have been listed. Expanding a node calls
 * Populate, which swaps the placeholder child for the real subfolders. SetFolder walks a path part
 * by part through ChildNamed, which reads each level as it goes. "新建文件夹" makes a folder on disk,
 * rereads the parent and starts an inline rename that NameEdited carries out. m_filling is raised
 * around the code's own model changes so that NameEdited ignores them.
 */
#include "tfrmselectfolder.h"

#include "helpers.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QScreen>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QAbstractItemDelegate>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileIconProvider>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

namespace {
// Holds the node's absolute path with a trailing "/"; a child of "/home/u/" named "Docs" gets
// "/home/u/Docs/".
constexpr int PathRole = Qt::UserRole + 1;
constexpr int ReadRole = Qt::UserRole + 2;  // the node's folders have been read

// Rejects any text that cannot be a single entry inside the parent folder: "/" would point into
// another folder, "." and ".." name the folder itself or its parent, and a NUL cannot appear in a
// path.
bool IsBadName(const QString &name)
{
    return name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") || name.contains(u'/')
        || name.contains(QChar(0));
}
}  // namespace

// The dialog lives on the stack and is gone when this returns, so the result is copied out first;
// `folder` is written only on acceptance with a non-empty selection.
bool SelectFolder(QWidget *parent, const QString &prompt, QString &folder)
{
    TfrmSelectFolder window(parent);
    window.SetPrompt(prompt);
    // The constructor has already selected the home folder, so an empty or missing `folder` simply
    // keeps that selection.
    window.SetFolder(folder);
    if (window.exec() != QDialog::Accepted || window.SelectedFolder().isEmpty())
        return false;
    folder = window.SelectedFolder();
    return true;
}

TfrmSelectFolder::TfrmSelectFolder(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmSelectFolder"));
    setWindowTitle(QStringLiteral("浏览文件夹"));
    auto *main = new QVBoxLayout(this);
    lPrompt = new QLabel(QStringLiteral("选择文件夹"), this);
    lPrompt->setObjectName(QStringLiteral("lPrompt"));
    tvFolders = new QTreeView(this);
    tvFolders->setObjectName(QStringLiteral("tvFolders"));
    tvFolders->setHeaderHidden(true);
    // Only the edit key starts an edit, and nodes are made non-editable in AddNode, so only the
    // folder just made by NewFolderClick can be renamed.
    tvFolders->setEditTriggers(QAbstractItemView::EditKeyPressed);
    lPrompt->setBuddy(tvFolders);
    tvFolders->setAccessibleName(lPrompt->text());
    m_model = new QStandardItemModel(this);
    tvFolders->setModel(m_model);
    main->addWidget(lPrompt);
    main->addWidget(tvFolders, 1);

    auto *buttons = new QHBoxLayout;
    bNewFolder = new QPushButton(QStringLiteral("新建文件夹"), this);
    bNewFolder->setObjectName(QStringLiteral("bNewFolder"));
    bOk = new QPushButton(QStringLiteral("确定"), this);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("bCancel"));
    buttons->addWidget(bNewFolder);
    buttons->addStretch(1);
    buttons->addWidget(bOk);
    buttons->addWidget(cancel);
    main->addLayout(buttons);

    // The order matters: SetFolder takes item(0) as the home node and item(1) as "/".
    AddNode(m_model->invisibleRootItem(), QStringLiteral("主文件夹"), IncludeTrailingChar(QDir::homePath(), u'/'));
    AddNode(m_model->invisibleRootItem(), QStringLiteral("/"), QStringLiteral("/"));

    connect(tvFolders, &QTreeView::expanded, this,
            [this](const QModelIndex &index) { Populate(m_model->itemFromIndex(index)); });
    // Every data or flag change on an item reaches NameEdited, including changes the code makes
    // itself; m_filling tells those apart.
    connect(m_model, &QStandardItemModel::itemChanged, this, &TfrmSelectFolder::NameEdited);
    connect(tvFolders->selectionModel(), &QItemSelectionModel::currentChanged, this, &TfrmSelectFolder::UpdateButtons);
    // While a name is edited, Enter ends the edit and leaves the window open.
    connect(tvFolders->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] { bOk->setDefault(true); });
    connect(bNewFolder, &QPushButton::clicked, this, &TfrmSelectFolder::NewFolderClick);
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    setMinimumSize(290, 250);
    resize(360, 420);
    // Selects the home node and sets the buttons' enabled state before the window is first shown.
    SetFolder(QString());
    // Runs after resize so that the placement uses the final size.
    PlaceAtBottomRight();
}

void TfrmSelectFolder::PlaceAtBottomRight()
{
    if (const QScreen *s = QApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        // QRect::right() and bottom() are the last pixel inside the area, hence the +1. On a
        // 1920×1040 area at 0,0 the window's corner lands at 1560,620.
        move(area.right() + 1 - width(), area.bottom() + 1 - height());
    }
}

void TfrmSelectFolder::SetPrompt(const QString &prompt)
{
    lPrompt->setText(prompt);
    tvFolders->setAccessibleName(prompt);
}

QStandardItem *TfrmSelectFolder::AddNode(QStandardItem *parent, const QString &name, const QString &path)
{
    // One provider is created on first use and shared by every node of every dialog.
    static const QFileIconProvider icons;
    auto *node = new QStandardItem(icons.icon(QFileIconProvider::Folder), name);
    node->setData(path, PathRole);
    node->setData(false, ReadRole);
    node->setEditable(false);
    // A placeholder child gives every unread folder its expand arrow.
    node->appendRow(new QStandardItem);
    // Attaching a node changes the model, so the guard keeps NameEdited from treating that as a
    // rename.
    m_filling = true;
    parent->appendRow(node);
    m_filling = false;
    return node;
}

void TfrmSelectFolder::Populate(QStandardItem *node)
{
    // A node is read only once until ReadRole is cleared again (Refresh, rename), so collapsing
    // and re-expanding does not reread the disk.
    if (!node || node->data(ReadRole).toBool())
        return;
    m_filling = true;
    // Drops the placeholder, or the old children on a refresh. ReadRole is set before listing, so
    // a folder that cannot be listed ends with no children and is not retried on the next expand.
    node->removeRows(0, node->rowCount());
    node->setData(true, ReadRole);
    m_filling = false;
    const QString path = node->data(PathRole).toString();
    const QStringList names =
        QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
    for (const QString &name : names)
        AddNode(node, name, path + name + u'/');
}

void TfrmSelectFolder::Refresh(QStandardItem *node)
{
    // Clearing the flag makes Populate throw away and rebuild every child, so deeper levels that
    // were open lose their expansion.
    node->setData(false, ReadRole);
    Populate(node);
    tvFolders->expand(node->index());
}

QStandardItem *TfrmSelectFolder::ChildNamed(QStandardItem *node, const QString &name)
{
    // Reads the node first, so the lookup also works on a node never opened. The match is exact
    // and case-sensitive; nullptr if no child has that name.
    Populate(node);
    for (int i = 0; i < node->rowCount(); ++i)
        if (node->child(i)->text() == name)
            return node->child(i);
    return nullptr;
}

QStandardItem *TfrmSelectFolder::SelectedNode() const
{
    const QModelIndex current = tvFolders->currentIndex();
    return current.isValid() ? m_model->itemFromIndex(current) : nullptr;
}

void TfrmSelectFolder::SetFolder(const QString &folder)
{
    // Relies on the two top nodes added in the constructor, home first.
    QStandardItem *home = m_model->item(0), *root = m_model->item(1);
    QStandardItem *node = home;
    // cleanPath drops a trailing "/" and doubled separators, so "/home/u//Docs/" compares as
    // "/home/u/Docs".
    const QString wanted = QDir::cleanPath(folder);
    if (!folder.isEmpty() && QFileInfo(wanted).isDir()) {
        const QString homePath = QDir::cleanPath(QDir::homePath());
        QString rest;
        // Adding "/" to the prefix keeps "/home/user2" from counting as inside "/home/user". With
        // home "/home/u", "/home/u/Docs/a" walks Docs then a from the home node; "/etc" walks etc
        // from "/".
        if (wanted == homePath || wanted.startsWith(homePath + u'/')) {
            rest = wanted.mid(homePath.size());
        } else {
            node = root;
            rest = wanted;
        }
        for (const QString &part : rest.split(u'/', Qt::SkipEmptyParts)) {
            QStandardItem *child = ChildNamed(node, part);
            // A part with no node, for example a hidden folder, ends the walk, leaving the deepest
            // folder found selected.
            if (!child)
                break;
            tvFolders->expand(node->index());
            node = child;
        }
    }
    // The home node is opened even when the selection lies under "/".
    tvFolders->expand(home->index());
    tvFolders->setCurrentIndex(node->index());
    tvFolders->scrollTo(node->index());
    // Called directly as well as through currentChanged, so the buttons are right even if the
    // current index did not change.
    UpdateButtons();
}

QString TfrmSelectFolder::SelectedFolder() const
{
    const QStandardItem *node = SelectedNode();
    return node ? node->data(PathRole).toString() : QString();
}

void TfrmSelectFolder::UpdateButtons()
{
    // Without a folder chosen there is nothing to hand back and nowhere to make one.
    const bool folder = !SelectedFolder().isEmpty();
    bOk->setEnabled(folder);
    bNewFolder->setEnabled(folder);
}

void TfrmSelectFolder::NewFolderClick()
{
    // Nothing selected means no parent folder to create in.
    QStandardItem *parent = SelectedNode();
    if (!parent)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString base = parent->data(PathRole).toString();
    QString name = QStringLiteral("新建文件夹");
    // The first try is the plain name, then " (2)", " (3)"…, since n starts at 1 and the text uses
    // n + 1; with the plain name and " (2)" taken, the result is " (3)".
    for (int n = 1; QFileInfo::exists(base + name); ++n)
        name = QStringLiteral("新建文件夹 (%1)").arg(n + 1);
    // The cursor is restored before either outcome, so a failed mkpath returns silently with the
    // normal cursor.
    const bool made = QDir().mkpath(base + name);
    QApplication::restoreOverrideCursor();
    if (!made)
        return;
    // The parent is reread so that the new folder appears as a node in sorted position before it
    // is looked up by name.
    Refresh(parent);
    QStandardItem *node = ChildNamed(parent, name);
    if (!node)
        return;
    tvFolders->setFocus();
    tvFolders->setCurrentIndex(node->index());
    // Changing the flags also reports itemChanged, so the guard is raised around it.
    m_filling = true;
    node->setEditable(true);
    m_filling = false;
    // Enter must end the rename rather than press "确定"; closeEditor makes the button the default
    // again.
    bOk->setDefault(false);
    tvFolders->edit(node->index());
}

void TfrmSelectFolder::NameEdited(QStandardItem *item)
{
    // Ignores the changes the code makes itself while filling, reverting or changing flags.
    if (m_filling || !item)
        return;
    const QString oldPath = item->data(PathRole).toString();
    // The old name comes from the stored path: "/home/u/新建文件夹/" gives "新建文件夹".
    const QString oldName = QFileInfo(ExcludeTrailingChar(oldPath, u'/')).fileName();
    const QString name = item->text();
    // A change that leaves the text as it was, such as a flag change or an unaltered edit, does
    // nothing.
    if (name == oldName)
        return;
    // Editable nodes are only those created under a selected folder, so the item always has a
    // parent node here.
    const QString parentPath = item->parent()->data(PathRole).toString();
    const QString newPath = parentPath + name;
    QString refusal;
    // Checked in order; the first failure, whether a bad name, an existing target or a failed
    // rename, is the one reported.
    if (IsBadName(name))
        refusal = QStringLiteral("文件夹名称无效: “%1”").arg(name);
    else if (QFileInfo::exists(newPath))
        refusal = QStringLiteral("“%1”已经存在。").arg(name);
    else if (!QDir().rename(ExcludeTrailingChar(oldPath, u'/'), newPath))
        refusal = QStringLiteral("无法重命名文件夹“%1”。").arg(oldName);
    // On success the node takes the new path and is marked unread, so its subfolders are next
    // listed from the new location.
    m_filling = true;
    if (refusal.isEmpty()) {
        item->setData(newPath + u'/', PathRole);
        item->setData(false, ReadRole);
    } else {
        // A refused name snaps back to the folder's current name on disk.
        item->setText(oldName);
    }
    m_filling = false;
    // The message box comes after the guard is lowered, so the model is consistent while it runs
    // its own event loop.
    if (!refusal.isEmpty())
        QMessageBox::warning(this, windowTitle(), refusal);
}
