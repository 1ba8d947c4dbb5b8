/*
 * Backs the remote folder tree with Node records owned through unique_ptr: the root in m_root and
 * each child in its parent's Children vector, with a raw Parent pointer pointing back up. Model
 * indexes carry the Node pointer as their internal pointer, so NodeOf and IndexOf convert in both
 * directions. Every insertion and removal is wrapped in the matching begin/end calls so views stay
 * in step. m_selected is a persistent index, so it follows its row as siblings are added or
 * removed, and data compares against it to choose the opened icon.
 */
#include "tremotetreemodel.h"

#include <algorithm>

struct TRemoteTreeModel::Node {
    QString Text;
    TTreeInfo Info;
    bool ShowsListed = false;  // closed/opened picture rather than the disabled one
    Node *Parent = nullptr;
    std::vector<std::unique_ptr<Node>> Children;

    // Finds the row by scanning the parent's children. Both the root and a node missing from its
    // parent give row 0.
    int Row() const
    {
        if (!Parent)
            return 0;
        for (size_t i = 0; i < Parent->Children.size(); ++i)
            if (Parent->Children[i].get() == this)
                return int(i);
        return 0;
    }
};

namespace {
// The shared codec used when the constructor gets null; it lives as long as the program, so
// m_names never dangles.
const TNameCodec kUtf8Names;
}

TRemoteTreeModel::TRemoteTreeModel(QObject *parent, const TNameCodec *names)
    : QAbstractItemModel(parent), m_names(names ? names : &kUtf8Names)
{
}
TRemoteTreeModel::~TRemoteTreeModel() = default;

TRemoteTreeModel::Node *TRemoteTreeModel::NodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : nullptr;
}

QModelIndex TRemoteTreeModel::IndexOf(Node *node) const
{
    return node ? createIndex(node->Row(), 0, node) : QModelIndex();
}

QModelIndex TRemoteTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only column 0 exists. The top level holds exactly one row, the root, and only while a root
    // exists.
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return (row == 0 && m_root) ? createIndex(0, 0, m_root.get()) : QModelIndex();
    Node *p = NodeOf(parent);
    if (row >= int(p->Children.size()))
        return {};
    return createIndex(row, 0, p->Children[size_t(row)].get());
}

QModelIndex TRemoteTreeModel::parent(const QModelIndex &child) const
{
    Node *n = NodeOf(child);
    return (n && n->Parent) ? IndexOf(n->Parent) : QModelIndex();
}

int TRemoteTreeModel::rowCount(const QModelIndex &parent) const
{
    // Indexes in any column other than 0 have no children.
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return m_root ? 1 : 0;
    return int(NodeOf(parent)->Children.size());
}

int TRemoteTreeModel::columnCount(const QModelIndex &) const { return 1; }

QVariant TRemoteTreeModel::data(const QModelIndex &index, int role) const
{
    Node *n = NodeOf(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return n->Text;
    // A node that was never listed shows the disabled picture; a listed node shows the opened
    // picture only while it is the selection.
    case IconStateRole:
        if (!n->ShowsListed)
            return int(tiDisabled);
        return int(m_selected == index ? tiOpened : tiClosed);
    case PathRole:
        return n->Info.Path;
    default:
        return {};
    }
}

void TRemoteTreeModel::Clear()
{
    // The reset brackets the deletion so views let go of every index before the Nodes are freed.
    beginResetModel();
    m_root.reset();
    endResetModel();
}

QModelIndex TRemoteTreeModel::AddRoot(const QString &text)
{
    beginResetModel();
    m_root = std::make_unique<Node>();
    m_root->Text = text;
    m_root->Info.Path = "/";
    m_root->ShowsListed = true;
    endResetModel();
    return IndexOf(m_root.get());
}

