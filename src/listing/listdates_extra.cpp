/*
 * Reads the date pieces that the main readers lack: month words of a locale table, CJK unit marks
 * and morning/afternoon words matched byte for byte in several encodings, three-part dates in
 * several orders, and clock times with optional seconds. FindAnyMonthName strips trailing
 * punctuation and asks FindMonthName before the locale table, and ParseLooseDate uses it for its
 * one non-numeric part. ParseLooseDate writes a date only through SetDate, so a part out of range
 * leaves `date` untouched.
 */
#include "listdates_extra.h"

namespace {

using namespace std::string_view_literals;

// Keys are lower case as far as A-Z go; the others are stored the way ls prints them. UTF-8
// unless an escape says otherwise (ISO-8859-2 for Hungarian and Polish, code page 1251).
constexpr TMonthName kLocaleMonths[] = {
    // German, Austrian
    {"mär"sv, 3}, {"märz"sv, 3}, {"jän"sv, 1}, {"j\xE4n"sv, 1},
    // French; VMS writes June "JUI" beside July "JUL"
    {"févr"sv, 2}, {"fév"sv, 2}, {"avril"sv, 4}, {"juil"sv, 7}, {"août"sv, 8}, {"déc"sv, 12},
    {"jui"sv, 6}, {"aou"sv, 8},
    // Portuguese, Norwegian, Catalan, Romanian, Slovenian, Indonesian, Estonian
    {"out"sv, 10}, {"des"sv, 12}, {"març"sv, 3}, {"maig"sv, 5}, {"juny"sv, 6}, {"ag"sv, 8},
    {"ian"sv, 1}, {"iun"sv, 6}, {"iul"sv, 7}, {"avg"sv, 8}, {"agu"sv, 8}, {"jaan"sv, 1},
    {"veebr"sv, 2}, {"märts"sv, 3}, {"juuni"sv, 6}, {"juuli"sv, 7}, {"dets"sv, 12},
    // Hungarian (UTF-8, then ISO-8859-2)
    {"febr"sv, 2}, {"márc"sv, 3}, {"ápr"sv, 4}, {"máj"sv, 5}, {"jún"sv, 6}, {"júl"sv, 7},
    {"szept"sv, 9}, {"m\xE1rc"sv, 3}, {"\xE1pr"sv, 4}, {"m\xE1j"sv, 5}, {"j\xFAn"sv, 6},
    {"j\xFAl"sv, 7},
    // Polish, Czech
    {"paź"sv, 10}, {"pa\xBC"sv, 10}, {"led"sv, 1}, {"úno"sv, 2}, {"bře"sv, 3}, {"dub"sv, 4},
    {"kvě"sv, 5}, {"čen"sv, 6}, {"čec"sv, 7}, {"srp"sv, 8}, {"zář"sv, 9}, {"říj"sv, 10},
    {"pro"sv, 12},
    // Finnish
    {"tammi"sv, 1}, {"helmi"sv, 2}, {"maalis"sv, 3}, {"huhti"sv, 4}, {"touko"sv, 5},
    {"kesä"sv, 6}, {"heinä"sv, 7}, {"elo"sv, 8}, {"syys"sv, 9}, {"loka"sv, 10},
    {"marras"sv, 11}, {"joulu"sv, 12},
    // Turkish
    {"oca"sv, 1}, {"şub"sv, 2}, {"Şub"sv, 2}, {"nis"sv, 4}, {"haz"sv, 6}, {"tem"sv, 7},
    {"ağu"sv, 8}, {"eyl"sv, 9}, {"eki"sv, 10}, {"kas"sv, 11}, {"ara"sv, 12},
    // Russian (UTF-8; "мая" also in code page 1251), Ukrainian
    {"янв"sv, 1}, {"фев"sv, 2}, {"мар"sv, 3}, {"апр"sv, 4}, {"мая"sv, 5}, {"май"sv, 5},
    {"\xEC\xE0\xFF"sv, 5}, {"июн"sv, 6}, {"июл"sv, 7}, {"авг"sv, 8}, {"сен"sv, 9},
    {"окт"sv, 10}, {"ноя"sv, 11}, {"дек"sv, 12},
    {"січ"sv, 1}, {"лют"sv, 2}, {"бер"sv, 3}, {"кві"sv, 4}, {"тра"sv, 5}, {"чер"sv, 6},
    {"лип"sv, 7}, {"сер"sv, 8}, {"вер"sv, 9}, {"жов"sv, 10}, {"лис"sv, 11}, {"гру"sv, 12},
};

// No key in kLocaleMonths is longer than this many bytes, so a longer token cannot match and the
// table scan is skipped.
constexpr std::size_t kMaxLocaleKey = 12;

// Compared whole, with no case folding: the mark must be exactly these bytes, with nothing before
// or after.
struct TCjkMark {
    TListSlice Bytes;
    TCjkUnit Unit;
};

// Each unit is listed once for every encoding, since a listing's bytes arrive without any
// decoding.
constexpr TCjkMark kCjkMarks[] = {
    // UTF-8
    {"年"sv, TCjkUnit::Year}, {"月"sv, TCjkUnit::Month}, {"日"sv, TCjkUnit::Day},
    {"년"sv, TCjkUnit::Year}, {"월"sv, TCjkUnit::Month}, {"일"sv, TCjkUnit::Day},
    // GBK
    {"\xC4\xEA"sv, TCjkUnit::Year}, {"\xD4\xC2"sv, TCjkUnit::Month}, {"\xC8\xD5"sv, TCjkUnit::Day},
    // Big5
    {"\xA6\x7E"sv, TCjkUnit::Year}, {"\xA4\xEB"sv, TCjkUnit::Month}, {"\xA4\xE9"sv, TCjkUnit::Day},
    // EUC-JP
    {"\xC7\xAF"sv, TCjkUnit::Year}, {"\xB7\xEE"sv, TCjkUnit::Month}, {"\xC6\xFC"sv, TCjkUnit::Day},
    // Shift_JIS
    {"\x94\x4E"sv, TCjkUnit::Year}, {"\x8C\x8E"sv, TCjkUnit::Month}, {"\x93\xFA"sv, TCjkUnit::Day},
    // EUC-KR
    {"\xB3\xE2"sv, TCjkUnit::Year}, {"\xBF\xF9"sv, TCjkUnit::Month}, {"\xC0\xCF"sv, TCjkUnit::Day},
};

// Compared whole, like TCjkMark; a word with other bytes attached is no match.
struct TDayHalfWord {
    TListSlice Bytes;
    TDayHalf Half;
};

constexpr TDayHalfWord kDayHalfWords[] = {
    {"上午"sv, TDayHalf::Morning}, {"下午"sv, TDayHalf::Afternoon},
    {"오전"sv, TDayHalf::Morning}, {"오후"sv, TDayHalf::Afternoon},
    {"\xC9\xCF\xCE\xE7"sv, TDayHalf::Morning}, {"\xCF\xC2\xCE\xE7"sv, TDayHalf::Afternoon},  // GBK
    {"\xA4\x57\xA4\xC8"sv, TDayHalf::Morning}, {"\xA4\x55\xA4\xC8"sv, TDayHalf::Afternoon},  // Big5
    {"\xBF\xC0\xC0\xFC"sv, TDayHalf::Morning}, {"\xBF\xC0\xC8\xC4"sv, TDayHalf::Afternoon},  // EUC-KR
};

// -1 for empty text, a non-digit or more than four digits ("12345"), so a valid value is at most
// 9999; SetDate rejects -1 through its range check.
int DigitsValue(TListSlice s)
{
    return s.empty() || s.size() > 4 || !IsAllDigits(s) ? -1 : ListInt(s);
}

bool SetDate(TListDate &date, int year, int month, int day)
{
    // Only each field's own range is checked: "31.02.2004" passes here and is dropped later by
    // EncodeListDate, in ParseDirLine.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    date.Year = year;
    date.Month = month;
    date.Day = day;
    date.HasDate = true;
    return true;
}

// A year of two or four digits; 0 for anything else.
int YearPart(TListSlice s)
{
    // "04" gives ExpandYear(4), that is 2004; "2004" gives 2004; "004" gives 0, which SetDate
    // rejects.
    const int v = DigitsValue(s);
    if (v < 0 || (s.size() != 2 && s.size() != 4))
        return 0;
    return s.size() == 2 ? ExpandYear(v) : v;
}

}  // namespace

