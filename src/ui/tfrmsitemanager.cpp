// The site manager's tree and buttons: building the tree from the store, new sites and
// folders, deleting, moving between nodes, and writing the tree back into the store.
#include "tfrmsitemanager.h"

#include "dialogutil.h"
#include "tmyfilestream.h"
#include "tproxyeditor.h"
#include "tsitemanager.h"

#include <QtCore/QHash>
#include <QtCore/QTimer>
#include <QtGui/QDrag>
#include <QtGui/QDropEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <functional>

namespace {
// True for folders and for the root node; IsSite and the sort order read it.
constexpr int FolderRole = Qt::UserRole + 1;

// Folders before sites, then the names compared lower-cased.
class TSiteNode : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // A folder sorts before a site whatever the names; between two nodes of the same kind "Alpha"
    // comes before "beta" because both are lower-cased.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const bool folder = data(0, FolderRole).toBool(), otherFolder = other.data(0, FolderRole).toBool();
        if (folder != otherFolder)
            return folder;
        return text(0).toLower() < other.text(0).toLower();
    }
};

// The site tree moves a dragged node itself, into the folder it is dropped on or into the
// folder of the site it is dropped on, so every node keeps its record.
class TSiteTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    // Set by the dialog to MoveNode; while it is empty every drop is refused.
    std::function<void(QTreeWidgetItem *node, QTreeWidgetItem *target)> OnMove;

protected:
    // The view's own drag removes the dragged row once a drop reports a move, and with only
    // moves allowed every accepted drop does: that would delete the site just moved.
    void startDrag(Qt::DropActions) override
    {
        const QList<QTreeWidgetItem *> nodes = selectedItems();
        if (nodes.isEmpty())
            return;
        auto *drag = new QDrag(this);
        drag->setMimeData(mimeData(nodes));
        // exec runs until the drop ends and nothing is removed afterwards, so MoveNode alone
        // decides where the node goes.
        drag->exec(Qt::MoveAction);
    }

    void dropEvent(QDropEvent *event) override
    {
        QTreeWidgetItem *node = currentItem();
        // Only drops that start in this same tree are taken; the node moved is the tree's current
        // item.
        if (event->source() != this || !node || !OnMove) {
            event->ignore();
            return;
        }
        // itemAt gives nullptr over empty space, and MoveNode then files the node under the root.
        OnMove(node, itemAt(event->position().toPoint()));
        event->acceptProposedAction();
    }
};


// Used by StoreTree to carry over figures the store gathered while the window was open.
void CopyTransferStats(TFtpSiteInfo &to, const TFtpSiteInfo &from)
{
    to.UpFiles = from.UpFiles;
    to.UpBytes = from.UpBytes;
    to.UpSpare = from.UpSpare;
    to.UpSeconds = from.UpSeconds;
    to.DownFiles = from.DownFiles;
    to.DownBytes = from.DownBytes;
    to.DownSpare = from.DownSpare;
    to.DownSeconds = from.DownSeconds;
}

void CopyConnectStats(TFtpSiteInfo &to, const TFtpSiteInfo &from)
{
    to.Connects = from.Connects;
    to.ConnectTries = from.ConnectTries;
    to.ConnectSeconds = from.ConnectSeconds;
    to.LastConnect = from.LastConnect;
}

// Unlike the statistics, these are always taken from the store, with no reset to keep them.
void CopyRunFields(TFtpSiteInfo &to, const TFtpSiteInfo &from)
{
    to.UpActive = from.UpActive;
    to.UpStartTick = from.UpStartTick;
    to.UpRunBytes = from.UpRunBytes;
    to.DownActive = from.DownActive;
    to.DownStartTick = from.DownStartTick;
    to.DownRunBytes = from.DownRunBytes;
}
}  // namespace

