#pragma once
// Date pieces of the listing forms read after the main layouts: month words of more locales,
// the CJK year/month/day marks, three-part dates in any common order and 24-hour clock times.
#include "listdates.h"

// Month words that the main table lacks: other locales, and UTF-8 spellings of its accented
// words. Lowers A-Z only, like FindMonthName; 0 if unknown.
int FindLocaleMonthName(TListSlice token);

// The main table, then the locale words; trailing "." and "," are ignored ("janv.", "okt.").
int FindAnyMonthName(TListSlice token);

enum class TCjkUnit { None, Year, Month, Day };

// The unit named by the bytes after a number: 年 月 日 and 년 월 일 in UTF-8, GBK, Big5,
// EUC-JP, Shift_JIS and EUC-KR.
TCjkUnit CjkDateUnit(TListSlice mark);

// Three parts joined by one kind of "-", "." or "/", numbers or one month word:
// "2016.11.30", "2018-05-07", "15-mar-04", "Jul-30-2004", "30.11.16", "11/30/2016",
// "99/04/15". All-number dates are year-first with a four-digit first part, year-first when the
// first part cannot be a day, day-first with "." or when the first part cannot be a month, and
// month-first otherwise. Sets Year, Month, Day and HasDate.
bool ParseLooseDate(TListSlice s, TListDate &date);

enum class TDayHalf { None, Morning, Afternoon };

// The morning or afternoon word that Windows prints before the time in Chinese and Korean:
// 上午 下午 (UTF-8, GBK, Big5) and 오전 오후 (UTF-8, EUC-KR).
TDayHalf CjkDayHalf(TListSlice word);

// A 24-hour "h:mm", "hh:mm:ss" or "hh:mm:ss.cc"; sets Hour, Minute and HasTime.
bool ParseClockTime(TListSlice s, TListDate &date);
