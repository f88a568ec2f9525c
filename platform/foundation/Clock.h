#pragma once

namespace foundation {

// A date: seconds since 1970-01-01 00:00:00 UTC.
using Date = double;

// The wall clock. Tests fix it with setNow(); while the run loop is on its
// manual clock, every advance of the loop moves a fixed wall clock too.
class Clock {
public:
    static Date now();
    static void setNow(Date date);
    static void advance(double seconds);  // only while fixed
    static void useSystem();
    static bool isFixed();
};

}  // namespace foundation
