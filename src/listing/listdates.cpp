/*
 * Reads the date and time parts of directory listings. Month tokens are looked up by packing each
 * lowered token with its length into one 64-bit integer and binary-searching a packed, sorted copy
 * of the name table built at compile time; a static_assert rejects empty, over-long or colliding
 * keys. Numeric dates take year-first, day-first or month-first order from the first field's width
 * and separator. Further helpers widen short years, guess a missing year from today, cache today
 * per thread, split Unix seconds into fields and turn a date into a day count.
 */
#include "listdates.h"

#include "daycount.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <limits>

namespace {

using namespace std::string_view_literals;

// Bytes above 127 are escaped; a hex escape is cut where a hex letter follows ("f\xE9" "b").
constexpr std::array<TMonthName, 114> kMonthNames{{
    {"jan"sv, 1}, {"1"sv, 1}, {"01"sv, 1}, {"janv"sv, 1}, {"gen"sv, 1}, {"ene"sv, 1},
    {"sty"sv, 1}, {"jan1"sv, 1}, {"\xFF\xED\xE2"sv, 1},
    {"feb"sv, 2}, {"2"sv, 2}, {"02"sv, 2}, {"fev"sv, 2}, {"fevr"sv, 2}, {"fbro"sv, 2},
    {"lut"sv, 2}, {"feb2"sv, 2}, {"f\xE9" "b"sv, 2}, {"f\xE9v"sv, 2}, {"f\xE9vr"sv, 2},
    {"\xF4\xE5\xE2"sv, 2},
    {"mar"sv, 3}, {"3"sv, 3}, {"03"sv, 3}, {"mrz"sv, 3}, {"mars"sv, 3}, {"mzo"sv, 3},
    {"mrt"sv, 3}, {"mar3"sv, 3}, {"m\xE4r"sv, 3}, {"m\xE4rz"sv, 3}, {"\xEC\xE0\xF0"sv, 3},
    {"apr"sv, 4}, {"4"sv, 4}, {"04"sv, 4}, {"avr"sv, 4}, {"ab"sv, 4}, {"abr"sv, 4},
    {"kwi"sv, 4}, {"apr4"sv, 4}, {"\xE0\xEF\xF0"sv, 4},
    {"may"sv, 5}, {"5"sv, 5}, {"05"sv, 5}, {"mai"sv, 5}, {"mag"sv, 5}, {"maj"sv, 5},
    {"mei"sv, 5}, {"may5"sv, 5}, {"\xEC\xE0\xE9"sv, 5},
    {"jun"sv, 6}, {"june"sv, 6}, {"6"sv, 6}, {"06"sv, 6}, {"juni"sv, 6}, {"juin"sv, 6},
    {"giu"sv, 6}, {"cze"sv, 6}, {"jun6"sv, 6}, {"\xE8\xFE\xED"sv, 6},
    {"jul"sv, 7}, {"july"sv, 7}, {"7"sv, 7}, {"07"sv, 7}, {"juli"sv, 7}, {"juil"sv, 7},
    {"lug"sv, 7}, {"lip"sv, 7}, {"jul7"sv, 7}, {"\xE8\xFE\xEB"sv, 7},
    {"aug"sv, 8}, {"8"sv, 8}, {"08"sv, 8}, {"aout"sv, 8}, {"ago"sv, 8}, {"agto"sv, 8},
    {"sie"sv, 8}, {"aug8"sv, 8}, {"ao\xFB"sv, 8}, {"ao\xFBt"sv, 8}, {"\xE0\xE2\xE3"sv, 8},
    {"sep"sv, 9}, {"sept"sv, 9}, {"9"sv, 9}, {"09"sv, 9}, {"set"sv, 9}, {"sbre"sv, 9},
    {"wrz"sv, 9}, {"sep9"sv, 9}, {"sept9"sv, 9}, {"\xF1\xE5\xED"sv, 9},
    {"oct"sv, 10}, {"10"sv, 10}, {"okt"sv, 10}, {"ott"sv, 10}, {"obre"sv, 10},
    {"oct0"sv, 10}, {"pa\x9F"sv, 10}, {"\xEE\xEA\xF2"sv, 10},
    {"nov"sv, 11}, {"11"sv, 11}, {"lis"sv, 11}, {"nbre"sv, 11}, {"nov1"sv, 11},
    {"\xED\xEE\xFF"sv, 11},
    {"dec"sv, 12}, {"12"sv, 12}, {"dez"sv, 12}, {"dic"sv, 12}, {"dbre"sv, 12},
    {"gru"sv, 12}, {"dec2"sv, 12}, {"d\xE9" "c"sv, 12}, {"\xE4\xE5\xEA"sv, 12},
}};

// The length takes the top byte and the key bytes the lower seven, so seven bytes is the most a
// key may hold.
constexpr std::size_t kMaxKeyLength = 7;  // a key and its length fit in one 64-bit word

constexpr char LowerAscii(char c)
{
    // Only ASCII letters are lowered; bytes above 127 pass unchanged, so those table entries match
    // byte for byte.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Packs up to 7 lowered bytes and the length, so a lookup compares integers.
constexpr std::uint64_t PackKey(TListSlice s)
{
    // The length keeps keys that differ only by trailing zero bytes apart; "Jan", "JAN" and "jan"
    // all pack to 3<<56 | 'n'<<16 | 'a'<<8 | 'j'.
    std::uint64_t key = std::uint64_t(s.size()) << 56;
    for (std::size_t i = 0; i < s.size(); ++i)
        key |= std::uint64_t(static_cast<unsigned char>(LowerAscii(s[i]))) << (8 * i);
    return key;
}

struct TPackedMonth {
    std::uint64_t Key;
    int Month;
};

// Sorted by the packed integers at compile time, which is the order FindMonthName's lower_bound
// needs.
constexpr auto kPackedMonths = [] {
    std::array<TPackedMonth, kMonthNames.size()> packed{};
    for (std::size_t i = 0; i < kMonthNames.size(); ++i)
        packed[i] = {PackKey(kMonthNames[i].Key), kMonthNames[i].Month};
    std::sort(packed.begin(), packed.end(),
              [](const TPackedMonth &a, const TPackedMonth &b) { return a.Key < b.Key; });
    return packed;
}();

// Both tables have the same size; in the sorted one any duplicate sits next to its twin, so
// comparing neighbours finds every collision.
constexpr bool KeysAreDistinctAndShort()
{
    for (std::size_t i = 0; i < kMonthNames.size(); ++i) {
        if (kMonthNames[i].Key.empty() || kMonthNames[i].Key.size() > kMaxKeyLength)
            return false;
        if (i > 0 && kPackedMonths[i - 1].Key == kPackedMonths[i].Key)
            return false;
    }
    return true;
}
static_assert(KeysAreDistinctAndShort());

// A non-empty run of digits, saturated at the int range.
bool ReadComponent(TListSlice s, int &value)
{
    if (s.empty() || !IsAllDigits(s))
        return false;
    value = ListInt(s);
    return true;
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // month must be 1 to 12; EncodeListDate checks it before calling. By the leap rule, 2000 has
    // 29 February days and 1900 has 28.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

int ClampToInt(qint64 v)
{
    // Keeps years far outside the int range from wrapping.
    return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

std::span<const TMonthName> MonthNames()
{
    return kMonthNames;
}

int FindMonthName(TListSlice token)
{
    // Tokens longer than seven bytes cannot be in the table and would not fit the packing, so they
    // miss at once.
    if (token.empty() || token.size() > kMaxKeyLength)
        return 0;
    const std::uint64_t key = PackKey(token);
    const auto it = std::lower_bound(kPackedMonths.begin(), kPackedMonths.end(), key,
                                     [](const TPackedMonth &m, std::uint64_t k) { return m.Key < k; });
    // 0 means no match, since months run from 1 to 12.
    return it != kPackedMonths.end() && it->Key == key ? it->Month : 0;
}

bool ParseListDate(TListSlice s, TListDate &date)
{
    enum { YearFirst, DayFirst, MonthFirst } form;
    const std::size_t n = s.size();

    std::size_t i = 0;
    while (i < n && !IsDateSeparator(s[i])) {
        // An embedded NUL fails the whole parse.
        if (s[i] == '\0')
            return false;
        ++i;
    }
    if (i == n)
        return false;
    int first = 0;
    if (!ReadComponent(s.substr(0, i), first))
        return false;
    // "2024-03-15" is year first (4 digits, at least 1900); "31.12.24" is day first because of the
    // '.'; "12-31-24" is month first; a 3-digit first field is rejected.
    if (i == 4) {
        if (first < 1900)
            return false;
        date.Year = first;
        form = YearFirst;
    } else if (i > 2) {
        return false;
    } else if (s[i] == '.') {
        if (first < 1 || first > 31)
            return false;
        date.Day = first;
        form = DayFirst;
    } else {
        if (first < 1 || first > 12)
            return false;
        date.Month = first;
        form = MonthFirst;
    }

    const std::size_t secondStart = i + 1;
    std::size_t j = secondStart;
    while (j < n && !IsDateSeparator(s[j]))
        ++j;
    // The second field must end in a separator; the third runs to the next separator or the end,
    // and anything after that is not read.
    if (j == n)
        return false;
    int second = 0;
    if (!ReadComponent(s.substr(secondStart, j - secondStart), second))
        return false;
    if (form == MonthFirst) {
        if (second < 1 || second > 31)
            return false;
        date.Day = second;
    } else {
        if (second < 1 || second > 12)
            return false;
        date.Month = second;
    }

    const std::size_t thirdStart = j + 1;
    std::size_t k = thirdStart;
    while (k < n && !IsDateSeparator(s[k]))
        ++k;
    int third = 0;
    if (!ReadComponent(s.substr(thirdStart, k - thirdStart), third))
        return false;
    if (form == YearFirst) {
        if (third < 1 || third > 31)
            return false;
        date.Day = third;
    } else {
        // In the day- and month-first forms the year comes last: "24" becomes 2024 through
        // ExpandYear.
        date.Year = ExpandYear(third);
    }
    date.HasDate = true;
    return true;
}

TDayOrder SlashDateOrder(TListSlice s)
{
    const std::size_t first = s.find('/');
    const std::size_t second = first == TListSlice::npos ? first : s.find('/', first + 1);
    // Both leading fields must be 1 or 2 digits: "15/03/24" gives DayFirst, "03/15/24" MonthFirst,
    // "03/04/24" Ambiguous, and "05/05/24", with equal fields, None.
    if (second == TListSlice::npos || first == 0 || first > 2 || second - first - 1 == 0 || second - first - 1 > 2)
        return TDayOrder::None;
    const TListSlice a = s.substr(0, first);
    const TListSlice b = s.substr(first + 1, second - first - 1);
    if (!IsAllDigits(a) || !IsAllDigits(b))
        return TDayOrder::None;
    const int x = ListInt(a);
    const int y = ListInt(b);
    if (x < 1 || y < 1 || x > 31 || y > 31 || x == y || (x > 12 && y > 12))
        return TDayOrder::None;
    if (x > 12)
        return TDayOrder::DayFirst;
    return y > 12 ? TDayOrder::MonthFirst : TDayOrder::Ambiguous;
}

bool ParseListTime(TListSlice s, TListDate &date)
{
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n && s[i] != ':') {
        if (s[i] == '\0')
            return false;
        ++i;
    }
    // A colon must be present with at least one byte after it.
    if (i == n || i + 1 == n)
        return false;
    int hour = 0;
    if (!ReadComponent(s.substr(0, i), hour) || hour > 24)
        return false;

    std::size_t j = i + 1;
    while (j < n && IsListDigit(s[j]))
        ++j;
    // The minute digits stop at the first non-digit, which is then read as the mark.
    const int minute = ListInt(s.substr(i + 1, j - i - 1));
    if (minute > 59)
        return false;

    // Only a mark makes it a 12-hour time; without one the hour is taken as written (24-hour).
    const char mark = j < n ? LowerAscii(s[j]) : '\0';
    // "3:05PM" gives 15:05 and "12:30am" gives 0:30; "0:10am" is rejected, since a 12-hour clock
    // has no hour 0.
    if (mark == 'a' || mark == 'p') {
        if (hour == 0)
            return false;
        if (mark == 'p' && hour < 12)
            hour += 12;
        else if (mark == 'a' && hour == 12)
            hour = 0;
    }
    date.Hour = hour;
    date.Minute = minute;
    date.HasTime = true;
    return true;
}

int ExpandYear(int year)
{
    // 0 to 49 land in the 2000s, 50 to 999 gain 1900 (99 gives 1999), and 1000 or more stays as
    // written.
    if (year < 50)
        return year + 2000;
    if (year < 1000)
        return year + 1900;
    return year;
}

int WrittenYear(TListSlice s)
{
    // A field not starting with a digit yields 0.
    return !s.empty() && IsListDigit(s.front()) ? ExpandYear(ListInt(s)) : 0;
}

int InferListYear(int month, int day, QDate today)
{
    // Every month counts 31 days; 64 bits, as a listed day may be any number.
    if (qint64(today.month()) * 31 + today.day() + 1 < qint64(month) * 31 + day)
        return today.year() - 1;
    return today.year();
}

int InferListYear(int month, int day)
{
    return InferListYear(month, day, ListToday());
}

QDate ListToday()
{
    // Per thread, so nothing is shared; the local date costs far more than time().
    thread_local std::time_t cachedSecond = -1;
    thread_local QDate cachedDate;
    const std::time_t now = std::time(nullptr);
    // The date is read again only when the second changes; within one second the cached date is
    // returned.
    if (now != cachedSecond) {
        cachedDate = QDate::currentDate();
        cachedSecond = now;
    }
    return cachedDate;
}

void SplitUnixTime(qint64 seconds, TListDate &date)
{
    qint64 days = seconds / 86400;
    qint64 rest = seconds % 86400;
    // Division truncates toward zero, so negative seconds are shifted: -1 gives day -1 and rest
    // 86399, a time of 23:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const TCivilDate civil = CivilFromDays(days);
    date.Year = ClampToInt(civil.Year);
    date.Month = civil.Month;
    date.Day = civil.Day;
    date.Hour = int(rest / 3600);
    date.Minute = int(rest % 3600 / 60);
    date.HasDate = true;
    date.HasTime = true;
}

bool EncodeListDate(int year, int month, int day, double &days)
{
    // A full calendar check: 29 February 2023 fails, 29 February 2024 passes.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    days = double(DaysFromCivil(year, month, day) + kUnixEpochDays);
    return true;
}
