// VMS, OS/400, MVS and size-first forms that the main readers reject.
#include "listdates_extra.h"
#include "listforms.h"

#include <limits>

using namespace std::string_view_literals;

namespace {

// Everything left on the line from pos, or an empty slice when nothing remains.
TListSlice RestOfLine(const char *line, qsizetype len, qsizetype &pos)
{
    const auto rest = NextListToken(line, len, pos, true);
    return rest ? *rest : TListSlice();
}

qint64 Times512(qint64 blocks)
{
    // Saturates at the largest qint64 instead of overflowing, as ParseVmsLine does with its block
    // count.
    return blocks > std::numeric_limits<qint64>::max() / 512 ? std::numeric_limits<qint64>::max() : blocks * 512;
}

// Bytes of a number ("12", "1.5") of kilo-, mega- or gigabytes; false for any other unit.
bool BytesInUnit(TListSlice number, TListSlice unit, qint64 &size)
{
    // The number must start with a digit and hold only digits around at most one dot: "12" and
    // "1.5" pass, ".5" and "1.5.2" do not.
    const std::size_t dot = number.find('.');
    if (number.empty() || !IsListDigit(number.front()) || !IsAllDigits(number.substr(0, dot)) ||
        (dot != TListSlice::npos && !IsAllDigits(number.substr(dot + 1))))
        return false;
    int shift;
    // The unit picks the power of two: kb gives 10 bits of shift, mb 20 and gb 30; any other word
    // refuses the size.
    if (EqualsLowered(unit, "kb"sv))
        shift = 10;
    else if (EqualsLowered(unit, "mb"sv))
        shift = 20;
    else if (EqualsLowered(unit, "gb"sv))
        shift = 30;
    else
        return false;
    const qint64 whole = ListNumber(number.substr(0, dot));
    // The whole part must stay below 2^(62 - shift), so the shifted value is under 2^62 and adding
    // the fraction cannot overflow.
    if (whole >= (qint64(1) << (62 - shift)))
        return false;
    size = whole << shift;
    if (dot != TListSlice::npos) {
        // At most three fraction digits are used, rounded to nearest: for "1.5" MB, 1 << 20 =
        // 1048576 plus (5 << 20 + 5) / 10 = 524288 gives 1572864.
        const TListSlice fraction = number.substr(dot + 1, 3);
        qint64 scale = 1;
        for (std::size_t n = 0; n < fraction.size(); ++n)
            scale *= 10;
        size += ((ListNumber(fraction) << shift) + scale / 2) / scale;
    }
    return true;
}

// VMS sizes: used blocks, maybe "/allocated", or kilobytes ("12KB", "1.5MB").
bool ReadVmsSize(TListSlice t, qint64 &size)
{
    // Used blocks come before any '/': "12/16" gives 12 * 512 = 6144 bytes, and is accepted only
    // when the allocated part after '/' is all digits.
    const TListSlice used = t.substr(0, t.find('/'));
    if (used.empty())
        return false;
    if (IsAllDigits(used)) {
        size = Times512(ListNumber(used));
        return used.size() == t.size() || IsAllDigits(t.substr(used.size() + 1));
    }
    // Otherwise the leading digits and dots are the number and the rest the unit: "12KB" gives 12
    // * 1024 = 12288, while "1.5" with no unit is refused.
    const std::size_t unit = used.find_first_not_of("0123456789."sv);
    return unit != TListSlice::npos && BytesInUnit(used.substr(0, unit), used.substr(unit), size);
}

// A VMS user name standing alone, as some servers print the owner.
bool IsVmsWord(TListSlice t)
{
    // The word starts with an ASCII letter and goes on with letters, digits, '$' or '_', so
    // "SYSTEM" and "USER_1" pass but "[SYSTEM]" and "12" do not.
    if (t.empty() || !((t[0] >= 'A' && t[0] <= 'Z') || (t[0] >= 'a' && t[0] <= 'z')))
        return false;
    for (const char c : t) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsListDigit(c) || c == '$' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// "hh:mm:ss" or "hh.mm.ss", as OS/400 prints the time in its locales.
bool ReadOs400Time(TListSlice t, TListDate &d)
{
    // In the dotted form the seconds are checked as digits but not stored, and the time counts
    // only when the hour is below 24 and the minute below 60; any other form goes to
    // ParseClockTime.
    if (t.size() == 8 && t[2] == '.' && t[5] == '.') {
        const TListSlice h = t.substr(0, 2);
        const TListSlice m = t.substr(3, 2);
        if (!IsAllDigits(h) || !IsAllDigits(m) || !IsAllDigits(t.substr(6)))
            return false;
        d.Hour = ListInt(h);
        d.Minute = ListInt(m);
        d.HasTime = d.Hour < 24 && d.Minute < 60;
        return d.HasTime;
    }
    return ParseClockTime(t, d);
}

struct TMvsTokens {
    // There is room for eleven tokens although the longest layout has ten: an eleventh token makes
    // Count 11, which no layout matches, so longer lines are refused.
    TListSlice Items[11];
    int Count = 0;
};

bool IsPartitioned(TListSlice dsorg)
{
    // A partitioned data set, "PO" or "PO-E", holds members and is listed as a folder.
    return dsorg == "PO"sv || dsorg == "PO-E"sv;
}

bool IsDsorg(TListSlice dsorg)
{
    // Only these four organizations are accepted in the ten-column layout.
    return IsPartitioned(dsorg) || dsorg == "PS"sv || dsorg == "DA"sv;
}

// "2024/01/15", the only date form of MVS listings.
bool ReadMvsDate(TListSlice t, TListDate &d)
{
    // Only ten characters with slashes at positions 4 and 7 reach ParseListDate, so "24/01/15" is
    // refused here.
    return t.size() == 10 && t[4] == '/' && t[7] == '/' && ParseListDate(t, d);
}

}  // namespace

TListSlice VmsFileName(TListSlice path)
{
    // The device and directory end at the last ']' or '>': "DISK:[USER.DOCS]A.TXT;2" gives
    // "A.TXT;2". A path that ends in the bracket is returned whole.
    const std::size_t dir = path.find_last_of("]>"sv);
    return dir == TListSlice::npos || dir + 1 >= path.size() ? path : path.substr(dir + 1);
}

void SetVmsEntryName(TListSlice file, TFtpDirEntry &e)
{
    const std::size_t semi = file.find(';');
    // ".DIR" must sit just before the ';' with at least one character ahead of it; the name is
    // rebuilt from the part before ".DIR" followed by the ';' and version.
    if (semi != TListSlice::npos && semi > 4 && file.substr(semi - 4, 4) == ".DIR"sv) {
        e.IsDir = true;  // DOCS.DIR;1 is the folder DOCS;1
        e.Name.reserve(qsizetype(file.size()) - 4);
        e.Name.append(file.data(), qsizetype(semi) - 4).append(file.data() + semi, qsizetype(file.size() - semi));
    } else {
        e.Name = ToBytes(file);
    }
}

bool TakeTrailingDirMark(TListSlice &name)
{
    constexpr TListSlice kMark = "<DIR>"sv;
    // The mark counts only after a blank and at least one more character: "a <DIR>", seven
    // characters, is the shortest match, while "name<DIR>" or a lone "<DIR>" give false and leave
    // the name unchanged.
    if (name.size() < kMark.size() + 2 || !name.ends_with(kMark))
        return false;
    TListSlice rest = name.substr(0, name.size() - kMark.size());
    if (rest.back() != ' ' && rest.back() != '\t')
        return false;
    // All blanks before the mark are dropped; a name of blanks and the mark alone is refused.
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
        rest.remove_suffix(1);
    if (rest.empty())
        return false;
    name = rest;
    return true;
}

bool ParseVmsVariantLine(const char *line, qsizetype len, TFtpDirEntry &e)
{
    qsizetype pos = 0;
    const auto pathToken = NextListToken(line, len, pos);
    if (!pathToken)
        return false;
    const TListSlice file = VmsFileName(*pathToken);
    const std::size_t semi = file.find(';');
    // The name before ';' must be non-empty and the version after it all digits, as in "A.TXT;12".
    if (semi == TListSlice::npos || semi == 0 || semi + 1 >= file.size() || !IsAllDigits(file.substr(semi + 1)))
        return false;
    SetVmsEntryName(file, e);
    e.Size = -2;

    bool sized = false;
    bool owned = false;
    TListSlice count;  // a size of bare digits, which a unit word may follow ("12 KB")
    // Fields after the name may come in any order; each token is matched to the first kind not yet
    // filled, and a token that fits none refuses the line.
    while (const auto token = NextListToken(line, len, pos)) {
        const TListSlice t = *token;
        // A unit word after a bare digit size restates that size: "12 KB" first gives 12 * 512 =
        // 6144 from the blocks, then 12 * 1024 = 12288.
        if (!count.empty() && BytesInUnit(count, t, e.Size)) {
            count = {};
            continue;
        }
        count = {};
        if (t.front() == '(') {  // the protection ends the line
            // The token was just consumed, so pos minus its length points back at the '(' and the
            // rights run from there to the end of the line, spaces included.
            qsizetype from = pos - qsizetype(t.size());
            TListSlice rights = RestOfLine(line, len, from);
            if (rights.size() > 2 && rights.back() == ')')
                rights = rights.substr(1, rights.size() - 2);
            e.Attributes = ToBytes(rights);
            break;
        }
        // Only the first bracketed owner is kept; a later one falls through to the other checks.
        if (t.front() == '[' && t.back() == ']' && t.size() > 2 && !owned) {
            e.Owner = ToBytes(t.substr(1, t.size() - 2));
            owned = true;
        } else if (!e.Date.HasDate && IsListDigit(t.front()) && t.find('-') != TListSlice::npos) {
            if (!ParseLooseDate(t, e.Date))
                return false;
        } else if (!e.Date.HasTime && t.find(':') != TListSlice::npos) {
            if (!ParseClockTime(t, e.Date))
                return false;
        } else if (!sized && IsListDigit(t.front())) {
            if (!ReadVmsSize(t, e.Size))
                return false;
            sized = true;
            // A size of bare digits is remembered so that a following unit word can restate it.
            if (IsAllDigits(t))
                count = t;
        } else if (!owned && IsVmsWord(t)) {
            e.Owner = ToBytes(t);
            owned = true;
        } else {
            return false;  // an error text such as "%RMS-E-PRV", or no VMS line at all
        }
    }
    // A line needs a size or a date; a path followed only by an owner or rights is not taken as an
    // entry.
    return sized || e.Date.HasDate;
}

bool ParseOs400VariantLine(const char *line, qsizetype len, TFtpDirEntry &e)
{
    qsizetype pos = 0;
    const auto owner = NextListToken(line, len, pos);
    const auto second = NextListToken(line, len, pos);
    if (!owner || !second)
        return false;
    if (*second == "*MEM"sv) {  // a member of a file: no size and no date of its own
        const TListSlice name = RestOfLine(line, len, pos);
        if (name.empty())
            return false;
        e.Owner = ToBytes(*owner);
        e.Size = -1;
        e.Name = ToBytes(name);
        return true;
    }
    if (!IsAllDigits(*second))
        return false;
    const auto date = NextListToken(line, len, pos);
    const auto time = NextListToken(line, len, pos);
    const auto type = NextListToken(line, len, pos);
    // After the size come a date, a time in colon or dotted form, and an object type starting with
    // '*', such as "*FILE".
    if (!date || !time || !type || !ParseLooseDate(*date, e.Date) || !ReadOs400Time(*time, e.Date) ||
        !type->starts_with('*'))
        return false;
    e.Date.Order = SlashDateOrder(*date);
    TListSlice name = RestOfLine(line, len, pos);
    // A trailing '/' marks a folder; a name of only "/" becomes empty and is refused below.
    if (name.ends_with('/')) {
        name.remove_suffix(1);
        e.IsDir = true;
    }
    if (name.empty())
        return false;
    e.Owner = ToBytes(*owner);
    e.Size = ListNumber(*second);
    e.Name = ToBytes(name);
    return true;
}

bool ParseMvsLine(const char *line, qsizetype len, TFtpDirEntry &e)
{
    TMvsTokens t;
    qsizetype pos = 0;
    // Reading stops at eleven tokens or at the end of the line.
    while (t.Count < 11) {
        const auto token = NextListToken(line, len, pos);
        if (!token)
            break;
        t.Items[t.Count++] = *token;
    }
    const TListSlice *v = t.Items;
    e.Size = -1;  // MVS counts tracks and lines, not bytes
    // A two-token "Migrated NAME" line gives only a name, with no date.
    if (t.Count == 2 && v[0] == "Migrated"sv) {
        e.Name = ToBytes(v[1]);
        return true;
    }
    if (t.Count == 3 && v[0] == "Pseudo"sv && v[1] == "Directory"sv) {
        e.IsDir = true;
        e.Name = ToBytes(v[2]);
        return true;
    }
    // Volume Unit Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname
    if (t.Count == 10 && IsAllDigits(v[1]) && IsAllDigits(v[3]) && IsAllDigits(v[4]) && IsDsorg(v[8])) {
        // "**NONE**" in the Referred column means no date; any other text there must be a
        // yyyy/mm/dd date.
        if (v[2] != "**NONE**"sv && !ReadMvsDate(v[2], e.Date))
            return false;
        e.IsDir = IsPartitioned(v[8]);
        e.Name = ToBytes(v[9]);
        return true;
    }
    // Name VV.MM Created Changed Time Size Init Mod Id: a member with its statistics
    if (t.Count == 9 && v[1].size() == 5 && v[1][2] == '.' && IsAllDigits(v[1].substr(0, 2)) &&
        IsAllDigits(v[1].substr(3)) && ReadMvsDate(v[2], e.Date) && ReadMvsDate(v[3], e.Date) &&
        ParseClockTime(v[4], e.Date) && IsAllDigits(v[5]) && IsAllDigits(v[6]) && IsAllDigits(v[7])) {
        // Both dates are read into the same fields, the Changed one last, and then the time; the
        // Id column is not checked.
        e.Name = ToBytes(v[0]);
        return true;
    }
    return false;
}

bool ParseSizeFirstVariantLine(const char *line, qsizetype len, TFtpDirEntry &e)
{
    qsizetype pos = 0;
    const auto size = NextListToken(line, len, pos);
    const auto date = NextListToken(line, len, pos);
    const auto time = NextListToken(line, len, pos);
    // The line is a digit size, a date and a time, then the rest as the name, which may end in "
    // <DIR>" to mark a folder.
    if (!size || !date || !time || !IsAllDigits(*size) || !ParseLooseDate(*date, e.Date) ||
        !ParseClockTime(*time, e.Date))
        return false;
    TListSlice name = RestOfLine(line, len, pos);
    e.IsDir = TakeTrailingDirMark(name);
    if (name.empty())
        return false;
    e.Size = ListNumber(*size);
    e.Name = ToBytes(name);
    return true;
}

bool ParseOtherForms(const char *line, qsizetype len, TFtpDirEntry &entry, QDate today)
{
    using TReader = bool (*)(const char *, qsizetype, TFtpDirEntry &, QDate);
    // Readers are tried in this order and the first to accept wins, so a line fitting two layouts
    // is read by the earlier one. Only ParseUnixVariantLine uses today; the captureless lambdas
    // drop the date so each reader converts to the same function pointer type.
    static constexpr TReader kReaders[] = {
        ParseUnixVariantLine,
        [](const char *l, qsizetype n, TFtpDirEntry &e, QDate) { return ParseVmsVariantLine(l, n, e); },
        [](const char *l, qsizetype n, TFtpDirEntry &e, QDate) { return ParseOs400VariantLine(l, n, e); },
        [](const char *l, qsizetype n, TFtpDirEntry &e, QDate) { return ParseMvsLine(l, n, e); },
        [](const char *l, qsizetype n, TFtpDirEntry &e, QDate) { return ParseSizeFirstVariantLine(l, n, e); },
        [](const char *l, qsizetype n, TFtpDirEntry &e, QDate) { return ParseUnixNoDateLine(l, n, e); },
    };
    for (const TReader reader : kReaders) {
        // A fresh entry for each reader keeps fields set by a reader that then refused the line
        // out of the result.
        TFtpDirEntry e;
        if (reader(line, len, e, today)) {
            entry = std::move(e);
            return true;
        }
    }
    return false;
}

bool IsVmsNameOnlyLine(QByteArrayView line)
{
    TListSlice l(line.data(), std::size_t(line.size()));
    // Trailing spaces, tabs and CR are ignored; any blank left inside the line means it holds more
    // than a name.
    while (!l.empty() && (l.back() == ' ' || l.back() == '\t' || l.back() == '\r'))
        l.remove_suffix(1);
    if (l.empty() || l.find_first_of(" \t"sv) != TListSlice::npos)
        return false;
    const TListSlice file = VmsFileName(l);
    const std::size_t semi = file.find(';');
    return semi != TListSlice::npos && semi > 0 && semi + 1 < file.size() && IsAllDigits(file.substr(semi + 1));
}

QByteArray JoinVmsContinuations(const QByteArray &listing)
{
    const auto isSpecOnly = [](TListSlice l) { return IsVmsNameOnlyLine(QByteArrayView(l.data(), qsizetype(l.size()))); };
    // Every line that can join holds a ';', so a listing without one is returned untouched.
    if (!listing.contains(';'))
        return listing;
    QByteArray out;
    bool copying = false;  // only a listing with a line to join is copied
    const TListSlice all(listing.constData(), std::size_t(listing.size()));
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t lf = all.find('\n', start);
        const std::size_t end = lf == TListSlice::npos ? all.size() : lf;
        const TListSlice lineText = all.substr(start, end - start);
        const std::size_t next = lf == TListSlice::npos ? all.size() : lf + 1;
        // A line joins only when a newline ends it, another line follows and that line starts with
        // a space or tab; the last line therefore never joins.
        const bool joins = lf != TListSlice::npos && isSpecOnly(lineText) && next < all.size() &&
                           (all[next] == ' ' || all[next] == '\t');
        if (joins && !copying) {
            // On the first join, all earlier lines are copied at once, their newlines included.
            out = listing.left(qsizetype(start));
            copying = true;
        }
        if (copying) {
            TListSlice kept = lineText;
            if (joins) {
                // The joined name loses its trailing CR and blanks, and one space replaces its
                // line break; lines that do not join keep their CR.
                while (!kept.empty() && (kept.back() == '\r' || kept.back() == ' ' || kept.back() == '\t'))
                    kept.remove_suffix(1);
            }
            out.append(kept.data(), qsizetype(kept.size())).append(joins ? ' ' : '\n');
        }
        start = next;
    }
    if (!copying)
        return listing;
    // Each copied line was followed by '\n' or ' ', so when the listing had no final newline the
    // '\n' added after its last line is removed. For "A.TXT;1\n  3/4 x\n" the result is "A.TXT;1
    // 3/4 x\n".
    if (!listing.endsWith('\n'))
        out.chop(1);
    return out;
}
