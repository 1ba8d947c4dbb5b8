// Unix long listings that the main reader rejects. The date is the anchor: the token before it
// is the size, the tokens between the link count and the size are the owner, and the name
// follows the date.
#include "listdates_extra.h"
#include "listforms.h"

using namespace std::string_view_literals;

namespace {

constexpr int kMaxTokens = 48;  // a date further into the line than this is not looked for

struct TTokens {
    TListSlice Items[kMaxTokens];
    int Count = 0;
};

void Tokenize(const char *line, qsizetype len, TTokens &t)
{
    qsizetype pos = 0;
    while (t.Count < kMaxTokens) {
        const auto token = NextListToken(line, len, pos);
        if (!token)
            break;
        t.Items[t.Count++] = *token;
    }
}

bool IsTypeLetter(char c)
{
    return c == '-' || c == 'b' || c == 'c' || c == 'd' || c == 'l' || c == 'p' || c == 's';
}

// "-rw-r--r--", maybe with an ACL, security-context or extended-attribute mark after it.
bool IsRightsToken(TListSlice t)
{
    if (t.size() < 10 || t.size() > 11 || !IsTypeLetter(t[0]))
        return false;
    for (std::size_t i = 1; i < 10; ++i) {
        if ("rwxsStTlL-"sv.find(t[i]) == TListSlice::npos)
            return false;
    }
    return t.size() == 10 || "+.@"sv.find(t[10]) != TListSlice::npos;
}

// Bytes of a size with a unit, as "ls -h" prints it ("12.7k", "3.1M", "12K", "5GiB"); powers
// of 1024, rounded. -1 if the token is no such size.
qint64 SizeWithUnit(TListSlice t)
{
    std::size_t i = 0;
    while (i < t.size() && IsListDigit(t[i]))
        ++i;
    if (i == 0 || i > 15)
        return -1;
    const qint64 whole = ListNumber(t.substr(0, i));
    qint64 fraction = 0;
    qint64 scale = 1;
    if (i < t.size() && (t[i] == '.' || t[i] == ',')) {
        const std::size_t start = ++i;
        while (i < t.size() && IsListDigit(t[i]) && i - start < 3) {
            fraction = fraction * 10 + (t[i] - '0');
            scale *= 10;
            ++i;
        }
        if (i == start)
            return -1;
    }
    if (i >= t.size())
        return -1;
    int shift;
    switch (t[i]) {
    case 'k': case 'K': shift = 10; break;
    case 'm': case 'M': shift = 20; break;
    case 'g': case 'G': shift = 30; break;
    case 't': case 'T': shift = 40; break;
    default: return -1;
    }
    const TListSlice tail = t.substr(i + 1);
    if (!tail.empty() && tail != "B"sv && tail != "iB"sv && tail != "b"sv)
        return -1;
    if (whole >= (qint64(1) << (62 - shift)))
        return -1;
    return (whole << shift) + ((fraction << shift) + scale / 2) / scale;
}

// The size token before the date. A token that only ends in digits has the owner or group run
// together with the size; `ownerPart` is what stands before the digits.
bool ReadSize(TListSlice t, qint64 &size, TListSlice &ownerPart)
{
    ownerPart = {};
    if (IsAllDigits(t) || IsGroupedNumber(t)) {
        size = IsAllDigits(t) ? ListSize(t) : ListNumber(t);
        return true;
    }
    size = SizeWithUnit(t);
    if (size >= 0)
        return true;
    std::size_t start = t.size();
    while (start > 0 && IsListDigit(t[start - 1]))
        --start;
    if (start == t.size() || start == 0)
        return false;
    size = ListNumber(t.substr(start));
    ownerPart = t.substr(0, start);
    return true;
}

bool HasHighByte(TListSlice t)
{
    for (const char c : t) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

// A day of the month, maybe with a "." or "," after it.
int DayToken(TListSlice t)
{
    if (!t.empty() && (t.back() == '.' || t.back() == ','))
        t.remove_suffix(1);
    if (t.empty() || t.size() > 2 || !IsAllDigits(t))
        return 0;
    const int day = ListInt(t);
    return day <= 31 ? day : 0;
}

// A year of four digits, or two as some servers print it.
int YearToken(TListSlice t)
{
    if ((t.size() != 2 && t.size() != 4) || !IsAllDigits(t))
        return 0;
    const int year = ListInt(t);
    return t.size() == 2 ? ExpandYear(year) : year;
}

// Digits with year, month or day marks ("11月", "2019年", "2017년"); a token of bare digits
// counts as the day after a month and as the year after the day.
bool ReadCjkPieces(const TTokens &t, int i, TListDate &d, int &end)
{
    int ymd[3] = {0, 0, 0};
    int k = i;
    for (; k < t.Count && k < i + 3; ++k) {
        const TListSlice tok = t.Items[k];
        int next[3] = {ymd[0], ymd[1], ymd[2]};
        bool marked = false;
        bool ok = true;
        for (std::size_t p = 0; ok && p < tok.size();) {
            std::size_t q = p;
            while (q < tok.size() && IsListDigit(tok[q]))
                ++q;
            std::size_t r = q;
            while (r < tok.size() && !IsListDigit(tok[r]))
                ++r;
            const std::size_t digits = q - p;
            const TListSlice mark = tok.substr(q, r - q);
            int slot = -1;
            if (digits == 0 || digits > 4) {
                ok = false;
            } else if (!mark.empty()) {
                marked = true;
                const TCjkUnit unit = CjkDateUnit(mark);
                slot = unit == TCjkUnit::Year ? 0 : unit == TCjkUnit::Month ? 1 : unit == TCjkUnit::Day ? 2 : -1;
            } else if (p == 0 && next[1] && !next[2]) {
                slot = 2;
            } else if (p == 0 && next[1] && next[2] && !next[0] && digits == 4) {
                slot = 0;
            }
            if (slot < 0 || next[slot] != 0) {
                ok = false;
                break;
            }
            const TListSlice number = tok.substr(p, digits);
            next[slot] = slot == 0 ? YearToken(number) : ListInt(number);
            ok = next[slot] > 0;
            p = r;
        }
        if (!ok || (k == i && !marked))
            break;
        std::copy(next, next + 3, ymd);
    }
    if (k == i || ymd[1] < 1 || ymd[1] > 12 || ymd[2] < 1 || ymd[2] > 31)
        return false;
    d.Year = ymd[0];
    d.Month = ymd[1];
    d.Day = ymd[2];
    end = k;
    return true;
}

// The month and day of a month word and a day, in either order.
bool ReadWordDate(TListSlice first, TListSlice second, TListDate &d)
{
    if (const int month = FindAnyMonthName(first)) {
        d.Month = month;
        d.Day = DayToken(second);
    } else if (const int month2 = FindAnyMonthName(second)) {
        d.Month = month2;
        d.Day = DayToken(first);
    }
    return d.Month > 0 && d.Day > 0;
}

// A date from token i on, with the time or year that follows it; `end` is the first token after.
bool ReadDate(const TTokens &t, int i, TListDate &d, int &end, QDate today)
{
    d = TListDate();
    const TListSlice first = t.Items[i];
    const bool hasSecond = i + 1 < t.Count;
    if (!IsListDigit(first.front()) && !hasSecond)
        return false;

    bool read = false;
    if (first.find_first_of("-./"sv) != TListSlice::npos && ParseLooseDate(first, d)) {  // 2016.11.30, 15-mar-04
        end = i + 1;
        read = true;
    } else if (IsListDigit(first.front()) && HasHighByte(first)) {
        read = ReadCjkPieces(t, i, d, end);
    } else if (first.size() == 5 && first.back() == '.' && IsAllDigits(first.substr(0, 4)) && i + 2 < t.Count &&
               ReadWordDate(t.Items[i + 1], t.Items[i + 2], d)) {  // 2019. okt. 3.
        d.Year = ListInt(first.substr(0, 4));
        end = i + 3;
        read = true;
    } else if (hasSecond && ReadWordDate(first, t.Items[i + 1], d)) {
        end = i + 2;
        if (end < t.Count && !ParseClockTime(t.Items[end], d)) {
            d.Year = YearToken(t.Items[end]);
            if (d.Year == 0)
                return false;
        }
        ++end;
        read = true;
    }
    if (!read)
        return false;
    if (!d.HasTime && end < t.Count && ParseClockTime(t.Items[end], d))
        ++end;
    if (d.Year == 0) {
        if (!d.HasTime)
            return false;
        d.Year = InferListYear(d.Month, d.Day, today.isValid() ? today : ListToday());
    }
    d.HasDate = true;
    return end < t.Count;  // the name follows
}

// A name that begins like a date no reader took: a month word, a number with date marks, a
// word and a day, or a clock time anywhere. Such a line is no entry without a date.
bool LooksLikeDate(const TTokens &t, int i)
{
    const TListSlice first = t.Items[i];
    if (FindAnyMonthName(first) != 0 || (IsListDigit(first.front()) && !IsAllDigits(first)))
        return true;
    if (i + 1 < t.Count && DayToken(t.Items[i + 1]) > 0)
        return true;
    for (int k = i; k < t.Count; ++k) {
        TListDate d;
        if (ParseClockTime(t.Items[k], d))
            return true;
    }
    return false;
}

}  // namespace

bool IsGroupedNumber(TListSlice t)
{
    const std::size_t head = t.find(',');
    if (head == TListSlice::npos || head == 0 || head > 3)
        return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const bool commaPlace = i >= head && (i - head) % 4 == 0;
        if (commaPlace ? t[i] != ',' : !IsListDigit(t[i]))
            return false;
    }
    return (t.size() - head) % 4 == 0;
}

