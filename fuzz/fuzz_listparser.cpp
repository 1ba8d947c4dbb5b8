// libFuzzer target: any bytes as one listing line, and as a listing of several. Crashes, leaks
// and undefined behaviour are caught by the sanitizers; the checks below catch results no line
// may give.
#include "listparser.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto *line = reinterpret_cast<const char *>(data);
    TFtpDirInfo info;
    // A leap day as today reaches the year inference's edges.
    const bool ok = ParseDirLine(line, qsizetype(size), info, QDate(2024, 2, 29));
    if (ok && info.Name.isEmpty())
        std::abort();
    if (ok && info.IsDir && (info.Name == "." || info.Name == ".."))
        std::abort();
    if (info.Size < -2 || !std::isfinite(info.ModTime))
        std::abort();
    if (info.Name.size() > qsizetype(size) || info.Owner.size() > qsizetype(size) + 1)
        std::abort();
    // The clock's today takes the other path through the year inference.
    TFtpDirInfo now;
    ParseDirLine(line, qsizetype(size), now);

    // The input as a whole listing: joining wrapped VMS entries only ever replaces line breaks.
    const QByteArray listing = QByteArray::fromRawData(line, qsizetype(size));
    const QByteArray joined = JoinVmsContinuations(listing);
    if (joined.size() > listing.size() || joined.count('\n') > listing.count('\n'))
        std::abort();
    for (const QByteArray &part : joined.split('\n'))
        ParseDirLine(part, now);
    return 0;
}
