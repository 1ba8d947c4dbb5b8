#pragma once
#include "listparser.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QList>

#include <vector>

// A listing parsed once, for everything that shows or uses it: the entries with the names as
// the server sent them, and the lines no layout understood.
struct TListing {
    std::vector<TFtpDirInfo> Entries;
    QList<QByteArray> Unreadable;  // neither an entry nor a total, header, "." or ".."
};

// `today` as for ParseDirLine.
TListing ParseListing(QByteArrayView text, QDate today = {});
