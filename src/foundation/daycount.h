#pragma once
// Dates as a day count since 1899-12-30 00:00, the fraction being the time of day: the form in
// which listings, the queue file and the site file carry dates. Local time throughout.
#include <QtCore/QDateTime>

constexpr qint64 kUnixEpochDays = 25569;  // 1899-12-30 to 1970-01-01

// Days since 1970-01-01 of a proleptic Gregorian date.
constexpr qint64 DaysFromCivil(qint64 y, int m, int d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

double DateTimeToDays(const QDateTime &time);
QDateTime DaysToDateTime(double days);  // to the millisecond

// The calendar date of a day count and its time of day in whole minutes (0..1439), as a
// listing shows them.
QDate DateOfDays(double days);
int MinuteOfDays(double days);

// Seconds since 1970 as a day count, no time zone applied.
double DaysFromUnixTime(qint64 seconds);
// A moment in UTC seconds since 1970 as a local day count. Uses the C library alone: Qt's
// local time conversions take a process-wide lock and read the zone file each time, which
// workers converting a date per file would otherwise queue on.
double LocalDaysFromUtc(qint64 seconds);
