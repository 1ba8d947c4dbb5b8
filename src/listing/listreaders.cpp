// The layouts of the less common servers: EPLF, numeric stat / size-first / OS/2, OS/400, VMS.
#include "listdates_extra.h"
#include "listforms.h"

#include <limits>

using namespace std::string_view_literals;

namespace {

// "[...]" or "(...)" around a text longer than two characters is removed.
TListSlice Unwrap(TListSlice s, char open, char close)
{
    // Only a text with at least one character between the marks is unwrapped: "[SYSTEM]" gives
    // "SYSTEM", while "[]" is returned as it stands.
    if (s.size() > 2 && s.front() == open && s.back() == close)
        return s.substr(1, s.size() - 2);
    return s;
}

}  // namespace

bool ParseEplfLine(const char *line, qsizetype len, TFtpDirEntry &e)
{
    // An EPLF line is a '+', comma-terminated facts, a tab, then the name; a line not starting
    // with '+' is left to the other readers.
    if (len < 1 || line[0] != '+')
        return false;
    const TListSlice all = ListSlice(line, len);
    const std::size_t tab = all.find('\t');
    // A tab as the last character would leave an empty name, so such a line is refused.
    if (tab == TListSlice::npos || tab + 1 >= all.size())
        return false;
    // -2 marks a size the line did not give; an "s" fact below replaces it.
    e.Size = -2;
    e.Name = ToBytes(all.substr(tab + 1));

    TListSlice facts = all.substr(1, tab - 1);
    // Only facts followed by a comma are read, so any text between the last comma and the tab is
    // ignored. For "+/,m1000000000,\tdocs" the loop sees "/", which makes a folder, and
    // "m1000000000", whose digits are split into a calendar date as seconds since 1970.
    for (std::size_t comma; (comma = facts.find(',')) != TListSlice::npos; facts.remove_prefix(comma + 1)) {
        const TListSlice fact = facts.substr(0, comma);
        if (fact == "/"sv)
            e.IsDir = true;
        else if (fact.starts_with('s'))
            e.Size = ListNumber(fact.substr(1));
        else if (fact.starts_with('m'))
            SplitUnixTime(ListNumber(fact.substr(1)), e.Date);
        else if (fact.size() == 5 && fact.starts_with("up"sv))
            e.Attributes = ToBytes(fact.substr(2));
    }
    return true;
}

