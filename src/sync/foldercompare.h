#pragma once
// Compares the entries of two folders, one level each, and proposes per entry what to upload,
// what to download and what to leave alone: the rules of the folder synchronisation window,
// also used by tarnel-cli mirror.
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <vector>

// How finely a side knows its dates: a local file to the second, a listing line to the
// minute, an old listing line (a year in place of the time) only to the day.
enum class TDatePrecision : quint8 { Second, Minute, Day };

// One entry of a folder, on either side.
struct TSyncEntry {
    QByteArray Name;  // the file system's or the server's bytes
    bool IsDir = false;
    bool IsLink = false;
    qint64 Size = -1;    // -1 unknown
    double Date = -1.0;  // days since 1899-12-30; below 0 unknown
    TDatePrecision Precision = TDatePrecision::Second;
    QByteArray Digest;  // files: lower-case hex of the digest both sides were asked for; empty unknown
    QByteArray Unique;  // the server's unique fact, where it gives one
};

enum TSyncMode : int { smUpload = 1, smDownload = 2, smBoth = 3 };

struct TSyncOptions {
    bool NoCase = true;       // "README" meets "readme"
    bool IncludeDirs = true;  // folders take part
    bool CompareSize = true;
    bool CompareDate = true;
    bool CompareDigest = false;  // files of the same size whose digests are known on both sides
};

// Bits of TSyncRow::Status; 0 means the names match and nothing differs.
enum TSyncStatus : int {
    ssMissing = 0x001,  // alone: no entry of that name on the other side
    ssSizeDiffers = 0x002,
    ssDateDiffers = 0x004,
    ssSmaller = 0x010,  // the source is smaller
    ssLarger = 0x020,
    ssOlder = 0x040,  // the source is older
    ssNewer = 0x080,
    ssSkipped = 0x100,  // both ways: the remote side gives way to the local one
    ssDigestDiffers = 0x200,  // the same size, other contents
};

enum TSyncAction : int { saNone = 2, saUpload = 3, saDownload = 4 };

struct TSyncRow {
    int Status = 0;
    int Kind = 1;  // 1 the local entry is the source, 2 the remote one; plus 4 comparing both ways
    bool IsFile = true;
    int Action = saNone;
    int Source = -1;  // index into the source side's entries
    int Target = -1;  // index into the other side's entries; -1 when missing there
    bool CaseDiffers = false;  // the names matched only with case ignored
    bool KindDiffers = false;  // a file met a folder: nothing is proposed
};

// The comparison rows, source entries in their given order: upload mode compares the local
// side against the remote one, download mode the remote against the local, both ways does
// one after the other. "." and ".." take no part, links are no sources and links to folders
// no targets.
std::vector<TSyncRow> CompareFolders(const std::vector<TSyncEntry> &local, const std::vector<TSyncEntry> &remote,
                                     TSyncMode mode, const TSyncOptions &options);

// The row's information text as the window shows it.
QString SyncStatusText(const TSyncRow &row, TSyncMode mode);

// A file uploaded whose remote copy could not take the local file's time: both times and the
// size right after the upload.
struct TUploadedPair {
    QByteArray Name;  // in the server's form, as the remote entry lists it
    qint64 Size = -1;
    double LocalDate = -1.0;
    double RemoteDate = -1.0;
};

// Dates a remote entry like its local one while neither changed since they were uploaded as a
// pair (the same size, the local time to the minute, the remote one at the listing's precision),
// so the upload's own time does not read as newer.
void ApplyUploadedPairs(const std::vector<TSyncEntry> &local, std::vector<TSyncEntry> &remote,
                        const std::vector<TUploadedPair> &pairs);

// -1, 0 or 1 as `a` is older than, as old as or newer than `b`, compared at the coarser
// of their two precisions; 0 when either date is unknown.
int CompareDates(double a, TDatePrecision pa, double b, TDatePrecision pb);

// What a listing line's date can tell: a time with seconds, a time to the minute, or a day
// alone (midnight, as lines that show the year in place of the time give it).
TDatePrecision ListingDatePrecision(double date);

// Whether a one-way mirror transfers the row's source: a missing entry, a newer source, or
// (unless only newer ones are wanted) another size. A target that differs only by being
// newer is kept: an upload leaves its copy newer than the source.
bool MirrorTransfers(const TSyncRow &row, bool onlyNewer);
