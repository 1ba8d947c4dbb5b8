// libFuzzer target: any bytes as one MLSD line, as the entry line of an MLST reply, and as a
// whole MLSD listing. An entry always has a name the panes can show and act on.
#include "fuzzsupport.h"
#include "listing.h"
#include "mlsdparser.h"

#include <cmath>

namespace {

void CheckEntry(const TFtpDirInfo &info)
{
    const QByteArray &name = info.Name;
    if (name.isEmpty() || name == "." || name == "..")
        std::abort();  // the pane's own parent entry; ".." listed as a folder would lead out of it
    if (info.Size < -1 || !std::isfinite(info.ModTime))
        std::abort();
    if (!info.Attributes.isEmpty() && info.Attributes.size() != 10)
        std::abort();
    if (info.IsLink && !info.IsDir)
        std::abort();
}

bool SameEntry(const TFtpDirInfo &a, const TFtpDirInfo &b)
{
    return a.IsDir == b.IsDir && a.IsLink == b.IsLink && a.Attributes == b.Attributes && a.Owner == b.Owner
        && a.Size == b.Size && a.ModTime == b.ModTime && a.Name == b.Name && a.Unique == b.Unique;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    TFtpDirInfo line;
    const bool ok = ParseMlsdLine(bytes, line);
    if (ok)
        CheckEntry(line);

    // The same facts as the one entry line of an MLST reply read the same.
    if (!bytes.contains('\n')) {
        TFtpDirInfo reply;
        const QList<QByteArray> lines{"250-Listing x", ' ' + bytes, "250 End"};
        if (ParseMlstReply(lines, reply) != ok || (ok && !SameEntry(line, reply)))
            std::abort();
    }

    // As a listing: every entry sound, no name twice.
    const TListing listing = ParseListing(bytes, QDate(2024, 2, 29), TListingFormat::Mlsd);
    QSet<QByteArray> names;
    for (const TFtpDirInfo &entry : listing.Entries) {
        CheckEntry(entry);
        if (names.contains(entry.Name))
            std::abort();
        names.insert(entry.Name);
    }
    return 0;
}