TfrmSiteManager::TfrmSiteManager(TSiteManager &sites, const TOptions &options, QWidget *parent)
    : QDialog(parent), m_sites(sites), m_options(options)
{
    setObjectName(QStringLiteral("TfrmSiteManager"));
    setWindowTitle(QStringLiteral("站点管理器"));
    auto *main = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    main->addLayout(top, 1);

    auto *left = new QVBoxLayout;
    auto *tree = Named(new TSiteTree(this), "tvSites");
    tree->OnMove = [this](QTreeWidgetItem *node, QTreeWidgetItem *target) { MoveNode(node, target); };
    tvSites = tree;
    tvSites->setHeaderHidden(true);
    tvSites->setRootIsDecorated(false);
    tvSites->setMinimumWidth(200);
    // A rename through these triggers raises itemChanged, which posts a sort.
    tvSites->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    tvSites->setDragDropMode(QAbstractItemView::InternalMove);
    tvSites->setAccessibleName(QStringLiteral("所有 FTP 站点"));
    left->addWidget(tvSites, 1);
    auto *treeButtons = new QHBoxLayout;
    auto *bNewSite = Named(new QPushButton(QStringLiteral("新建站点"), this), "bNewSite");
    auto *bNewFolder = Named(new QPushButton(QStringLiteral("新建文件夹"), this), "bNewFolder");
    auto *bDelete = Named(new QPushButton(QStringLiteral("删除"), this), "bDelete");
    for (QPushButton *b : {bNewSite, bNewFolder, bDelete})
        treeButtons->addWidget(b);
    left->addLayout(treeButtons);
    top->addLayout(left);

    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    BuildPages(PageControl1);
    top->addWidget(PageControl1, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bConnect = Named(new QPushButton(QStringLiteral("连接"), this), "bConnect");
    auto *bSave = Named(new QPushButton(QStringLiteral("保存并退出"), this), "bSave");
    auto *bCancel = Named(new QPushButton(QStringLiteral("取消"), this), "bCancel");
    for (QPushButton *b : {bConnect, bSave, bCancel})
        bottom->addWidget(b);
    main->addLayout(bottom);

    connect(bNewSite, &QPushButton::clicked, this, &TfrmSiteManager::bNewSiteClick);
    connect(bNewFolder, &QPushButton::clicked, this, &TfrmSiteManager::bNewFolderClick);
    connect(bDelete, &QPushButton::clicked, this, &TfrmSiteManager::bDeleteClick);
    connect(bConnect, &QPushButton::clicked, this, &TfrmSiteManager::bConnectClick);
    connect(bSave, &QPushButton::clicked, this, &TfrmSiteManager::bSaveClick);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Writing the store once before the window reads it; a failure to create the file is
    // swallowed.
    try {
        m_sites.SaveSites();
    } catch (const EFCreateError &) {
        // Saving is tried again when the window commits and at the program's exit.
    }
    BuildTree();
    m_editBuffer = NewSiteTemplate();
    ShowEntry(nullptr);
    tvSites->expandAll();

    // Connected only after the tree is built, so filling it never reaches CurrentChanged or
    // PostSort.
    connect(tvSites, &QTreeWidget::currentItemChanged, this, &TfrmSiteManager::CurrentChanged);
    connect(tvSites, &QTreeWidget::itemChanged, this, &TfrmSiteManager::PostSort);
    setFixedSize(sizeHint().expandedTo(QSize(640, 420)));
}

TfrmSiteManager::~TfrmSiteManager() = default;

TFtpSiteInfo TfrmSiteManager::NewSiteTemplate() const
{
    TFtpSiteInfo site = NewSiteInfo(m_options);
    site.Tag.Name = QStringLiteral("新建站点");
    site.Detail.Passive = m_options.PassiveMode == 1;
    return site;
}

void TfrmSiteManager::BuildTree()
{
    tvSites->invisibleRootItem()->setFlags(Qt::ItemIsEnabled);  // nothing is dropped beside the root
    m_root = new QTreeWidgetItem(tvSites, {QStringLiteral("所有 FTP 站点")});
    m_root->setIcon(0, style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_root->setData(0, FolderRole, true);
    // The root can be selected and dropped on but cannot be renamed or dragged; it gets no record.
    m_root->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled);
    // TreeDepths gives one depth per stored entry. `parents` works as a stack whose entry d is the
    // folder that takes nodes of depth d. With depths 0,1,1,0 and the first entry a folder F, the
    // next two go into F; the fourth cuts the stack back to the root and lands there.
    const QList<int> depths = m_sites.TreeDepths();
    QList<QTreeWidgetItem *> parents{m_root};
    for (int i = 0; i < m_sites.SiteCount(); ++i) {
        TFtpSiteInfo site = m_sites.GetSite(i);
        // An entry with no name is shown under its host.
        if (site.Tag.Name.isEmpty())
            site.Tag.Name = site.Detail.Host;
        const int depth = depths[i];
        parents.resize(depth + 1);
        QTreeWidgetItem *node = AddNode(parents[depth], site);
        if (site.Tag.IsFolder)
            parents.append(node);
    }
    SortTree();
    m_root->setExpanded(true);
}

QTreeWidgetItem *TfrmSiteManager::AddNode(QTreeWidgetItem *parent, const TFtpSiteInfo &site)
{
    // TSiteNode makes sortChildren apply the folder-first order.
    auto *node = new TSiteNode(QStringList{site.Tag.Name});
    const bool folder = site.Tag.IsFolder;
    node->setData(0, FolderRole, folder);
    node->setIcon(0, style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_DriveNetIcon));
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    if (folder)
        flags |= Qt::ItemIsDropEnabled;
    node->setFlags(flags);
    // Records are keyed by the item pointer, so a node keeps its site data when it is moved;
    // ForgetNode removes them.
    m_records[node].Site = site;
    // Keeps the insertion from reaching CurrentChanged or PostSort.
    const QSignalBlocker block(tvSites);
    parent->addChild(node);
    return node;
}

