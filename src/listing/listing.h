#pragma once
#include "listparser.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QList>
#include <QtCore/QSet>

#include <vector>

// LIST output in any of the layouts ParseDirLine knows, or MLSD facts.
enum class TListingFormat { List, Mlsd };

// A listing parsed once, for everything that shows or uses it: the entries with the names as
// the server sent them, and the lines no layout understood.
struct TListing {
    std::vector<TFtpDirInfo> Entries;
    QList<QByteArray> Unreadable;  // neither an entry nor a total, header, "." or ".."
    TListingFormat Format = TListingFormat::List;  // MLSD: times to the second
};

// Parses a listing piece by piece as it arrives: only the line not yet ended (and a VMS name
// waiting for the indented rest of its entry) is held, never the whole text.
class TListingParser {
public:
    explicit TListingParser(QDate today = {}, TListingFormat format = TListingFormat::List);
    void Add(QByteArrayView bytes);
    // Parses what is held, the last line even without its line end, and hands the result over.
    TListing Finish();
    // Entries and unreadable lines so far, and the bytes of the line not yet ended.
    qsizetype LineCount() const { return qsizetype(m_listing.Entries.size()) + m_listing.Unreadable.size(); }
    qsizetype PendingBytes() const { return m_pending.size(); }

private:
    void TakeLine(QByteArrayView line, bool ended);
    void Parse(QByteArrayView line);

    void ParseFacts(QByteArrayView line);
    void NoteDayOrder(TDayOrder order);


    QDate m_today;
    TListingFormat m_format;
    QSet<QByteArray> m_names;  // MLSD: a name listed twice is kept once
    QByteArray m_pending;  // after the last line end
    QByteArray m_vmsName;  // a VMS name alone on its line, joined if the next line is indented
    QList<qsizetype> m_ambiguousDates;  // entries dated "a/b/y" that read either way
    bool m_dayFirstSeen = false;
    bool m_monthFirstSeen = false;
    TListing m_listing;
};

// True for a line that frames the entries of its layout (a total, a header, a file count, a
// rule): no entry, yet nothing the parser failed to read either.
bool IsListingFrameLine(QByteArrayView line);

// `today` as for ParseDirLine.
TListing ParseListing(QByteArrayView text, QDate today = {}, TListingFormat format = TListingFormat::List);
