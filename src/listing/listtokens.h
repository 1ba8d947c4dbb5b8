#pragma once
#include <QtCore/QByteArray>

#include <cstdint>
#include <optional>
#include <string_view>

// A listing line is read in place: tokens are slices of it, copied out only into the fields
// that are set.
using TListSlice = std::string_view;

inline TListSlice ListSlice(const char *line, qsizetype len)
{
    return TListSlice(line, static_cast<std::size_t>(len));
}

// A field copied out of the line.
inline QByteArray ToBytes(TListSlice s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

// Skips blanks (space and tab) from `pos`. With `restOfLine` the slice runs to the end of the
// line, inner and trailing blanks included; otherwise to the next blank. `pos` moves past it.
std::optional<TListSlice> NextListToken(const char *line, qsizetype len, qsizetype &pos,
                                        bool restOfLine = false);

bool IsAllDigits(TListSlice s);  // true for an empty slice

// Leading decimal digits, "." and "," skipped wherever they stand; 0 when there are none.
// Saturates instead of overflowing.
qint64 ListNumber(TListSlice s);

// Digits as a size; -1 (unknown) when a byte is no digit or the number does not fit 63 bits.
qint64 ListSize(TListSlice s);

// ListNumber clamped to the range of the 32-bit date fields.
int ListInt(TListSlice s);

// The slice equals `lower` once its letters A-Z are lowered (no other byte changes).
bool EqualsLowered(TListSlice s, TListSlice lower);

// Position inside the slice, or -1.
qsizetype FindCharN(TListSlice s, char c);
qsizetype FindStrN(TListSlice s, TListSlice text);

inline bool IsListDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline bool EndsWithDigit(TListSlice s)
{
    return !s.empty() && IsListDigit(s.back());
}