QModelIndex TRemoteTreeModel::AddChild(const QModelIndex &parent, const QByteArray &name, const QByteArray &path,
                                       const TFtpDirInfo &entry)
{
    Node *p = NodeOf(parent);
    if (!p)
        return {};
    auto node = std::make_unique<Node>();
    node->Text = m_names->Decode(name);
    node->Info.DirInfo = entry;
    node->Info.Path = path;
    node->Parent = p;
    // upper_bound places the new child after any existing child with an equal key, so duplicates
    // keep their insertion order. Example: with children "a" and "C", the key "b" stops before
    // "C", giving row 1.
    const QString key = node->Text.toLower();
    const auto at = std::upper_bound(p->Children.begin(), p->Children.end(), key,
                                     [](const QString &k, const std::unique_ptr<Node> &c) {
                                         return k < c->Text.toLower();
                                     });
    const int row = int(at - p->Children.begin());
    beginInsertRows(parent, row, row);
    // The raw pointer is taken before the move empties node.
    Node *raw = node.get();
    p->Children.insert(at, std::move(node));
    endInsertRows();
    return IndexOf(raw);
}

TRemoteTreeModel::Node *TRemoteTreeModel::FindIn(Node *node, const QByteArray &lowerPath) const
{
    // A depth-first walk comparing lower-cased full paths; the first match wins.
    if (node->Info.Path.toLower() == lowerPath)
        return node;
    for (const auto &child : node->Children)
        if (Node *hit = FindIn(child.get(), lowerPath))
            return hit;
    return nullptr;
}

void TRemoteTreeModel::RemoveChildren(Node *node)
{
    // beginRemoveRows with a last row of -1 would be invalid, so an empty node returns early.
    if (node->Children.empty())
        return;
    const QModelIndex at = IndexOf(node);
    beginRemoveRows(at, 0, int(node->Children.size()) - 1);
    node->Children.clear();
    endRemoveRows();
}

QModelIndex TRemoteTreeModel::FindNode(const QByteArray &path)
{
    if (!m_root)
        return {};
    QByteArray p = path;
    // Example: "/Pub/" becomes "/Pub" and is looked up as "/pub". If the node found has the path
    // "/pub", it is renamed to "Pub". "/" becomes empty and maps to the root.
    if (p.endsWith('/'))
        p.chop(1);
    if (p.isEmpty())
        return IndexOf(m_root.get());
    Node *n = FindIn(m_root.get(), p.toLower());
    if (!n)
        return {};
    if (n->Info.Path != p) {
        n->Text = m_names->Decode(p.mid(p.lastIndexOf('/') + 1));
        n->ShowsListed = false;
        n->Info.Listed = false;
        n->Info.Path = p;
        RemoveChildren(n);
        const QModelIndex at = IndexOf(n);
        emit dataChanged(at, at);
    }
    return IndexOf(n);
}

void TRemoteTreeModel::KeepChildren(const QModelIndex &parent, const QSet<QByteArray> &paths)
{
    Node *p = NodeOf(parent);
    if (!p)
        return;
    // Walking backwards keeps rows that are yet to be visited from shifting when one is erased.
    // Paths must match exactly, including case.
    for (int row = int(p->Children.size()) - 1; row >= 0; --row) {
        if (paths.contains(p->Children[size_t(row)]->Info.Path))
            continue;
        beginRemoveRows(parent, row, row);
        p->Children.erase(p->Children.begin() + row);
        endRemoveRows();
    }
}

const TTreeInfo *TRemoteTreeModel::Info(const QModelIndex &index) const
{
    Node *n = NodeOf(index);
    return n ? &n->Info : nullptr;
}

void TRemoteTreeModel::MarkListed(const QModelIndex &index)
{
    Node *n = NodeOf(index);
    if (!n)
        return;
    n->Info.Listed = true;
    n->ShowsListed = true;
    emit dataChanged(index, index, {IconStateRole});
}

void TRemoteTreeModel::SetSelected(const QModelIndex &index)
{
    // Both the old and the new selection are notified so their icons swap.
    const QModelIndex old = m_selected;
    m_selected = index;
    if (old.isValid())
        emit dataChanged(old, old, {IconStateRole});
    if (index.isValid())
        emit dataChanged(index, index, {IconStateRole});
}
