#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace foundation {

// The main run loop: delayed calls, repeating timers, work posted from other
// threads and file descriptors, all served on one thread.
//
// Time comes from the loop's clock: the steady clock in the app, or a manual
// clock in tests that only moves through runFor(), so every timer fires at
// exactly its due time without sleeping.
class RunLoop {
public:
    using TimerId = std::uint64_t;
    using WatchId = std::uint64_t;

    static RunLoop& main();

    // --- clock ---
    // Seconds on the loop's monotonic clock.
    double now() const;
    // Manual clock starting at `start` seconds; the thread that calls it
    // becomes the loop's thread. Clears every pending call and timer.
    void useManualClock(double start = 0.0);
    void useSteadyClock();
    bool isManualClock() const { return manual_.load(); }

    // --- delayed calls by target and name ---
    // Calls `fn` on the loop's thread after `seconds`. `target` identifies the
    // owner: cancelPrevious/cancelAll remove its pending calls, and an owner
    // must call cancelAll(this) before it dies (RunLoopTarget does so).
    TimerId performAfter(const void* target, const std::string& name, double seconds,
                         std::function<void()> fn);
    void cancelPrevious(const void* target, const std::string& name);
    void cancelAll(const void* target);
    bool hasPending(const void* target, const std::string& name) const;

    // --- timers ---
    TimerId scheduleTimer(double interval, bool repeats, std::function<void()> fn,
                          const void* target = nullptr);
    void invalidate(TimerId id);
    bool isValid(TimerId id) const;

    // --- work from any thread ---
    // Thread-safe: queues `fn` to run on the loop's thread, in posting order.
    void post(std::function<void()> fn);

    // --- file descriptors ---
    // `events` are poll() flags (POLLIN, POLLOUT); the callback gets revents.
    WatchId watchFd(int fd, short events, std::function<void(short)> fn);
    void unwatchFd(WatchId id);
    // Whether the watch is still registered (useManualClock drops them all;
    // an id is never given out twice).
    bool isWatching(WatchId id) const;

    // --- running ---
    // Runs until stop(). On the manual clock, time jumps to each next timer.
    void run();
    // Thread-safe. Ends the running run(), or, when the loop is not running,
    // the next one, which then returns at once.
    void stop();
    // Serves everything due now (posted work, ready fds, due timers) until
    // nothing more is ready, without moving the manual clock.
    void runUntilIdle();
    // Runs the loop for `seconds` of loop time. On the manual clock the time
    // advances timer by timer, firing each at its due time.
    void runFor(double seconds);
    // Manual clock only: moves the time on by `seconds` without serving
    // anything, as if the loop had been busy elsewhere; what fell due is
    // served by the next runUntilIdle or runFor.
    void skipManualTime(double seconds);
    // Serves the loop, waiting in real time for posted work or fds, until
    // `done` answers true or `realTimeout` seconds pass; the manual clock
    // does not move. Answers the last value of `done`.
    bool runUntil(const std::function<bool()>& done, double realTimeout = 10.0);

    bool isLoopThread() const;

    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

private:
    struct Timer {
        TimerId id;
        const void* target;
        std::string name;
        double due;
        double interval;
        bool repeats;
        std::shared_ptr<std::function<void()>> fn;
    };
    struct Watch {
        int fd;
        short events;
        std::shared_ptr<std::function<void(short)>> fn;
    };

    void wake();
    void drainWakeFd();
    bool servePosted();
    bool serveTimers(double upTo);
    bool pollFds(int timeoutMs);
    double nextDue() const;
    void advanceManual(double to);

    mutable std::recursive_mutex mutex_;
    std::atomic<bool> manual_{false};
    double manualNow_ = 0.0;
    double steadyOrigin_;
    std::atomic<bool> stopped_{false};
    std::thread::id thread_;
    TimerId nextTimerId_ = 1;
    std::map<TimerId, Timer> timers_;
    std::vector<std::function<void()>> posted_;
    std::mutex postMutex_;
    WatchId nextWatchId_ = 1;
    std::map<WatchId, Watch> watches_;
    int wakeFd_ = -1;
};

// Base for objects whose calls scheduled on the main loop die with them.
class RunLoopTarget {
public:
    RunLoopTarget() = default;
    RunLoopTarget(const RunLoopTarget&) = delete;
    RunLoopTarget& operator=(const RunLoopTarget&) = delete;
    virtual ~RunLoopTarget() { RunLoop::main().cancelAll(this); }

protected:
    void performAfter(const std::string& name, double seconds, std::function<void()> fn) {
        RunLoop::main().performAfter(this, name, seconds, std::move(fn));
    }
    void cancelPrevious(const std::string& name) { RunLoop::main().cancelPrevious(this, name); }
    void cancelAllCalls() { RunLoop::main().cancelAll(this); }
};

// Throws std::logic_error("Not running on main thread") off the loop's thread.
void ensureMainThread();
bool isMainThread();

}  // namespace foundation
