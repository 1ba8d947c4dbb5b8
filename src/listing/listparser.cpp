#include "listdates_extra.h"
#include "listforms.h"
#include "mlsdparser.h"

using namespace std::string_view_literals;

namespace {

// Owner texts are joined from tokens with one space.
void AppendOwner(QByteArray &owner, TListSlice token)
{
    if (owner.isEmpty()) {
        owner.reserve(qsizetype(token.size()) + 24);  // room for a group without a second allocation
    } else {
        owner.append(' ');
    }
    owner.append(token.data(), qsizetype(token.size()));
}

void AppendOwnerTokens(QByteArray &owner, TListSlice tokens)
{
    if (tokens.empty())
        return;
    qsizetype pos = 0;
    while (const auto token = NextListToken(tokens.data(), qsizetype(tokens.size()), pos))
        AppendOwner(owner, *token);
}

bool IsUnixTypeLetter(char c)
{
    switch (c) {
    case '-': case 'b': case 'c': case 'd': case 'l': case 'p': case 's':
        return true;
    default:
        return false;
    }
}

TListSlice TrimTrailing(TListSlice s, TListSlice chars)
{
    while (!s.empty() && chars.find(s.back()) != TListSlice::npos)
        s.remove_suffix(1);
    return s;
}

// True when the tokens from `pos` on are a month word, a day and a year or time with a name
// after them: then a number before them is the size, and the number before that the group.
bool DateFollows(const char *line, qsizetype len, qsizetype pos)
{
    const auto month = NextListToken(line, len, pos);
    const auto day = NextListToken(line, len, pos);
    const auto yearOrTime = NextListToken(line, len, pos);
    if (!month || !day || !yearOrTime || IsListDigit(month->front()) || FindMonthName(*month) == 0)
        return false;
    if (day->size() > 2 || !IsAllDigits(*day) || ListInt(*day) < 1 || ListInt(*day) > 31)
        return false;
    const bool year = yearOrTime->size() == 4 && IsAllDigits(*yearOrTime);
    return (year || FindCharN(*yearOrTime, ':') > 0) && NextListToken(line, len, pos).has_value();
}

// A clock time "h:mm" or "hh:mm" standing after a year; false for anything else.
bool ReadTimeAfterYear(TListSlice t, TListDate &d)
{
    if (t.size() < 4 || t.size() > 5 || t[t.size() - 3] != ':')
        return false;
    TListDate time;
    if (!ParseClockTime(t, time))
        return false;
    d.Hour = time.Hour;
    d.Minute = time.Minute;
    d.HasTime = true;
    return true;
}

// "X-M-Z" or "M-D" (or with "/") of a Unix date token into month part, day part and year.
bool SplitUnixDate(TListSlice d, char sep, TListSlice &monthPart, TListSlice &dayPart, int &year)
{
    const std::size_t first = d.find(sep);
    const std::size_t second = d.find(sep, first + 1);
    if (second == TListSlice::npos) {
        monthPart = d.substr(0, first);
        dayPart = d.substr(first + 1);
        return true;
    }
    const TListSlice x = d.substr(0, first);
    const TListSlice m = d.substr(first + 1, second - first - 1);
    const TListSlice z = d.substr(second + 1);
    if (x.size() == 4) {  // year-month-day, or year-day-month when the middle is above 12
        year = ListInt(x);
        monthPart = m;
        dayPart = z;
        if (ListNumber(m) > 12)
            std::swap(monthPart, dayPart);
        return true;
    }
    if (x.size() == 2) {  // day-month-year, or month-day-year when the middle is above 12
        year = WrittenYear(z);
        monthPart = m;
        dayPart = x;
        if (ListNumber(m) > 12) {
            monthPart = x;
            dayPart = m;
        }
        return true;
    }
    return false;
}

// After a time with seconds: the year that "ls -lT" prints there, or the zone of "ls --full-time"
// ("+0100"); neither is part of the name.
void SkipAfterSeconds(const char *line, qsizetype len, qsizetype &pos, int &year)
{
    qsizetype at = pos;
    const auto t = NextListToken(line, len, at);
    if (!t || t->size() < 4 || t->size() > 5)
        return;
    if (t->size() == 4 && year == 0 && IsAllDigits(*t)) {
        year = ListInt(*t);
        pos = at;
    } else if (t->size() == 5 && (t->front() == '+' || t->front() == '-') && IsAllDigits(t->substr(1))) {
        pos = at;
    }
}

enum class TDosKind { File, Dir, DirLink, FileLink };

TDosKind DosKind(TListSlice t)
{
    if (t == "<DIR>"sv)
        return TDosKind::Dir;
    if (t == "<JUNCTION>"sv || t == "<SYMLINKD>"sv)
        return TDosKind::DirLink;
    if (t == "<SYMLINK>"sv)
        return TDosKind::FileLink;
    return TDosKind::File;
}

// An "AM" or "PM" token after a time without a mark; false for any other token.
bool ApplyDayHalf(TListSlice t, TListDate &d)
{
    if (t.size() != 2 || (t[1] != 'M' && t[1] != 'm'))
        return false;
    const char half = t[0];
    if (half == 'P' || half == 'p') {
        if (d.Hour < 12)
            d.Hour += 12;
    } else if (half == 'A' || half == 'a') {
        if (d.Hour == 12)
            d.Hour = 0;
    } else {
        return false;
    }
    return true;
}

// "Docs [C:\Users\me\Documents]", "Docs -> C:\Docs" or "Docs => C:\Docs": the link target is
// no part of the name.
TListSlice WithoutLinkTarget(TListSlice name)
{
    if (name.ends_with(']')) {
        const qsizetype open = qsizetype(name.rfind(" ["sv));
        return open > 0 ? name.substr(0, std::size_t(open)) : name;
    }
    for (const TListSlice arrow : {" -> "sv, " => "sv}) {
        const std::size_t at = name.find(arrow);
        if (at != TListSlice::npos && at > 0)
            return name.substr(0, at);
    }
    return name;
}

}  // namespace