void TfrmSiteManager::SortTree()
{
    // Clearing the flag lets the next edit post a new sort.
    m_sortPosted = false;
    // Sorting reorders items; blocking signals keeps that from running CurrentChanged.
    const QSignalBlocker block(tvSites);
    // Each level on its own: an item sorts its own children only.
    const std::function<void(QTreeWidgetItem *)> sort = [&sort](QTreeWidgetItem *folder) {
        folder->sortChildren(0, Qt::AscendingOrder);
        for (int i = 0; i < folder->childCount(); ++i)
            sort(folder->child(i));
    };
    sort(m_root);
}

void TfrmSiteManager::PostSort()
{
    // Sorting while a label edit or a drop is still under way would move the node away from
    // under it; the sort runs once they have ended.
    if (m_sortPosted)
        return;
    // Several edits before the queue runs collapse into one sort.
    m_sortPosted = true;
    QTimer::singleShot(0, this, &TfrmSiteManager::SortTree);
}

bool TfrmSiteManager::IsSite(QTreeWidgetItem *node) const
{
    return node && node != m_root && !node->data(0, FolderRole).toBool();
}

TfrmSiteManager::TNodeRecord *TfrmSiteManager::Record(QTreeWidgetItem *node)
{
    const auto it = m_records.find(node);
    // nullptr for nodes without a record, such as the root.
    return it == m_records.end() ? nullptr : &it->second;
}

QString TfrmSiteManager::UniqueChildName(QTreeWidgetItem *folder, const QString &base) const
{
    // Compares case-insensitively, as the sort does. With "新建站点" and "新建站点 1" taken, the result is
    // "新建站点 2".
    auto taken = [folder](const QString &name) {
        for (int i = 0; i < folder->childCount(); ++i)
            if (folder->child(i)->text(0).toLower() == name.toLower())
                return true;
        return false;
    };
    QString name = base;
    for (int n = 1; taken(name); ++n)
        name = QStringLiteral("%1 %2").arg(base).arg(n);
    return name;
}

bool TfrmSiteManager::CheckHost()
{
    // The sense is inverted against CheckProxy: true means a site's host is empty, so the user has
    // been told and the caller must stop.
    if (!IsSite(m_shownNode) || !eSiteHost->text().trimmed().isEmpty())
        return false;
    QMessageBox::critical(this, windowTitle(), QStringLiteral("您必须输入服务器名!"));
    PageControl1->setCurrentWidget(tsSite);
    eSiteHost->setFocus();
    return true;
}

bool TfrmSiteManager::CheckProxy()
{
    // True means the caller may go on: the shown node is not a site, the default proxy is used,
    // the scheme is 0, or a server is given.
    if (!IsSite(m_shownNode) || ckProxyDefault->isChecked() || pProxy->Scheme() == 0 || pProxy->ServerGiven())
        return true;
    QMessageBox::critical(this, windowTitle(), QStringLiteral("请填写代理服务器信息!"));
    return false;
}

