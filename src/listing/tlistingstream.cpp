/*
 * Passes written bytes straight to the parser, then checks the line count and the length of the
 * pending line. Once either limit is passed, each later write returns -1. Finish closes the device
 * and builds the listing only once, then hands the same shared listing to every later call.
 */
#include "tlistingstream.h"

TListingStream::TListingStream(qsizetype maxLines, QDate today, TListingFormat format)
    : m_parser(today, format), m_maxLines(maxLines)
{
    open(QIODevice::WriteOnly);
}

qint64 TListingStream::writeData(const char *data, qint64 size)
{
    if (m_exceeded)
        return -1;
    m_parser.Add(QByteArrayView(data, qsizetype(size)));
    if (m_parser.LineCount() > m_maxLines) {
        setErrorString(QStringLiteral("目录列表超过 %1 行").arg(m_maxLines));
        m_exceeded = true;
    } else if (m_parser.PendingBytes() > MaxLineBytes) {
        setErrorString(QStringLiteral("目录列表中的一行超过 %1 字节").arg(MaxLineBytes));
        m_exceeded = true;
    }
    return m_exceeded ? -1 : size;
}

std::shared_ptr<const TListing> TListingStream::Finish()
{
    if (!m_finished) {
        close();
        m_finished = std::make_shared<const TListing>(m_parser.Finish());
    }
    return m_finished;
}