bool ParseUnixLine(const char *line, qsizetype len, TFtpDirEntry &e, QDate today)
{
    qsizetype pos = 0;
    const auto next = [&](bool restOfLine = false) {
        return NextListToken(line, len, pos, restOfLine);
    };

    const auto first = next();
    if (!first || !IsUnixTypeLetter(first->front()))
        return false;
    const bool twoPart = first->size() == 1;  // a type letter, then a bracketed rights list
    if (twoPart) {
        const auto rights = next();
        if (!rights)
            return false;
        e.Attributes.reserve(qsizetype(rights->size()) + 2);
        e.Attributes.append(first->front()).append(' ').append(rights->data(), qsizetype(rights->size()));
    } else {
        e.Attributes = ToBytes(*first);
    }
    e.IsDir = first->front() == 'd' || first->front() == 'l';
    e.IsLink = first->front() == 'l';

    if (!twoPart) {
        const auto count = next();
        if (!count)
            return false;
        const bool folderVariant = e.IsDir && count->size() <= 6 && "folder"sv.starts_with(*count);
        if (!folderVariant) {
            // Some servers leave the link count out: a word there is the owner.
            const bool isCount = IsListDigit(count->front()) || *count == "?"sv;
            const auto owner = isCount ? next() : count;
            if (!owner)
                return false;
            AppendOwner(e.Owner, *owner);
        }
    }

    auto a = next();
    auto b = next();
    if (!a || !b)
        return false;

    // Owner and group may hold blanks, or the size may be glued to the group: walk on until
    // the size or the month shows where the owner text ends. The tokens passed on the way
    // (`between`) stand after A in the line, and the owner text keeps them in that order.
    std::optional<TListSlice> p;
    TListSlice between;
    while (b && !IsAllDigits(*b) && !IsAllDigits(*a)) {
        if (FindMonthName(*b) != 0) {
            if (EndsWithDigit(*a))
                break;
            if (p && EndsWithDigit(*p)) {
                AppendOwner(e.Owner, *a);
                AppendOwnerTokens(e.Owner, between);
                between = {};
                a = p;
                break;
            }
        }
        if (p)
            between = between.empty() ? *p : ListSlice(between.data(), p->data() + p->size() - between.data());
        p = b;
        b = next();
    }
    if (!b)
        return false;

    TListSlice sizeText;
    TListSlice dateToken;
    bool grouped = false;
    if (IsAllDigits(*b)) {
        AppendOwner(e.Owner, *a);
        AppendOwnerTokens(e.Owner, between);
        if (p)
            AppendOwner(e.Owner, *p);
        sizeText = *b;
        auto d = next();
        if (!d)
            return false;
        if (IsListDigit(d->front()) && IsAllDigits(*d) && DateFollows(line, len, pos)) {
            AppendOwner(e.Owner, sizeText);  // z/VM: "owner 18128 41 Apr 1 2014", 41 the size
            sizeText = *d;
            d = next();
        }
        dateToken = *d;
    } else if (IsAllDigits(*a)) {
        sizeText = *a;
        dateToken = *b;
    } else {  // "1,234,567", or the size glued to the group
        AppendOwnerTokens(e.Owner, between);
        grouped = IsGroupedNumber(*a);
        std::size_t start = a->size();
        while (start > 0 && (IsListDigit((*a)[start - 1]) || (grouped && (*a)[start - 1] == ',')))
            --start;
        sizeText = a->substr(start);
        dateToken = *b;
    }
    e.Size = grouped ? ListNumber(sizeText) : ListSize(sizeText);

    int year = 0;
    TListSlice monthPart;
    TListSlice dayPart;
    bool dayComma = false;  // "Oct 08, 2002 09:47": a time may follow the year
    if (FindCharN(dateToken, '-') >= 0) {
        if (!SplitUnixDate(dateToken, '-', monthPart, dayPart, year))
            return false;
    } else if (FindCharN(dateToken, '/') >= 0) {
        if (!SplitUnixDate(dateToken, '/', monthPart, dayPart, year))
            return false;
    } else {
        // "2019. okt. 3." puts the year first; read as month and day it would give a day of 2019.
        if (dateToken.size() == 5 && dateToken.back() == '.' && IsAllDigits(dateToken.substr(0, 4)))
            return false;
        monthPart = dateToken;
        const auto d = next();
        if (!d)
            return false;
        dayComma = d->back() == ',';
        dayPart = TrimTrailing(*d, ".,"sv);
        const qsizetype comma = FindCharN(dayPart, ',');
        if (comma > 0 && dayPart.size() == std::size_t(comma) + 5 && IsAllDigits(dayPart.substr(std::size_t(comma) + 1))) {
            year = ListInt(dayPart.substr(std::size_t(comma) + 1));  // "Oct 8,2002"
            dayPart = dayPart.substr(0, std::size_t(comma));
            dayComma = true;
        }
        if (dayPart.empty())
            return false;
    }
    if (ListNumber(dayPart) == 0)  // day before month, as in "31 janv."
        std::swap(monthPart, dayPart);

    const auto timeToken = next();
    if (!timeToken)
        return false;

    monthPart = TrimTrailing(monthPart, ".,"sv);
    if (monthPart.empty())
        return false;
    e.Date.Month = FindMonthName(monthPart);
    if (e.Date.Month == 0)
        return false;
    e.Date.Day = ListInt(dayPart);
    if (e.Date.Day < 1 || TrimTrailing(dayPart, ".,"sv).size() > 2)
        return false;  // no day: a number in the group was taken for the size; the later forms look further

    // ls puts one blank between the time, or the year padded to the time's width, and the name:
    // the blanks after it belong to the name. Other layouts pad as they like.
    bool oneBlankGap = false;
    qsizetype sep = FindCharN(*timeToken, ':');
    if (sep < 0)
        sep = FindCharN(*timeToken, '.');
    if (sep < 0)
        sep = FindCharN(*timeToken, '-');
    if (sep >= 0) {
        e.Date.Hour = ListInt(timeToken->substr(0, std::size_t(sep)));
        e.Date.Minute = ListInt(timeToken->substr(std::size_t(sep) + 1));
        e.Date.HasTime = true;
        if (timeToken->size() > 5 && (*timeToken)[std::size_t(sep)] == ':' &&
            FindCharN(timeToken->substr(std::size_t(sep) + 1), ':') >= 0)
            SkipAfterSeconds(line, len, pos, year);
        oneBlankGap = !twoPart && timeToken->size() == 5 && (*timeToken)[2] == ':';
        if (year == 0)
            year = InferListYear(e.Date.Month, e.Date.Day, today.isValid() ? today : ListToday());
    } else {
        if (year > 0)
            return false;
        year = ListInt(*timeToken);  // older entries show the year instead of the time
        if (timeToken->size() == 2 && year > 0)
            year = ExpandYear(year);  // NetWare prints two digits
        qsizetype at = pos;
        const auto time = timeToken->size() == 2 || dayComma ? NextListToken(line, len, at) : std::nullopt;
        if (time && ReadTimeAfterYear(*time, e.Date)) {
            pos = at;  // "Feb  3 93 12:00  name", "Oct 08, 2002 09:47 name"
        } else {
            const char *t = timeToken->data();
            oneBlankGap = !twoPart && timeToken->size() == 4 && t - line >= 2 && t[-1] == ' ' && t[-2] == ' ';
        }
    }
    if (year == 0)
        return false;
    e.Date.Year = year;

    TListSlice name;
    if (oneBlankGap && pos + 1 < len && line[pos] == ' ') {
        name = ListSlice(line + pos + 1, len - pos - 1);
        if (name.find_first_not_of(" \t"sv) == TListSlice::npos)
            return false;
    } else if (const auto rest = next(true)) {
        name = *rest;
    } else {
        return false;
    }
    e.Name = ToBytes(UnixEntryName(name, e.IsLink));
    e.Date.HasDate = true;
    return true;
}

