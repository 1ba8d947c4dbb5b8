/*
 * Matches each source entry of one folder against the other side's entries by a name key and gives
 * each match a row of status bits and a proposed action. CompareFolders runs CompareSide once per
 * direction, or twice when comparing both ways, local side first. CompareDates floors both dates
 * to the coarser of their units before comparing them, and ListingDatePrecision infers that unit
 * from a listing date. ApplyUploadedPairs adjusts the remote entries that a comparison reads, and
 * SyncStatusText and MirrorTransfers interpret the finished rows.
 */
#include "foldercompare.h"

#include "daycount.h"

#include <QtCore/QHash>

#include <algorithm>

namespace {

// Letters A-Z only, as the window compares names.
QByteArray Key(const QByteArray &name, bool noCase)
{
    // When case matters the name itself is the key; otherwise only ASCII A-Z are folded, so other
    // bytes, such as the parts of a multibyte UTF-8 letter, stay as they are.
    if (!noCase)
        return name;
    QByteArray key = name;
    for (char &c : key) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return key;
}

bool IsDotFolder(const TSyncEntry &e)
{
    return e.Name == "." || e.Name == "..";
}

// A source is no link; a target may be a link to a file, never one to a folder.
bool SourceEntry(const TSyncEntry &e)
{
    // Every link is excluded as a source, even a link to a file.
    return !e.IsLink && !IsDotFolder(e);
}

bool TargetEntry(const TSyncEntry &e)
{
    // A link to a file may be matched as a target; only a link to a folder is excluded.
    return !(e.IsLink && e.IsDir) && !IsDotFolder(e);
}

// The number of seconds in one step of the precision; Day, and any value not listed, gives 86400.
qint64 Unit(TDatePrecision p)
{
    switch (p) {
    case TDatePrecision::Second:
        return 1;
    case TDatePrecision::Minute:
        return 60;
    case TDatePrecision::Day:
        break;
    }
    return 86400;
}

void CompareSide(const std::vector<TSyncEntry> &sources, const std::vector<TSyncEntry> &targets, int kind,
                 const TSyncOptions &o, std::vector<TSyncRow> &rows)
{
    // The first target of each key, in the target's order: insert replaces, so walk backwards.
    QHash<QByteArray, int> firstTarget;
    firstTarget.reserve(qsizetype(targets.size()));
    // Inserting from the end lets lower indexes overwrite higher ones, so the earliest wins: with
    // NoCase, "A" at index 2 and "a" at index 5 leave key "a" pointing to 2.
    for (int i = int(targets.size()) - 1; i >= 0; --i) {
        if (TargetEntry(targets[size_t(i)]))
            firstTarget.insert(Key(targets[size_t(i)].Name, o.NoCase), i);
    }
    // Kind is 1 or 2 for one way, 5 or 6 for both ways; the low two bits name the source side, and
    // 2 means the remote side.
    const bool both = kind & 4;
    const bool remoteSource = (kind & 3) == 2;
    for (int i = 0; i < int(sources.size()); ++i) {
        const TSyncEntry &s = sources[size_t(i)];
        // Rows that are skipped still leave a gap in the numbering, because Source keeps the index
        // into the full vector.
        if (!SourceEntry(s) || (s.IsDir && !o.IncludeDirs))
            continue;
        TSyncRow row;
        row.Kind = kind;
        row.Source = i;
        row.IsFile = !s.IsDir;
        const auto found = firstTarget.constFind(Key(s.Name, o.NoCase));
        if (found == firstTarget.cend()) {
            // A missing row carries this bit alone and keeps Target at -1.
            row.Status = ssMissing;
        } else {
            row.Target = found.value();
            const TSyncEntry &t = targets[size_t(row.Target)];
            // This can only be true when NoCase let differently cased names meet.
            row.CaseDiffers = t.Name != s.Name;
            row.KindDiffers = t.IsDir != s.IsDir;
            // A folder is never sized or dated against anything, nor a file against a folder.
            if (!t.IsDir && !s.IsDir) {
                // Sizes are compared only when both are known. The digest is tried only when the
                // sizes are equal, so turning off CompareSize never makes files of different sizes
                // be compared by digest.
                if (o.CompareSize && s.Size >= 0 && t.Size >= 0 && s.Size != t.Size)
                    row.Status |= ssSizeDiffers | (s.Size < t.Size ? ssSmaller : ssLarger);
                else if (o.CompareDigest && s.Size == t.Size && !s.Digest.isEmpty() && !t.Digest.isEmpty() &&
                         s.Digest != t.Digest)
                    row.Status |= ssDigestDiffers;
                // Dates are compared whether or not the sizes matched; for example a source at
                // 10:05 and a target at 10:03, both to the minute, give 1, which sets
                // ssDateDiffers and ssNewer.
                const int order = o.CompareDate ? CompareDates(s.Date, s.Precision, t.Date, t.Precision) : 0;
                if (order != 0)
                    row.Status |= ssDateDiffers | (order < 0 ? ssOlder : ssNewer);
            }
            // In the remote-as-source pass of a both-ways comparison, any difference other than a
            // newer remote is skipped. For equal dates but different sizes, the local pass
            // proposes an upload and this pass proposes nothing.
            if (both && remoteSource && row.Status != 0 && !(row.Status & ssNewer))
                row.Status |= ssSkipped;
        }
        // An older source never replaces its target; clearing the date comparison lets it.
        if (row.Status == 0 || (row.Status & (ssOlder | ssSkipped)))
            row.Action = saNone;
        else
            row.Action = remoteSource ? saDownload : saUpload;
        rows.push_back(row);
    }
}

}  // namespace

