#include "listing.h"

#include "textlines.h"

TListing ParseListing(QByteArrayView text, QDate today)
{
    if (!today.isValid())
        today = ListToday();
    TListing listing;
    TFtpDirInfo info;
    ForEachLine(text, [&](QByteArrayView line) {
        if (line.isEmpty())
            return true;
        if (ParseDirLine(line.data(), line.size(), info, today))
            listing.Entries.push_back(std::move(info));
        else if (!info.Name.startsWith('.'))
            listing.Unreadable.append(line.toByteArray());
        return true;
    });
    return listing;
}
