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

// The proleptic Gregorian date of a count of days since 1970-01-01, over the whole range of
// the count: the inverse of DaysFromCivil.
struct TCivilDate {
    qint64 Year;
    int Month;
    int Day;
};
constexpr TCivilDate CivilFromDays(qint64 days)
{
    const qint64 z = days + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2), month, int(doy - (153 * mp + 2) / 5 + 1)};
}

// a / b rounded towards minus infinity, as a day or minute count of a negative time needs.
constexpr qint64 FloorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// A day count in whole seconds, rounded.
qint64 SecondsOfDays(double days);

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