bool ParseNumericLine(const char *line, qsizetype len, TFtpDirEntry &e)
{
    qsizetype pos = 0;
    const auto next = [&](bool restOfLine = false) {
        return NextListToken(line, len, pos, restOfLine);
    };
    // Three layouts begin with a number: one whose second field is numeric too, a size followed by
    // an English month name, and an OS/2 line of size, attributes, date and time. A first field
    // with any non-digit, such as a Unix type letter, refuses the line.
    const auto first = next();
    if (!first || !IsAllDigits(*first))  // all digits, so no Unix type letter either
        return false;
    auto second = next();
    if (!second)
        return false;

    if (IsAllDigits(*second)) {  // mode, links, owner id, size, seconds since 1970, name
        e.Attributes = ToBytes(*first);
        // The folder test reads the mode's second digit, so a mode written "040755" is a folder
        // and "100644" is not.
        e.IsDir = first->size() >= 2 && (*first)[1] == '4';
        const auto owner = next();
        const auto size = next();
        const auto seconds = next();
        if (!owner || !size || !seconds)
            return false;
        e.Size = ListNumber(*size);
        SplitUnixTime(ListNumber(*seconds), e.Date);
        // A line that ends after the seconds still counts as an entry, with an empty name.
        if (const auto name = next(true))
            e.Name = ToBytes(*name);
        return true;
    }

    // The size is stored before the layout is settled; on a later false return the caller discards
    // the entry.
    e.Size = ListNumber(*first);
    // A second field of 15 or more characters ends the attempt before any month lookup.
    if (second->size() >= 15)
        return false;

    if (const int month = FindMonthName(*second)) {  // size, month, day, year, time, name
        e.Date.Month = month;
        auto day = next();
        if (!day)
            return false;
        TListSlice dayText = *day;
        // "Jan 15, 2005" writes the day with a comma, which is dropped before the digits are
        // checked.
        if (dayText.ends_with(','))
            dayText.remove_suffix(1);
        if (!IsAllDigits(dayText))
            return false;
        e.Date.Day = ListInt(dayText);
        if (e.Date.Day < 1 || e.Date.Day > 31)
            return false;
        const auto year = next();
        if (!year || !IsAllDigits(*year))
            return false;
        e.Date.Year = ExpandYear(ListInt(*year));
        e.Date.HasDate = true;

        const auto time = next();
        if (!time)
            return false;
        const std::size_t colon = time->find(':');
        if (colon == TListSlice::npos || colon == 0 || colon + 1 >= time->size())
            return false;
        const TListSlice hour = time->substr(0, colon);
        const TListSlice minute = time->substr(colon + 1);
        if (!IsAllDigits(hour) || !IsAllDigits(minute))
            return false;
        e.Date.Hour = ListInt(hour);
        e.Date.Minute = ListInt(minute);
        // 00:xx is a 24-hour time after midnight; rejecting it would lose the entry.
        if (e.Date.Hour > 24 || e.Date.Minute > 59)
            return false;
        e.Date.HasTime = true;

        const auto name = next(true);
        if (!name)
            return false;
        TListSlice n = *name;
        const bool marked = TakeTrailingDirMark(n);  // "Stuff <DIR>"
        // A trailing slash or backslash also marks a folder, but only on a name longer than one
        // character, so a lone "/" stays as the name.
        const bool slash = n.size() > 1 && (n.back() == '\\' || n.back() == '/');
        if (slash)
            n.remove_suffix(1);
        e.IsDir = marked || slash;
        e.Name = ToBytes(n);
        return true;
    }

    // OS/2: size, attributes (maybe "DIR"), date, time, name.
    e.IsDir = false;
    std::optional<TListSlice> token = second;
    // Tokens are skipped until one holding a '-', which is read as the date; any "dir" or "DIR"
    // met on the way marks a folder. For "0 DIR 05-12-99 13:45 docs" the loop stops at "05-12-99".
    // If the line runs out first, it is refused.
    while (FindCharN(*token, '-') < 0) {
        if (*token == "dir"sv || *token == "DIR"sv)
            e.IsDir = true;
        token = next();
        if (!token)
            return false;
    }
    if (!ParseListDate(*token, e.Date))
        return false;
    const auto time = next();
    if (!time)
        return false;
    const qsizetype colon = FindCharN(*time, ':');
    if (colon < 0)
        return false;
    // Hour and minute come from either side of the colon, without the range checks the month
    // layout applies.
    e.Date.Hour = ListInt(time->substr(0, std::size_t(colon)));
    e.Date.Minute = ListInt(time->substr(std::size_t(colon) + 1));
    e.Date.HasTime = true;
    const auto name = next(true);
    if (!name)
        return false;
    TListSlice n = *name;
    if (TakeTrailingDirMark(n))
        e.IsDir = true;
    e.Name = ToBytes(n);
    e.Date.HasDate = true;
    return true;
}

