/*
 * Converts between a date and its time of day, both ways in local time.
 */
#include "Classes/character/settings/KxDateLib.h"

#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>

namespace {

std::int64_t truncatedSeconds(double value) {
    if (!std::isfinite(value))
        return 0;
    constexpr double kMax = 9.0e18;
    if (value > kMax)
        return static_cast<std::int64_t>(kMax);
    if (value < -kMax)
        return static_cast<std::int64_t>(-kMax);
    return static_cast<std::int64_t>(value);
}

}  // namespace

std::optional<double> KxDateLib::getSecondsFromMidnight(std::optional<foundation::Date> date) {
    if (!date || !std::isfinite(*date))
        return std::nullopt;
    const std::time_t t = static_cast<std::time_t>(std::floor(*date));
    std::tm local{};
    if (!localtime_r(&t, &local))
        return std::nullopt;
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
}

// For example, 3725 gives 01:02:05 today, and 90000 wraps round to 01:00:00 today.
foundation::Date KxDateLib::getDateFromMidnightSecondsOffset(std::optional<double> seconds) {
    const std::int64_t s = seconds ? truncatedSeconds(*seconds) : 0;
    const std::time_t now = static_cast<std::time_t>(std::floor(foundation::Clock::now()));
    std::tm day{};
    localtime_r(&now, &day);
    day.tm_sec = static_cast<int>(s % 60);
    day.tm_min = static_cast<int>((s / 60) % 60);
    day.tm_hour = static_cast<int>((s / 3600) % 24);
    // Lets mktime work out daylight saving for the new time, which can differ from now's on a
    // changeover day.
    day.tm_isdst = -1;
    return static_cast<foundation::Date>(std::mktime(&day));
}
