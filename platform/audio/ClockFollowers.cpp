#include "platform/audio/ClockFollowers.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace audio::clockfollowers {

namespace {

// The followers, asked under `mutex` (a follower's own lock is taken inside
// it, never the other way round). A change is counted under `wakeMutex`
// alone, so that a follower may report one while it holds its own lock.
struct Registry {
    std::mutex mutex;
    std::vector<const ClockFollower*> followers;
    std::mutex wakeMutex;
    std::condition_variable wake;
    unsigned long changes = 0;
};

Registry& registry() {
    static Registry r;
    return r;
}

// Real seconds a waiting driver waits for a change before it looks again
// (a follower that polls its clock reports nothing when it moves on).
constexpr double kLookAgainSeconds = 0.0005;

}  // namespace

void add(const ClockFollower* follower) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.followers.push_back(follower);
}

void remove(const ClockFollower* follower) {
    auto& r = registry();
    {
        std::lock_guard lock(r.mutex);
        r.followers.erase(std::remove(r.followers.begin(), r.followers.end(), follower), r.followers.end());
    }
    changed();
}

void changed() {
    auto& r = registry();
    {
        std::lock_guard lock(r.wakeMutex);
        ++r.changes;
    }
    r.wake.notify_all();
}

bool caughtUpWith(double clockTime) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return std::all_of(r.followers.begin(), r.followers.end(),
                       [clockTime](const ClockFollower* f) { return f->caughtUpWith(clockTime); });
}

bool waitUntilCaughtUp(double clockTime, double timeoutSeconds) {
    auto& r = registry();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                 std::chrono::duration<double>(timeoutSeconds));
    for (;;) {
        unsigned long seen;
        {
            std::lock_guard lock(r.wakeMutex);
            seen = r.changes;
        }
        if (caughtUpWith(clockTime)) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        std::unique_lock lock(r.wakeMutex);
        r.wake.wait_until(lock,
                          std::min(deadline, now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                       std::chrono::duration<double>(kLookAgainSeconds))),
                          [&] { return r.changes != seen; });
    }
}

}  // namespace audio::clockfollowers
