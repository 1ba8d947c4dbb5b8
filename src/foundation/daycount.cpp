#include "daycount.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {
const QDate kDayZero(1899, 12, 30);
static_assert(DaysFromCivil(1899, 12, 30) == -kUnixEpochDays);
}  // namespace

double DateTimeToDays(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    return double(kDayZero.daysTo(local.date())) + double(local.time().msecsSinceStartOfDay()) / 86400000.0;
}

QDateTime DaysToDateTime(double days)
{
    const double whole = std::floor(days);
    const QDateTime midnight(kDayZero.addDays(qint64(whole)), QTime(0, 0));
    return midnight.addMSecs(qint64((days - whole) * 86400000.0 + 0.5));
}

QDate DateOfDays(double days)
{
    return kDayZero.addDays(qint64(std::floor(days)));
}

int MinuteOfDays(double days)
{
    // The minute the moment falls in (12:00:59 is 12:00), from whole seconds so that an exact
    // minute stored a hair low stays itself; a second that rounds into the next day stays here.
    const qint64 second = SecondsOfDays(days) - qint64(std::floor(days)) * 86400;
    return int(std::clamp<qint64>(second / 60, 0, 1439));
}

qint64 SecondsOfDays(double days)
{
    return std::llround(days * 86400.0);
}

double DaysFromUnixTime(qint64 seconds)
{
    return double(seconds) / 86400.0 + double(kUnixEpochDays);
}

double LocalDaysFromUtc(qint64 seconds)
{
    const std::time_t moment = std::time_t(seconds);
    std::tm local{};
    if (!localtime_r(&moment, &local))
        return DaysFromUnixTime(seconds);
    const qint64 day = DaysFromCivil(local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday) + kUnixEpochDays;
    return double(day) + double(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}
