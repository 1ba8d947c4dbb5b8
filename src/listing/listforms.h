#pragma once
// The forms read after the main layouts have all rejected a line, so that none of them slows
// down or changes a line those layouts read. Each reader fills `entry` as it reads; a caller
// discards it on false.
#include "listparser.h"

// Tries the readers below in order on a cleared entry each; the first that accepts fills `entry`.
bool ParseOtherForms(const char *line, qsizetype len, TFtpDirEntry &entry, QDate today = {});

// Unix long listings with what the main reader does not know: month words of more locales,
// CJK dates, three-part dates without a time, sizes with a unit, no link count or owner.
bool ParseUnixVariantLine(const char *line, qsizetype len, TFtpDirEntry &entry, QDate today = {});

// Unix long listings without a date: rights, link count, owner, maybe a group, size, name.
bool ParseUnixNoDateLine(const char *line, qsizetype len, TFtpDirEntry &entry);

// VMS with fields left out or in another order, times without seconds or with hundredths,
// bare owners and sizes in KB.
bool ParseVmsVariantLine(const char *line, qsizetype len, TFtpDirEntry &entry);

// OS/400 members ("owner *MEM FILE/MEMBER") and objects dated day-first or year-first.
bool ParseOs400VariantLine(const char *line, qsizetype len, TFtpDirEntry &entry);

// MVS data set lines (volume, unit, referred date, ..., organisation, name), partitioned data
// set members with their statistics, and migrated data sets.
bool ParseMvsLine(const char *line, qsizetype len, TFtpDirEntry &entry);

// Size, a three-part date, a time and the name with an optional "<DIR>" after it (VxWorks).
bool ParseSizeFirstVariantLine(const char *line, qsizetype len, TFtpDirEntry &entry);

// Shared with the main readers.

// The file name of a VMS path without its device and directory ("DKA0:[A.B]X;1" is "X;1").
TListSlice VmsFileName(TListSlice path);

// Sets Name and IsDir from a VMS file name: "DOCS.DIR;1" is the folder "DOCS;1".
void SetVmsEntryName(TListSlice file, TFtpDirEntry &entry);

// Removes a "<DIR>" that follows the name after blanks, and the blanks; true if there was one.
bool TakeTrailingDirMark(TListSlice &name);

// Digits grouped by commas in threes: "1,234,567".
bool IsGroupedNumber(TListSlice token);

// A Unix name without the link target and the ls -F mark (executable, folder, pipe).
inline TListSlice UnixEntryName(TListSlice name, bool isLink)
{
    if (isLink) {
        const qsizetype arrow = FindStrN(name, std::string_view(" ->"));
        if (arrow >= 0)
            name = name.substr(0, std::size_t(arrow));
    }
    if (!name.empty() && (name.back() == '*' || name.back() == '/' || name.back() == '|'))
        name.remove_suffix(1);
    return name;
}
