/*
 * Turns the text of a LIST or MLSD reply into a TListing while it arrives in chunks. Add cuts at
 * line feeds and keeps the unfinished tail in m_pending; TakeLine holds a VMS name that stands
 * alone on its line until the next line shows whether it continues indented; Parse strips carriage
 * returns and sends each line to ParseDirLine or, for MLSD, ParseFacts. Dates "a/b/y" that read
 * either way are noted by entry index and turned day first in Finish when a date of the listing
 * showed day first and none month first. Finish comes last and moves the listing out.
 */
#include "listing.h"

#include "daycount.h"
#include "mlsdparser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// "04/05/99" read month first, turned into the 4th of May.
void SwapDayAndMonth(double &modTime)
{
    if (modTime < 0)
        return;
    // Only the whole days are read again as a date; the fraction, the time of day, is added back
    // unchanged.
    const double whole = std::floor(modTime);
    const TCivilDate date = CivilFromDays(qint64(whole) - kUnixEpochDays);
    double days = 0;
    // Day and Month are passed swapped: month-first April 5th ("04/05/99") becomes day 4 of month
    // 5. If the swapped date does not exist, ModTime stays as it was.
    if (EncodeListDate(int(date.Year), date.Day, date.Month, days))
        modTime = days + (modTime - whole);
}

}  // namespace

// Today is fixed once here, so every line of one listing infers its year from the same day.
TListingParser::TListingParser(QDate today, TListingFormat format)
    : m_today(today.isValid() ? today : ListToday()), m_format(format)
{
}

void TListingParser::Add(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        // Only '\n' ends a line; a '\r' before it stays and Parse strips it.
        const auto *lf = static_cast<const char *>(std::memchr(bytes.data(), '\n', size_t(bytes.size())));
        if (!lf) {
            m_pending.append(bytes);
            return;
        }
        const qsizetype length = lf - bytes.data();
        // With nothing held, the line is parsed straight from the caller's bytes, with no copy
        // into m_pending.
        if (m_pending.isEmpty()) {
            TakeLine(bytes.first(length), true);
        } else {
            m_pending.append(bytes.first(length));
            const QByteArray line = std::move(m_pending);
            m_pending.clear();
            TakeLine(line, true);
        }
        bytes = bytes.sliced(length + 1);
    }
}

TListing TListingParser::Finish()
{
    // Passed as not ended, so the last line is never held as a VMS name waiting for a continuation
    // that cannot come.
    if (!m_pending.isEmpty())
        TakeLine(m_pending, false);
    m_pending.clear();
    if (!m_vmsName.isEmpty())
        Parse(m_vmsName);
    m_vmsName.clear();
    // A server that shows a day above 12 first writes every date day first.
    if (m_dayFirstSeen && !m_monthFirstSeen) {
        for (const qsizetype i : std::as_const(m_ambiguousDates))
            SwapDayAndMonth(m_listing.Entries[std::size_t(i)].ModTime);
    }
    m_ambiguousDates.clear();
    m_listing.Format = m_format;
    return std::move(m_listing);
}

void TListingParser::TakeLine(QByteArrayView line, bool ended)
{
    // Trailing carriage returns and blanks of the held name are trimmed, so one space joins it to
    // the indented line.
    if (!m_vmsName.isEmpty()) {
        const QByteArray name = std::move(m_vmsName);
        m_vmsName.clear();
        if (!line.isEmpty() && (line.front() == ' ' || line.front() == '\t')) {
            QByteArrayView kept = name;
            while (!kept.isEmpty() && (kept.back() == '\r' || kept.back() == ' ' || kept.back() == '\t'))
                kept.chop(1);
            Parse(kept.toByteArray() + ' ' + line.toByteArray());
            return;
        }
        // Not indented: the name is parsed alone, then this line is handled on its own.
        Parse(name);
    }
    // Only ended lines of a LIST reply are held.
    if (ended && m_format == TListingFormat::List && IsVmsNameOnlyLine(line)) {
        m_vmsName = line.toByteArray();
        return;
    }
    Parse(line);
}

void TListingParser::Parse(QByteArrayView line)
{
    while (!line.isEmpty() && line.back() == '\r')
        line.chop(1);
    if (line.isEmpty())
        return;
    if (m_format == TListingFormat::Mlsd)
        return ParseFacts(line);
    TFtpDirInfo info;
    TDayOrder order;
    if (ParseDirLine(line.data(), line.size(), info, m_today, order)) {
        NoteDayOrder(order);
        m_listing.Entries.push_back(std::move(info));
    } else if (!info.Name.startsWith('.')) {
        m_listing.Unreadable.append(line.toByteArray());
    }
}

void TListingParser::NoteDayOrder(TDayOrder order)
{
    switch (order) {
    // Entries.size() before the push_back in Parse is the index this entry is about to get.
    case TDayOrder::Ambiguous: m_ambiguousDates.append(qsizetype(m_listing.Entries.size())); break;
    case TDayOrder::DayFirst: m_dayFirstSeen = true; break;
    case TDayOrder::MonthFirst: m_monthFirstSeen = true; break;
    case TDayOrder::None: break;
    }
}

void TListingParser::ParseFacts(QByteArrayView line)
{
    TFtpDirInfo info;
    if (ParseMlsdLine(line, info)) {
        // The first entry with a name is kept; later ones with the same name are dropped.
        if (!m_names.contains(info.Name)) {
            m_names.insert(info.Name);
            m_listing.Entries.push_back(std::move(info));
        }
    } else if (info.Name.isEmpty()) {  // not the current or parent folder's entry
        m_listing.Unreadable.append(line.toByteArray());
    }
}

bool IsListingFrameLine(QByteArrayView line)
{
    const QByteArrayView t = line.trimmed();
    if (t.startsWith("total ") && t.size() > 6 && t[6] >= '0' && t[6] <= '9')
        return true;  // Unix
    static constexpr const char *kStarts[] = {
        "Total of ", "Grand total of ", "Directory ",             // VMS
        "Volume in drive ", "Volume Serial Number ",              // DOS
        "Volume Unit ",                                           // MVS
    };
    for (const char *start : kStarts) {
        if (t.startsWith(start))
            return true;
    }
    if (t.contains("File(s)") || t.contains("Dir(s)") || (t.startsWith("Name ") && t.contains("VV.MM")))
        return true;
    if (t.startsWith("size ") && t.endsWith(" name"))
        return true;  // VxWorks
    // A rule of dashes under a header.
    return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](char c) { return c == '-' || c == ' '; });
}

TListing ParseListing(QByteArrayView text, QDate today, TListingFormat format)
{
    // The whole text goes in as one chunk; a last line without a line end is still parsed by
    // Finish.
    TListingParser parser(today, format);
    parser.Add(text);
    return parser.Finish();
}