bool ParseUnixVariantLine(const char *line, qsizetype len, TFtpDirEntry &e, QDate today)
{
    TTokens t;
    Tokenize(line, len, t);
    if (t.Count < 4)
        return false;
    // "ls -s" and "ls -i" put the block count or the inode number first.
    const int at = IsAllDigits(t.Items[0]) && IsRightsToken(t.Items[1]) ? 1 : 0;
    int ownerStart = at + 1;
    const TListSlice rights = t.Items[at];
    const TListSlice second = t.Items[at + 1];
    if (rights.size() == 1 && IsTypeLetter(rights[0]) && second.starts_with('[') && second.ends_with(']')) {
        e.Attributes.append(rights[0]).append(' ').append(second.data(), qsizetype(second.size()));
        ownerStart = at + 2;  // a NetWare type letter and rights list
    } else if (IsRightsToken(rights)) {
        e.Attributes = QByteArray(rights.data(), qsizetype(rights.size()));
    } else {
        return false;
    }
    e.IsDir = rights[0] == 'd' || rights[0] == 'l';
    e.IsLink = rights[0] == 'l';

    int sizeAt = -1;
    int end = 0;
    TListSlice ownerPart;
    for (int i = ownerStart + 1; i < t.Count; ++i) {
        if (ReadDate(t, i, e.Date, end, today) && ReadSize(t.Items[i - 1], e.Size, ownerPart)) {
            sizeAt = i - 1;
            break;
        }
    }
    if (sizeAt < 0)
        return false;

    int owner = ownerStart;
    const TListSlice count = t.Items[owner];
    if (owner < sizeAt && (IsAllDigits(count) || count == "?"sv || (e.IsDir && "folder"sv.starts_with(count))))
        ++owner;  // the link count, or the word "folder" in its place
    for (; owner < sizeAt; ++owner) {
        if (!e.Owner.isEmpty())
            e.Owner.append(' ');
        e.Owner.append(t.Items[owner].data(), qsizetype(t.Items[owner].size()));
    }
    if (!ownerPart.empty()) {
        if (!e.Owner.isEmpty())
            e.Owner.append(' ');
        e.Owner.append(ownerPart.data(), qsizetype(ownerPart.size()));
    }

    const TListSlice rest = ListSlice(t.Items[end].data(), len - (t.Items[end].data() - line));
    const TListSlice name = UnixEntryName(rest, e.IsLink);
    e.Name = QByteArray(name.data(), qsizetype(name.size()));
    return true;
}

