#pragma once

namespace foundation {

// A date: seconds since 1970-01-01 00:00:00 UTC.
using Date = double;

// The reference date of stored dates (2001-01-01 00:00:00 UTC) as a Date.
inline constexpr Date kReferenceDate1970 = 978307200.0;

// The wall clock. Tests fix it with setNow(); while the run loop is on its
// manual clock, every advance of the loop moves a fixed wall clock too.
class Clock {
public:
    static Date now();
    static void setNow(Date date);
    static void advance(double seconds);  // only while fixed
    static void useSystem();
};

}  // namespace foundation