bool TfrmSiteManager::StoreShown()
{
    if (!IsSite(m_shownNode))
        return false;
    // Every site node comes from AddNode and so has a record.
    StorePage(Record(m_shownNode)->Site);
    return true;
}

void TfrmSiteManager::CurrentChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    // m_changing covers the posted reselect and the deletion, which must not validate or store
    // again.
    if (m_changing || current == m_shownNode)
        return;
    // Only leaving the site whose page is shown is checked; its page is stored before the next
    // node is shown.
    if (previous && previous == m_shownNode && IsSite(previous)) {
        const bool hostMissing = eSiteHost->text().trimmed().isEmpty();
        if (hostMissing || !CheckProxy()) {
            // Back to the site that is not complete yet, once this change has ended.
            QTimer::singleShot(0, this, [this, previous] {
                m_changing = true;
                tvSites->setCurrentItem(previous);
                m_changing = false;
            });
            if (hostMissing)
                CheckHost();
            return;
        }
        StoreShown();
    }
    ShowEntry(current);
}

QTreeWidgetItem *TfrmSiteManager::TargetFolder()
{
    // New nodes go into the root when nothing is current, beside a current site (whose page is
    // stored first), or into a current folder.
    QTreeWidgetItem *node = tvSites->currentItem();
    if (!node)
        return m_root;
    if (IsSite(node)) {
        if (node == m_shownNode)
            StoreShown();
        return node->parent();
    }
    return node;
}

void TfrmSiteManager::bNewSiteClick()
{
    if (CheckHost())
        return;
    QTreeWidgetItem *target = TargetFolder();
    TFtpSiteInfo site = NewSiteTemplate();
    site.Tag.Name = UniqueChildName(target, QStringLiteral("新建站点"));
    // Only sites get a new id; StoreTree sets folders to 0 anyway.
    site.Tag.SiteId = m_sites.NewSiteId();
    QTreeWidgetItem *node = AddNode(target, site);
    SortTree();
    target->setExpanded(true);
    tvSites->setFocus();
    tvSites->setCurrentItem(node);
    // Starts the rename at once; finishing it raises itemChanged and so a later sort.
    tvSites->editItem(node);
}

void TfrmSiteManager::bNewFolderClick()
{
    if (CheckHost() || !CheckProxy())
        return;
    QTreeWidgetItem *target = TargetFolder();
    TFtpSiteInfo folder = NewSiteTemplate();
    folder.Tag.Name = UniqueChildName(target, QStringLiteral("新建文件夹"));
    folder.Tag.IsFolder = true;
    QTreeWidgetItem *node = AddNode(target, folder);
    SortTree();
    target->setExpanded(true);
    tvSites->setFocus();
    tvSites->setCurrentItem(node);
    tvSites->editItem(node);
}

void TfrmSiteManager::MoveNode(QTreeWidgetItem *node, QTreeWidgetItem *target)
{
    if (!node || node == m_root)
        return;
    // A drop on nothing goes to the root, on a site into that site's folder, and on a folder or
    // the root into it.
    QTreeWidgetItem *folder = !target ? m_root : IsSite(target) ? target->parent() : target;
    // Walking up from the target refuses a folder dropped into itself or its own descendant: with
    // B inside A, dropping A on B finds A above B.
    for (QTreeWidgetItem *up = folder; up; up = up->parent())
        if (up == node)
            return;  // not into itself
    if (folder == node->parent())
        return;
    // Removing the node would move the current item; blocking signals keeps CurrentChanged out
    // while the record stays under the same pointer.
    const QSignalBlocker block(tvSites);
    node->parent()->removeChild(node);
    folder->addChild(node);
    SortTree();
    folder->setExpanded(true);
    node->setExpanded(true);
    tvSites->setCurrentItem(node);
}

void TfrmSiteManager::ForgetNode(QTreeWidgetItem *node)
{
    // Descendants are forgotten first, and a deleted shown node is cleared so StoreShown never
    // writes into a freed item.
    for (int i = 0; i < node->childCount(); ++i)
        ForgetNode(node->child(i));
    if (node == m_shownNode)
        m_shownNode = nullptr;
    m_records.erase(node);
}