int FindLocaleMonthName(TListSlice token)
{
    // An empty token returns 0 before the scan.
    if (token.empty() || token.size() > kMaxLocaleKey)
        return 0;
    for (const TMonthName &m : kLocaleMonths) {
        if (EqualsLowered(token, m.Key))
            return m.Month;
    }
    return 0;
}

int FindAnyMonthName(TListSlice token)
{
    // Any run of them goes: "janv.," becomes "janv".
    while (!token.empty() && (token.back() == '.' || token.back() == ','))
        token.remove_suffix(1);
    if (token.empty() || IsListDigit(token.front()))
        return 0;  // the main table's month numbers are no month words
    // The main table wins, so a word found in both tables takes its month from the main one.
    if (const int month = FindMonthName(token))
        return month;
    return FindLocaleMonthName(token);
}

TCjkUnit CjkDateUnit(TListSlice mark)
{
    for (const TCjkMark &m : kCjkMarks) {
        if (mark == m.Bytes)
            return m.Unit;
    }
    return TCjkUnit::None;
}

TDayHalf CjkDayHalf(TListSlice word)
{
    for (const TDayHalfWord &w : kDayHalfWords) {
        if (word == w.Bytes)
            return w.Half;
    }
    return TDayHalf::None;
}

// The first separator found sets the kind; the second must be the same character, and no part may
// hold any separator, so "2004-03/15" is refused. Trace "15-mar-04": sep1 = 2, sep2 = 6, parts
// "15", "mar", "04".
bool ParseLooseDate(TListSlice s, TListDate &date)
{
    std::size_t sep1 = 0;
    while (sep1 < s.size() && !IsDateSeparator(s[sep1]))
        ++sep1;
    // sep1 == 0 is a leading separator; sep1 at the end means there is none.
    if (sep1 == 0 || sep1 >= s.size())
        return false;
    const char sep = s[sep1];
    const std::size_t sep2 = s.find(sep, sep1 + 1);
    // sep2 right after sep1 leaves the middle empty; sep2 at the end leaves the last part empty.
    if (sep2 == TListSlice::npos || sep2 == sep1 + 1 || sep2 + 1 >= s.size())
        return false;
    const TListSlice parts[3] = {s.substr(0, sep1), s.substr(sep1 + 1, sep2 - sep1 - 1), s.substr(sep2 + 1)};
    for (const TListSlice &p : parts) {
        if (p.find_first_of("-./"sv) != TListSlice::npos)
            return false;
    }

    // At most one part may be a word; a second word, or a part such as "3a" that FindAnyMonthName
    // refuses for its leading digit, fails the whole date.
    int named = -1;
    int month = 0;
    for (int i = 0; i < 3; ++i) {
        if (IsAllDigits(parts[i]))
            continue;
        if (named >= 0 || (month = FindAnyMonthName(parts[i])) == 0)
            return false;
        named = i;
    }
    // "2004-Mar-15": four-digit first part, so year 2004, month 3, day 15. "15-mar-04": day 15,
    // YearPart("04") gives 2004.
    if (named == 1) {  // 15-mar-04, 2004-Mar-15
        if (parts[0].size() == 4)
            return SetDate(date, YearPart(parts[0]), month, DigitsValue(parts[2]));
        return parts[0].size() <= 2 && SetDate(date, YearPart(parts[2]), month, DigitsValue(parts[0]));
    }
    if (named == 0)  // Jul-30-2004
        return parts[1].size() <= 2 && SetDate(date, YearPart(parts[2]), month, DigitsValue(parts[1]));
    // A month word in last place is not a layout read here.
    if (named == 2)
        return false;

    const int a = DigitsValue(parts[0]);
    const int b = DigitsValue(parts[1]);
    const int c = DigitsValue(parts[2]);
    // The middle part is always a month or a day, so more than two digits fails.
    if (a < 0 || b < 0 || c < 0 || parts[1].size() > 2)
        return false;
    // "99/04/15": a = 99 > 31 with two digits, so year first; YearPart gives 1999, b = 4, c = 15,
    // the 15th of April. With "2004-15-03", b = 15 > 12, so day 15 and month 3.
    if (parts[0].size() == 4 || (parts[0].size() == 2 && a > 31)) {  // year first, maybe year-day-month
        if (parts[2].size() > 2)
            return false;
        const int year = YearPart(parts[0]);
        return b > 12 ? SetDate(date, year, c, b) : SetDate(date, year, b, c);
    }
    // A three-digit first part fits none of the orders.
    if (parts[0].size() > 2)
        return false;
    const int year = YearPart(parts[2]);
    // "30.11.16" is day 30, month 11, 2016 because of "."; "13/05/2016" is day first because 13
    // cannot be a month; "11/30/2016" falls through to month 11, day 30.
    if (sep == '.' || a > 12)
        return SetDate(date, year, b, a);
    return SetDate(date, year, a, b);
}

