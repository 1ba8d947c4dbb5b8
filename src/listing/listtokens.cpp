/*
 * Splits a listing line into blank-separated slices and reads their digits as numbers, sizes or
 * ints without overflowing. The slices point into the caller's line, so that line must outlive
 * every slice taken from it.
 */
#include "listtokens.h"

#include <limits>

namespace {
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}
}  // namespace

std::optional<TListSlice> NextListToken(const char *line, qsizetype len, qsizetype &pos,
                                        bool restOfLine)
{
    // When only blanks remain, pos ends at len and nullopt is returned, so a caller's token loop
    // stops there.
    while (pos < len && IsBlank(line[pos]))
        ++pos;
    if (pos >= len)
        return std::nullopt;
    const qsizetype start = pos;
    if (restOfLine) {
        pos = len;
    } else {
        while (pos < len && !IsBlank(line[pos]))
            ++pos;
    }
    return ListSlice(line + start, pos - start);
}

bool IsAllDigits(TListSlice s)
{
    for (const char c : s) {
        if (!IsListDigit(c))
            return false;
    }
    return true;
}

// "1,234" gives 1234, and "12a3" gives 12 because reading stops at the first other byte. The check
// keeps value * 10 + digit at or below kMax.
qint64 ListNumber(TListSlice s)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (const char c : s) {
        if (c == '.' || c == ',')
            continue;
        if (!IsListDigit(c))
            break;
        const int digit = c - '0';
        if (value > (kMax - digit) / 10)
            return kMax;
        value = value * 10 + digit;
    }
    return value;
}

qint64 ListSize(TListSlice s)
{
    // An empty slice gives 0, not -1, because the loop never runs.
    qint64 value = 0;
    for (const char c : s) {
        if (!IsListDigit(c))
            return -1;
        const int digit = c - '0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return -1;
        value = value * 10 + digit;
    }
    return value;
}

int ListInt(TListSlice s)
{
    const qint64 v = ListNumber(s);
    // ListNumber never returns a negative value, so only the upper bound needs clamping.
    return v > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : int(v);
}

bool EqualsLowered(TListSlice s, TListSlice lower)
{
    // `lower` must already be in lower case; only `s` is lowered.
    if (s.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != lower[i])
            return false;
    }
    return true;
}

qsizetype FindCharN(TListSlice s, char c)
{
    const auto at = s.find(c);
    return at == TListSlice::npos ? -1 : qsizetype(at);
}

qsizetype FindStrN(TListSlice s, TListSlice text)
{
    const auto at = s.find(text);
    return at == TListSlice::npos ? -1 : qsizetype(at);
}
