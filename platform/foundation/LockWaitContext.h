#pragma once

// What the lock waits (LockWait) of one app context share: whether the run
// is ending, which clock they count on, where they say what they wait for,
// and which of them hold the run's app time. Its run-ending flag and clock
// choice are read on any thread; the rest belongs to the main thread.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace foundation {

class LockWait;

class LockWaitContext {
public:
    using Say = std::function<void(const std::string& line)>;

    // The lock waits' part of the current app context.
    static LockWaitContext& current();

    // The run is ending (a signal came, its seconds are over, it is being
    // torn down): every wait gives up at its next try, and one begun from
    // now on tries once. Any thread.
    void endRun() { ending_ = true; }
    bool runEnding() const { return ending_; }

    // With true, waits count real seconds (app time that runs as fast as it
    // can stands still meanwhile). Without (the default) a wait that start()
    // makes counts on the main loop's clock, and on a manual clock passes its
    // time as the clock is moved.
    void countRealTime(bool real) { realTime_ = real; }
    bool countsRealTime() const { return realTime_; }

    // Where a wait's line goes: Log::write while none is set. Set on the
    // main thread before the waits begin.
    void setSay(Say say) { say_ = std::move(say); }
    void say(const std::string& line) const;

    // Whether a wait that holds app time (LockWait::Options::holdsAppTime)
    // is going: the run's app time stands still meanwhile. Main thread.
    bool holdAppTime() const { return !holding_->empty(); }
    // The run is ending (main thread): each wait that holds app time answers
    // now (LockWait::endWithTheRun), and so does each one its answer begins.
    void endHeldWaits();

private:
    friend class LockWait;
    std::atomic<bool> ending_{false};
    std::atomic<bool> realTime_{false};
    Say say_;
    // The waits that hold app time, oldest first; shared with them, so that
    // one that outlives this context finds them gone.
    std::shared_ptr<std::vector<LockWait*>> holding_ = std::make_shared<std::vector<LockWait*>>();
};

}  // namespace foundation
