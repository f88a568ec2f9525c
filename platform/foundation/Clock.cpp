/*
 * Answers the current time from the system clock or from a fixed value that callers set and move,
 * with the choice and the value guarded by one mutex.
 */
#include "platform/foundation/Clock.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace foundation {
namespace {
std::mutex gClockMutex;
bool gFixed = false;
Date gNow = 0;
}  // namespace

Date Clock::now() {
    {
        std::lock_guard<std::mutex> lock(gClockMutex);
        if (gFixed) return gNow;
    }
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void Clock::setNow(Date date) {
    std::lock_guard<std::mutex> lock(gClockMutex);
    gFixed = true;
    gNow = date;
}

void Clock::advance(double seconds) {
    std::lock_guard<std::mutex> lock(gClockMutex);
    // Without a fixed time this does nothing; after setNow(100), advance(2.5) makes now() return
    // 102.5.
    if (gFixed) gNow += seconds;
}

void Clock::useSystem() {
    std::lock_guard<std::mutex> lock(gClockMutex);
    gFixed = false;
}

}  // namespace foundation