std::vector<TSyncRow> CompareFolders(const std::vector<TSyncEntry> &local, const std::vector<TSyncEntry> &remote,
                                     TSyncMode mode, const TSyncOptions &options)
{
    std::vector<TSyncRow> rows;
    // Each source yields at most one row, so this reserves the largest possible count.
    rows.reserve(mode == smBoth ? local.size() + remote.size() : mode == smUpload ? local.size() : remote.size());
    if (mode == smUpload)
        CompareSide(local, remote, 1, options, rows);
    else if (mode == smDownload)
        CompareSide(remote, local, 2, options, rows);
    else {
        // Both-ways rows list the local sources first and then the remote ones, so a name present
        // on both sides gets one row per direction.
        CompareSide(local, remote, 5, options, rows);
        CompareSide(remote, local, 6, options, rows);
    }
    return rows;
}

QString SyncStatusText(const TSyncRow &row, TSyncMode mode)
{
    // The order of the checks matters: a skipped row or an older source returns its own text
    // before any size or digest difference is considered.
    if (row.Status == 0)
        return QStringLiteral("好的，不要传输");
    if (row.Status & ssSkipped)
        return QStringLiteral("已跳过");
    // A missing row has no other bit, so this equality test is exact.
    if (row.Status == ssMissing)
        return row.IsFile ? QStringLiteral("文件丢失") : QStringLiteral("目录丢失");
    if (row.Status & ssOlder)
        return QStringLiteral("不要传输，因为源文件比较旧");
    QString date;
    // The wording of a date difference depends on the mode; it is then joined to the size or
    // digest text, or returned alone.
    if (row.Status & ssDateDiffers)
        date = mode == smBoth ? QStringLiteral("日期较新") : QStringLiteral("日期不同");
    if (row.Status & ssSizeDiffers)
        return date.isEmpty() ? QStringLiteral("大小不同") : QStringLiteral("大小不同 和 ") + date;
    if (row.Status & ssDigestDiffers)
        return date.isEmpty() ? QStringLiteral("校验值不同") : QStringLiteral("校验值不同 和 ") + date;
    return date;
}

void ApplyUploadedPairs(const std::vector<TSyncEntry> &local, std::vector<TSyncEntry> &remote,
                        const std::vector<TUploadedPair> &pairs)
{
    // Names are matched exactly, without case folding. Local links are left out, remote links to
    // files are kept, and for a duplicate name the last entry wins.
    QHash<QByteArray, const TSyncEntry *> locals;
    for (const TSyncEntry &e : local) {
        if (!e.IsDir && !e.IsLink)
            locals.insert(e.Name, &e);
    }
    QHash<QByteArray, TSyncEntry *> remotes;
    for (TSyncEntry &e : remote) {
        if (!e.IsDir)
            remotes.insert(e.Name, &e);
    }
    for (const TUploadedPair &pair : pairs) {
        const TSyncEntry *l = locals.value(pair.Name);
        TSyncEntry *r = remotes.value(pair.Name);
        // Both copies must still have the size recorded at upload time; otherwise the pair is
        // ignored.
        if (!l || !r || l->Size != pair.Size || r->Size != pair.Size)
            continue;
        // A local time passes through the pane's two-second steps; a listed one may too.
        const TDatePrecision remoteUnit = std::max(r->Precision, TDatePrecision::Minute);
        // For example, a local 10:05:40 against a recorded 10:05:12 match to the minute. If the
        // remote listing shows the 10:07 that was recorded, the remote entry takes the local date
        // and precision and later compares as equal.
        if (CompareDates(l->Date, TDatePrecision::Minute, pair.LocalDate, TDatePrecision::Minute) == 0 &&
            CompareDates(r->Date, remoteUnit, pair.RemoteDate, remoteUnit) == 0 && l->Date >= 0 && r->Date >= 0) {
            r->Date = l->Date;
            r->Precision = l->Precision;
        }
    }
}

int CompareDates(double a, TDatePrecision pa, double b, TDatePrecision pb)
{
    if (a < 0 || b < 0)
        return 0;
    // Both dates are floored to the coarser unit, so 10:05:59 to the second and 10:05 to the
    // minute both become the same minute and give 0.
    const qint64 unit = std::max(Unit(pa), Unit(pb));
    const qint64 x = FloorDiv(SecondsOfDays(a), unit);
    const qint64 y = FloorDiv(SecondsOfDays(b), unit);
    return x < y ? -1 : x > y ? 1 : 0;
}

TDatePrecision ListingDatePrecision(double date)
{
    const qint64 s = SecondsOfDays(date);
    // Any seconds past the minute mean a time with seconds. A whole number of days means a day
    // alone, so a listed time of exactly midnight reads as Day.
    if (s % 60 != 0)
        return TDatePrecision::Second;
    return FloorDiv(s, 86400) * 86400 == s ? TDatePrecision::Day : TDatePrecision::Minute;
}

bool MirrorTransfers(const TSyncRow &row, bool onlyNewer)
{
    // A file facing a folder is never transferred.
    if (row.KindDiffers)
        return false;
    // A missing entry is transferred even when only newer ones are wanted.
    if (row.Status & ssMissing)
        return true;
    if (row.Status & ssNewer)
        return true;
    // Size or digest differences count only when onlyNewer is false, so a row that is merely older
    // returns false.
    return !onlyNewer && (row.Status & (ssSizeDiffers | ssDigestDiffers));
}