bool ParseOs400Line(const char *line, qsizetype len, TFtpDirEntry &e)
{
    qsizetype pos = 0;
    const auto next = [&](bool restOfLine = false) {
        return NextListToken(line, len, pos, restOfLine);
    };
    // The fields are owner, size in digits, date, time, object type and name; all six must be
    // present.
    const auto owner = next();
    if (!owner)
        return false;
    const auto size = next();
    if (!size || !IsAllDigits(*size))
        return false;
    const auto date = next();
    if (!date || !ParseListDate(*date, e.Date))
        return false;
    // The order of day and month that SlashDateOrder reads from the date text is kept with the
    // entry.
    e.Date.Order = SlashDateOrder(*date);
    const auto time = next();
    if (!time || !ParseListTime(*time, e.Date))
        return false;
    if (!next())  // the object type, such as *DIR or *FILE
        return false;
    const auto name = next(true);
    if (!name)
        return false;
    TListSlice n = *name;
    // A trailing slash marks a folder and is dropped; a name that is only "/" would become empty,
    // so it is refused.
    if (n.back() == '/') {
        if (n.size() == 1)
            return false;
        n.remove_suffix(1);
        e.IsDir = true;
    }
    // Owner, size and name are written only once every field has passed its check.
    e.Owner = ToBytes(*owner);
    e.Size = ListNumber(*size);
    e.Name = ToBytes(n);
    return true;
}

bool ParseVmsLine(const char *line, qsizetype len, TFtpDirEntry &e)
{
    qsizetype pos = 0;
    const auto next = [&](bool restOfLine = false) {
        return NextListToken(line, len, pos, restOfLine);
    };
    const auto file = next();
    if (!file)
        return false;
    // The version after ';', as in "FILE.TXT;3", is what marks a VMS line; without it the line is
    // left to other readers.
    const std::size_t semi = file->find(';');
    if (semi == TListSlice::npos)
        return false;
    e.Size = -2;
    SetVmsEntryName(VmsFileName(*file), e);  // without the device and directory

    const auto blocks = next();  // used/allocated blocks of 512 bytes
    if (!blocks)
        return false;
    // Only the used count before any '/' is the size: "12/16" gives 12 blocks, 6144 bytes; a text
    // without '/' is read whole.
    const TListSlice used = blocks->substr(0, blocks->find('/'));
    if (!IsAllDigits(used))
        return false;
    const qint64 count = ListNumber(used);
    // A block count too big to hold in bytes saturates at the largest qint64 instead of
    // overflowing.
    e.Size = count > std::numeric_limits<qint64>::max() / 512 ? std::numeric_limits<qint64>::max() : count * 512;

    const auto date = next();  // 31-JAN-2005
    if (!date)
        return false;
    e.Date.HasDate = true;
    const std::size_t dash1 = date->find('-');
    if (dash1 == TListSlice::npos)
        return false;
    e.Date.Day = ListInt(date->substr(0, dash1));
    const std::size_t dash2 = date->find('-', dash1 + 1);
    if (dash2 == TListSlice::npos)
        return false;
    const TListSlice month = date->substr(dash1 + 1, dash2 - dash1 - 1);
    // English month names are tried first, and only for texts under 15 characters; localized
    // abbreviations are tried second.
    e.Date.Month = month.size() < 15 ? FindMonthName(month) : 0;
    if (e.Date.Month == 0)
        e.Date.Month = FindLocaleMonthName(month);  // "15-JUI-2002" from a French VMS
    if (e.Date.Month == 0)
        return false;
    e.Date.Year = WrittenYear(date->substr(dash2 + 1));

    e.Date.HasTime = true;
    const auto time = next();
    if (!time)
        return false;
    const std::size_t colon = time->find(':');
    if (colon == TListSlice::npos)
        return false;
    // Hour and minute come from the digits on either side of the first colon, with no range check.
    e.Date.Hour = ListInt(time->substr(0, colon));
    e.Date.Minute = ListInt(time->substr(colon + 1));

    const auto owner = next();
    if (!owner)
        return false;
    // "[SYSTEM]" is stored as "SYSTEM", and the rest of the line, such as "(RWED,RWED,RE,)",
    // becomes the rights without their parentheses.
    e.Owner = ToBytes(Unwrap(*owner, '[', ']'));
    const auto rights = next(true);
    if (!rights)
        return false;
    e.Attributes = ToBytes(Unwrap(*rights, '(', ')'));
    return true;
}