bool ParseUnixNoDateLine(const char *line, qsizetype len, TFtpDirEntry &e)
{
    TTokens t;
    Tokenize(line, len, t);
    if (t.Count < 5 || !IsRightsToken(t.Items[0]) || !IsAllDigits(t.Items[1]))
        return false;
    // Rights, link count, owner, group, size and name; or without the group.
    const int sizeAt = t.Count >= 6 && IsAllDigits(t.Items[4]) ? 4 : IsAllDigits(t.Items[3]) ? 3 : -1;
    if (sizeAt < 0 || LooksLikeDate(t, sizeAt + 1))
        return false;
    const TListSlice rights = t.Items[0];
    e.Attributes = QByteArray(rights.data(), qsizetype(rights.size()));
    e.IsDir = rights[0] == 'd' || rights[0] == 'l';
    e.IsLink = rights[0] == 'l';
    for (int i = 2; i < sizeAt; ++i) {
        if (!e.Owner.isEmpty())
            e.Owner.append(' ');
        e.Owner.append(t.Items[i].data(), qsizetype(t.Items[i].size()));
    }
    e.Size = ListSize(t.Items[sizeAt]);
    const TListSlice first = t.Items[sizeAt + 1];
    const TListSlice name = UnixEntryName(ListSlice(first.data(), len - (first.data() - line)), e.IsLink);
    e.Name = QByteArray(name.data(), qsizetype(name.size()));
    return true;
}
