#include "listing.h"

#include "textlines.h"

TListing ParseListing(QByteArrayView text, QDate today)
{
    if (!today.isValid())
        today = ListToday();
    // VMS servers wrap a long entry onto a second line; joined first, every entry is one line.
    const QByteArray joined = text.indexOf(';') >= 0 ? JoinVmsContinuations(text.toByteArray()) : QByteArray();
    if (!joined.isNull())
        text = joined;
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