bool ParseDosLine(const char *line, qsizetype len, TFtpDirEntry &e)
{
    qsizetype pos = 0;
    const auto date = NextListToken(line, len, pos);
    if (!date || IsUnixTypeLetter(date->front()) || IsAllDigits(*date) || !ParseListDate(*date, e.Date))
        return false;
    auto time = NextListToken(line, len, pos);
    if (!time)
        return false;
    TDayHalf half = TDayHalf::None;
    if (!ParseListTime(*time, e.Date)) {  // "下午 02:30", as Chinese and Korean Windows print it
        half = CjkDayHalf(*time);
        time = NextListToken(line, len, pos);
        if (half == TDayHalf::None || !time || !ParseClockTime(*time, e.Date) || e.Date.Hour == 0 || e.Date.Hour > 12)
            return false;
        ApplyDayHalf(half == TDayHalf::Afternoon ? "PM"sv : "AM"sv, e.Date);
    }
    auto size = NextListToken(line, len, pos);
    if (size && half == TDayHalf::None && ApplyDayHalf(*size, e.Date))  // "02:30 PM", as Windows' dir prints it
        size = NextListToken(line, len, pos);
    if (!size)
        return false;
    const TDosKind kind = DosKind(*size);
    e.IsDir = kind == TDosKind::Dir || kind == TDosKind::DirLink;
    e.IsLink = kind == TDosKind::DirLink || kind == TDosKind::FileLink;
    e.Size = kind == TDosKind::File ? ListNumber(*size) : -1;
    const auto name = NextListToken(line, len, pos, true);
    if (!name)
        return false;
    e.Name = ToBytes(e.IsLink ? WithoutLinkTarget(*name) : *name);
    return !e.Name.isEmpty();
}

