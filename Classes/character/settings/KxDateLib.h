#pragma once

#include <optional>

#include "platform/foundation/Clock.h"

// Dates and seconds from midnight, in the user's time zone. Class
// operations only.
class KxDateLib {
public:
    // hour x 3600 + minute x 60 + second of the date; none for no date.
    static std::optional<double> getSecondsFromMidnight(std::optional<foundation::Date> date);
    // Today (by the wall clock) at the time of day given by the integer part
    // of `seconds`: second = s mod 60, minute = (s div 60) mod 60,
    // hour = (s div 3600) mod 24; midnight when no number is given.
    static foundation::Date getDateFromMidnightSecondsOffset(std::optional<double> seconds);
};
