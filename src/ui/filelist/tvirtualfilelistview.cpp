#include "tvirtualfilelistview.h"
#include "tvirtualdirscan.h"

#include "remotepath.h"

namespace {
// The folder a row opens: a named folder below `path`, or for ".." the one above it.
QByteArray FolderOf(const QByteArray &path, const TScanItem &item)
{
    QByteArray folder = path;
    while (folder.endsWith('/'))
        folder.chop(1);
    if (item.Name != QLatin1String(".."))
        return folder + '/' + item.RemoteName() + '/';
    const qsizetype cut = folder.lastIndexOf('/');
    return cut <= 0 ? QByteArray("/") : folder.left(cut + 1);
}
}  // namespace

TVirtualFileListView::TVirtualFileListView(QWidget *parent)
    : TCustomFileListView(true, parent), m_scanner(new TVirtualDirScan)
{
    AttachScanner(m_scanner);
}

TVirtualFileListView::~TVirtualFileListView()
{
    delete m_scanner;
}

void TVirtualFileListView::ShowListing(const QByteArray &path, std::shared_ptr<const TListing> listing)
{
    m_remotePath = WithSlash(path);
    m_path = m_names.Decode(m_remotePath);
    m_scanner->SetListing(std::move(listing), m_names);
    RequestScan(m_path);
}

TScanItem TVirtualFileListView::GetItem(int row) const
{
    const TScanItem *item = Item(row);
    return item ? *item : TScanItem();
}

void TVirtualFileListView::Clear()
{
    DropRows();
    m_path.clear();
    m_remotePath.clear();
    m_scanner->SetListing(nullptr);
}

// Makes the rows of the shown listing again; no connection is needed.
void TVirtualFileListView::Rescan()
{
    RequestScan(m_path);
}

void TVirtualFileListView::FolderActivated(int row)
{
    emit OnRemotePathChange(this, FolderOf(m_remotePath, *Item(row)));
}

void TVirtualFileListView::ListErrors(const QList<QByteArray> &lines)
{
    for (const QByteArray &line : lines)
        emit OnListError(this, line);
}