void TfrmSiteManager::bDeleteClick()
{
    QTreeWidgetItem *node = tvSites->currentItem();
    if (!node || node == m_root)
        return;
    // Only a folder with contents asks first; sites and empty folders go at once.
    if (node->childCount() > 0
        && QMessageBox::question(this, windowTitle(), QStringLiteral("是否要删除该文件夹及其所有内容?"),
                                 QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return;
    ForgetNode(node);
    // Deleting moves the current item; m_changing keeps CurrentChanged from checking or storing
    // the node being deleted, and the new current node is shown by hand instead.
    m_changing = true;
    delete node;
    m_changing = false;
    ShowEntry(tvSites->currentItem());
}

void TfrmSiteManager::StoreTree()
{
    // Transfers may have counted while the window was open: the store's figures win over
    // the window's copies, except those the user reset here.
    QHash<qint32, TFtpSiteInfo> live;
    // Folders and sites with id 0 cannot be matched by id, so they are not indexed.
    for (int i = 0; i < m_sites.SiteCount(); ++i) {
        const TFtpSiteInfo site = m_sites.GetSite(i);
        if (!site.Tag.IsFolder && site.Tag.SiteId != 0)
            live.insert(site.Tag.SiteId, site);
    }
    // The store is emptied and refilled depth first, each folder followed by its contents with
    // Level one deeper, the same form BuildTree reads back.
    m_sites.ClearSites();
    std::function<void(QTreeWidgetItem *, int)> store = [&](QTreeWidgetItem *folder, int level) {
        for (int i = 0; i < folder->childCount(); ++i) {
            QTreeWidgetItem *node = folder->child(i);
            const TNodeRecord &record = m_records.at(node);
            auto site = std::make_unique<TFtpSiteInfo>(record.Site);
            // Names come from the node text, so renames made in the tree are saved.
            site->Tag.Name = node->text(0);
            site->Tag.Level = level;
            // Folders are always stored with id 0.
            if (site->Tag.IsFolder)
                site->Tag.SiteId = 0;
            const auto it = live.constFind(site->Tag.SiteId);
            if (!site->Tag.IsFolder && it != live.constEnd()) {
                if (!record.TransferReset)
                    CopyTransferStats(*site, *it);
                if (!record.ConnectReset)
                    CopyConnectStats(*site, *it);
                CopyRunFields(*site, *it);
            }
            const bool isFolder = site->Tag.IsFolder;
            // isFolder is read before the site is moved into the store.
            m_sites.AddSite(std::move(site));
            if (isFolder)
                store(node, level + 1);
        }
    };
    store(m_root, 0);
}

void TfrmSiteManager::bSaveClick()
{
    // CheckHost returns true when it has stopped the action.
    if (CheckHost() || !CheckProxy())
        return;
    // The shown page is written into its record before the tree is stored.
    StoreShown();
    SaveAndClose(mrSaved);
}

// Writes the tree back into the store and the site file; the window closes only once the file is written.
void TfrmSiteManager::SaveAndClose(int result)
{
    StoreTree();
    try {
        m_sites.SaveSites();
    } catch (const EFCreateError &e) {
        // A failed write keeps the window open, although the store has already been rebuilt from
        // the tree.
        QMessageBox::critical(this, windowTitle(), e.Message());
        return;
    }
    done(result);
}

void TfrmSiteManager::bConnectClick()
{
    if (CheckHost() || !CheckProxy() || !IsSite(m_shownNode))
        return;
    StoreShown();
    // The id is read after StoreShown so the record is current.
    m_chosenSiteId = Record(m_shownNode)->Site.Tag.SiteId;
    SaveAndClose(mrConnect);
}

void TfrmSiteManager::ResetStatistics(bool transfer)
{
    // Statistics exist only for a shown site, never for a folder or the root.
    TNodeRecord *record = IsSite(m_shownNode) ? Record(m_shownNode) : nullptr;
    if (!record)
        return;
    const QString question = QStringLiteral("您是否要将该站点的%1统计数据全部归零?")
                                 .arg(transfer ? QStringLiteral("传输") : QStringLiteral("连接"));
    if (QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    if (transfer) {
        ResetTransferStats(record->Site);
        // The flag makes StoreTree keep the zeroed figures instead of the store's live ones.
        record->TransferReset = true;
    } else {
        ResetConnectStats(record->Site);
        record->ConnectReset = true;
    }
    // The page is refilled so the zeroed figures show at once.
    FillStatistics(record->Site);
}