// The main layouts; the other forms are read after them.
static bool ParseMainForms(const char *line, qsizetype len, TFtpDirEntry &entry, QDate today)
{
    // Each reader starts from a cleared entry, so one that gives up leaves nothing behind.
    TFtpDirEntry e;
    if (ParseUnixLine(line, len, e, today)) {
        entry = std::move(e);
        return true;
    }
    // The other forms come last, so that a line one of the main layouts reads costs nothing more.
    using TReader = bool (*)(const char *, qsizetype, TFtpDirEntry &);
    static constexpr TReader kReaders[] = {ParseDosLine, ParseEplfLine, ParseNumericLine,
                                           ParseOs400Line, ParseVmsLine};
    for (const TReader reader : kReaders) {
        e = TFtpDirEntry();
        if (reader(line, len, e)) {
            entry = std::move(e);
            return true;
        }
    }
    return false;
}

bool ParseDirLine(const char *line, qsizetype len, TFtpDirInfo &info, QDate today)
{
    TDayOrder order;
    return ParseDirLine(line, len, info, today, order);
}

bool ParseDirLine(const char *line, qsizetype len, TFtpDirInfo &info, QDate today, TDayOrder &order)
{
    info = TFtpDirInfo();
    order = TDayOrder::None;
    TFtpDirEntry e;
    if (!ParseMainForms(line, len, e, today)) {
        // Facts in a LIST reply read as in an MLSD reply: the same entry, the time in UTC.
        const QByteArrayView view(line, len);
        if (IsFactsLine(view))
            return ParseMlsdLine(view, info);
        if (!ParseOtherForms(line, len, e, today))
            return false;
    }
    order = e.Date.Order;

    info.Name = std::move(e.Name);
    info.IsDir = e.IsDir;
    info.IsLink = e.IsLink;
    info.Attributes = std::move(e.Attributes);
    info.Owner = std::move(e.Owner);
    info.Size = e.Size;

    // A date or time that does not exist is dropped; the entry stays.
    const TListDate &d = e.Date;
    double days = 0;
    const bool hasDate = d.HasDate && EncodeListDate(d.Year, d.Month, d.Day, days);
    if (hasDate)
        info.ModTime = days;
    if (d.HasTime && d.Hour >= 0 && d.Hour <= 23 && d.Minute >= 0 && d.Minute <= 59) {
        const double timeOfDay = (d.Hour * 60 + d.Minute) / 1440.0;
        info.ModTime = hasDate ? days + timeOfDay : timeOfDay;
    } else if (hasDate && d.HasTime && d.Hour == 24 && d.Minute == 0) {
        info.ModTime = days + 1;  // 24:00 is midnight at the end of the day
    }

    // The pane shows a parent entry of its own; "." and ".." are never entries, of any type.
    const QByteArray &n = info.Name;
    return !n.isEmpty() && !(n[0] == '.' && (n.size() == 1 || (n.size() == 2 && n[1] == '.')));
}

bool ParseDirLine(const QByteArray &line, TFtpDirInfo &info, QDate today)
{
    return ParseDirLine(line.constData(), line.size(), info, today);
}