bool ParseClockTime(TListSlice s, TListDate &date)
{
    // The hour is one or two digits before the colon and two minute digits must follow: "9:05" has
    // colon 1 and size 4, enough.
    const std::size_t colon = s.find(':');
    if (colon == TListSlice::npos || colon == 0 || colon > 2 || s.size() < colon + 3)
        return false;
    const TListSlice hour = s.substr(0, colon);
    const TListSlice minute = s.substr(colon + 1, 2);
    if (!IsAllDigits(hour) || !IsAllDigits(minute))
        return false;
    TListSlice rest = s.substr(colon + 3);
    // Only ":ss" may follow, then optionally "." and digits; "9:05PM" fails here, as its rest is
    // too short. Seconds are checked as digits but neither bounded nor stored.
    if (!rest.empty()) {  // seconds, maybe with hundredths
        if (rest.size() < 3 || rest[0] != ':' || !IsAllDigits(rest.substr(1, 2)))
            return false;
        rest.remove_prefix(3);
        if (!rest.empty() && (rest[0] != '.' || rest.size() < 2 || !IsAllDigits(rest.substr(1))))
            return false;
    }
    const int h = ListInt(hour);
    const int m = ListInt(minute);
    // 24:00 is refused here.
    if (h > 23 || m > 59)
        return false;
    date.Hour = h;
    date.Minute = m;
    date.HasTime = true;
    return true;
}
