#include "tvirtualfilelistview.h"
#include "tvirtualdirscan.h"

#include "remotepath.h"

#include <QtCore/QDateTime>

#include <cmath>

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
    : TCustomFileListView(true, parent), m_scanner(new TVirtualDirScan),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    AttachScanner(m_scanner);
}

TVirtualFileListView::~TVirtualFileListView()
{
    delete m_scanner;
}

void TVirtualFileListView::Show(const QByteArray &path, std::shared_ptr<const TListing> listing)
{
    m_remotePath = path;
    m_path = m_names.Decode(path);
    m_scanner->SetListing(std::move(listing), m_names);
    RequestScan(m_path);
}

bool TVirtualFileListView::ShowPath(const QByteArray &path)
{
    const QByteArray p = WithSlash(path);
    if (!IsCached(p))
        return false;
    if (p != m_remotePath)
        Show(p, m_cache.value(p).Listing);
    return true;
}

void TVirtualFileListView::ShowListing(const QByteArray &path, std::shared_ptr<const TListing> listing, bool reload)
{
    const QByteArray p = WithSlash(path);
    if (reload)
        LoadListing(p, std::move(listing));
    else if (!ShowPath(p) && p != m_remotePath)
        LoadListing(p, std::move(listing));
}

void TVirtualFileListView::LoadListing(const QByteArray &path, std::shared_ptr<const TListing> listing)
{
    const QByteArray p = WithSlash(path);
    if (m_cacheOn)
        m_cache.insert(p, {m_clock(), listing});
    Show(p, std::move(listing));
}

bool TVirtualFileListView::IsCached(const QByteArray &path) const
{
    if (!m_cacheOn)
        return false;
    const auto it = m_cache.constFind(WithSlash(path));
    if (it == m_cache.constEnd())
        return false;
    const qint64 age = std::llround(double(m_clock() - it->Stored) / 1000.0);
    return age < m_lifetime;
}

TScanItem TVirtualFileListView::GetItem(int row) const
{
    const TScanItem *item = Item(row);
    return item ? *item : TScanItem();
}

void TVirtualFileListView::SetCacheEnabled(bool on)
{
    m_cacheOn = on;
}

void TVirtualFileListView::SetCacheLifetime(int seconds)
{
    m_lifetime = seconds;
    if (seconds <= 0)
        m_cacheOn = false;
}

void TVirtualFileListView::SetClock(std::function<qint64()> msecsSinceEpoch)
{
    m_clock = std::move(msecsSinceEpoch);
}

void TVirtualFileListView::Clear()
{
    DropRows();
    m_path.clear();
    m_remotePath.clear();
    m_cache.clear();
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
