#pragma once
#include "listing.h"

#include <QtCore/QIODevice>

#include <memory>

// Where a transfer writes a listing: each line is parsed as it arrives and only the parsed
// entries are kept. A listing of more lines than the limit, or a line longer than
// MaxLineBytes, makes the write fail with a message saying so; no server can make it grow
// without bound.
class TListingStream : public QIODevice {
public:
    static constexpr qsizetype DefaultMaxLines = 2'000'000;
    static constexpr qsizetype MaxLineBytes = 64 * 1024;

    explicit TListingStream(qsizetype maxLines = DefaultMaxLines, QDate today = {},
                            TListingFormat format = TListingFormat::List);

    // The listing, its last line included; the stream is closed afterwards, and every later
    // call hands over the same listing.
    std::shared_ptr<const TListing> Finish();
    bool Exceeded() const { return m_exceeded; }  // a write failed at the limit

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    TListingParser m_parser;
    std::shared_ptr<const TListing> m_finished;
    qsizetype m_maxLines;
    bool m_exceeded = false;
};
