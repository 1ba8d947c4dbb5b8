#include "listing.h"

#include "mlsdparser.h"

#include <cstring>

TListingParser::TListingParser(QDate today, TListingFormat format)
    : m_today(today.isValid() ? today : ListToday()), m_format(format)
{
}

void TListingParser::Add(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const auto *lf = static_cast<const char *>(std::memchr(bytes.data(), '\n', size_t(bytes.size())));
        if (!lf) {
            m_pending.append(bytes);
            return;
        }
        const qsizetype length = lf - bytes.data();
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
    if (!m_pending.isEmpty())
        TakeLine(m_pending, false);
    m_pending.clear();
    if (!m_vmsName.isEmpty())
        Parse(m_vmsName);
    m_vmsName.clear();
    m_listing.Format = m_format;
    return std::move(m_listing);
}

void TListingParser::TakeLine(QByteArrayView line, bool ended)
{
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
        Parse(name);
    }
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
    if (ParseDirLine(line.data(), line.size(), info, m_today))
        m_listing.Entries.push_back(std::move(info));
    else if (!info.Name.startsWith('.'))
        m_listing.Unreadable.append(line.toByteArray());
}

void TListingParser::ParseFacts(QByteArrayView line)
{
    TFtpDirInfo info;
    if (ParseMlsdLine(line, info)) {
        if (!m_names.contains(info.Name)) {
            m_names.insert(info.Name);
            m_listing.Entries.push_back(std::move(info));
        }
    } else if (info.Name.isEmpty()) {  // not the current or parent folder's entry
        m_listing.Unreadable.append(line.toByteArray());
    }
}

TListing ParseListing(QByteArrayView text, QDate today, TListingFormat format)
{
    TListingParser parser(today, format);
    parser.Add(text);
    return parser.Finish();
}
