#include "tvirtualdirscan.h"
#include "daycount.h"
#include "listing.h"
#include "sortkeys.h"

TVirtualDirScan::TVirtualDirScan(QObject *parent) : TCustomScanThread(parent) {}

TVirtualDirScan::~TVirtualDirScan()
{
    Stop();
}

void TVirtualDirScan::SetListing(std::shared_ptr<const TListing> listing, const TNameCodec &names)
{
    std::lock_guard lock(m_listingMutex);
    m_listing = std::move(listing);
    m_names = names;
}

TScanItem TVirtualDirScan::RemoteItem(const TFtpDirInfo &info, const TNameCodec &names, TTypeNames &types)
{
    TScanItem item;
    item.IsDir = info.IsDir ? 1 : 0;
    item.IsLink = info.IsLink ? 1 : 0;
    item.Name = names.Decode(info.Name);
    item.RawName = info.Name;
    item.Size = info.Size;
    item.Attributes = types.Shared(info.Attributes);
    if (info.ModTime >= 0) {
        const QDate date = DateOfDays(info.ModTime);
        const int minutes = MinuteOfDays(info.ModTime);
        const QTime time(minutes / 60, minutes % 60);
        item.DateText = DateTimeText(date, time, false);
        item.FileDate = PackDosDateTime(date, time);
    }
    item.TypeName = types.For(item.Name, item.IsDir);
    return item;
}

bool TVirtualDirScan::Collect(const QString &, int sortKind, std::vector<TEntry> &entries, QList<QByteArray> &errors)
{
    std::shared_ptr<const TListing> listing;
    TNameCodec names;
    {
        std::lock_guard lock(m_listingMutex);
        listing = m_listing;
        names = m_names;
    }

    TEntry parent;
    parent.Item.Name = QStringLiteral("..");
    parent.Item.IsDir = 1;
    parent.Item.Size = -1;
    parent.Item.TypeName = m_types.For(parent.Item.Name, true);
    parent.Key = ParentKey;
    entries.push_back(std::move(parent));

    if (!listing)
        return true;
    errors += listing->Unreadable;
    entries.reserve(entries.size() + listing->Entries.size());
    for (const TFtpDirInfo &info : listing->Entries) {
        if (Abandoned())
            return false;
        TEntry e;
        e.Item = RemoteItem(info, names, m_types);
        e.Key = SortKey(e.Item, sortKind, true);
        entries.push_back(std::move(e));
    }
    return true;
}
