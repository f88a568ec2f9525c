/*
 * Serves timers, posted functions and watched descriptors on one thread, sleeping only inside
 * poll(). New timers, watches, posted work and stop() write to an eventfd that each poll includes,
 * so a sleeping loop wakes for them. run(), runFor() and runUntil() share runUntilIdle(), which
 * repeats rounds of posted work, due timers and ready descriptors; they differ in how they wait or
 * move time between rounds. mutex_ guards timers, watches and manual time, postMutex_ the posted
 * queue, and the serving code lets go of both before it calls a callback.
 */
#include "platform/foundation/RunLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/foundation/Clock.h"

namespace foundation {
namespace {

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A wait of `seconds` as poll()'s timeout, rounded up.
int pollMilliseconds(double seconds) { return static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000.0)); }

}  // namespace

RunLoop& RunLoop::main() {
    // Never deleted, so a RunLoopTarget destroyed during static destruction can still call
    // cancelAll() on it.
    static RunLoop* loop = new RunLoop();  // lives for the whole process
    return *loop;
}

RunLoop::RunLoop() : steadyOrigin_(steadySeconds()), thread_(std::this_thread::get_id()) {
    // Non-blocking, so that drainWakeFd() ends once the counter is empty instead of hanging there.
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

RunLoop::~RunLoop() {
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

double RunLoop::now() const {
    if (manual_.load()) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return manualNow_;
    }
    return steadySeconds() - steadyOrigin_;
}

// Takes mutex_ before postMutex_; code that needs both must keep that order. The id counters are
// not reset, so an id from before the switch never matches a later timer or watch.
void RunLoop::useManualClock(double start) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    timers_.clear();
    watches_.clear();
    {
        std::lock_guard<std::mutex> plock(postMutex_);
        posted_.clear();
    }
    manualNow_ = start;
    manual_ = true;
    thread_ = std::this_thread::get_id();
    stopped_ = false;
}

void RunLoop::useSteadyClock() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    manual_ = false;
    thread_ = std::this_thread::get_id();
}

RunLoop::TimerId RunLoop::performAfter(const void* target, const std::string& name, double seconds,
                                       std::function<void()> fn) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    TimerId id = nextTimerId_++;
    // The due time is absolute, and a negative delay counts as zero. On the manual clock now()
    // locks mutex_ a second time, which is why the mutex is recursive.
    timers_[id] = Timer{id, target, name, now() + std::max(0.0, seconds), 0.0, false,
                        std::make_shared<std::function<void()>>(std::move(fn))};
    wake();
    return id;
}

void RunLoop::cancelPrevious(const void* target, const std::string& name) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::erase_if(timers_, [&](const auto& entry) {
        const Timer& t = entry.second;
        // Repeating timers survive this; only cancelAll() and invalidate() take them out one owner
        // or id at a time.
        return t.target == target && t.name == name && !t.repeats;
    });
}

void RunLoop::cancelAll(const void* target) {
    // Timers scheduled without an owner all carry a null target, so a null here would otherwise
    // remove every one of them.
    if (!target) return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::erase_if(timers_, [&](const auto& e) { return e.second.target == target; });
}

bool RunLoop::hasPending(const void* target, const std::string& name) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const auto& [id, t] : timers_)
        if (t.target == target && t.name == name) return true;
    return false;
}

RunLoop::TimerId RunLoop::scheduleTimer(double interval, bool repeats, std::function<void()> fn,
                                        const void* target) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    TimerId id = nextTimerId_++;
    // A repeating timer with no interval would starve the loop.
    double step = repeats ? std::max(interval, 1e-4) : std::max(interval, 0.0);
    timers_[id] = Timer{id, target, std::string(), now() + step, step, repeats,
                        std::make_shared<std::function<void()>>(std::move(fn))};
    wake();
    return id;
}

void RunLoop::invalidate(TimerId id) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    timers_.erase(id);
}

bool RunLoop::isValid(TimerId id) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return timers_.count(id) != 0;
}

void RunLoop::post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        posted_.push_back(std::move(fn));
    }
    // Woken after the push: a loop woken earlier could find the queue still empty and go back to
    // sleep.
    wake();
}

RunLoop::WatchId RunLoop::watchFd(int fd, short events, std::function<void(short)> fn) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    WatchId id = nextWatchId_++;
    watches_[id] = Watch{fd, events, std::make_shared<std::function<void(short)>>(std::move(fn))};
    wake();
    return id;
}

void RunLoop::unwatchFd(WatchId id) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    watches_.erase(id);
}

bool RunLoop::isWatching(WatchId id) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return watches_.count(id) != 0;
}

void RunLoop::wake() {
    if (wakeFd_ < 0) return;
    std::uint64_t one = 1;
    // The result can be ignored: a write refused because the counter is full leaves the descriptor
    // readable, which wakes the loop just as well.
    ssize_t n = ::write(wakeFd_, &one, sizeof one);
    (void)n;
}

void RunLoop::drainWakeFd() {
    std::uint64_t value;
    while (::read(wakeFd_, &value, sizeof value) > 0) {
    }
}

bool RunLoop::servePosted() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        // Swapping the queue out lets a function post more work without deadlocking on postMutex_;
        // what it posts waits for the next round.
        work.swap(posted_);
    }
    for (auto& fn : work)
        if (fn) fn();
    return !work.empty();
}

bool RunLoop::serveTimers(double upTo) {
    bool fired = false;
    for (;;) {
        std::shared_ptr<std::function<void()>> fn;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            // Looked up afresh for each call, since a callback may add or cancel timers. On equal
            // due times the lowest id wins, because the map is ordered by id, so such timers fire
            // in the order they were scheduled.
            const auto best = std::min_element(timers_.begin(), timers_.end(), [](const auto& a, const auto& b) {
                return a.second.due < b.second.due;
            });
            if (best == timers_.end() || best->second.due > upTo) break;
            // A share of the function keeps it alive even if the callback cancels its own timer.
            fn = best->second.fn;
            if (best->second.repeats) {
                Timer& t = best->second;
                // Moved on before the callback runs. With due 1.0, interval 0.5 and upTo 3.2, due
                // becomes 1.5, then floor(1.7 / 0.5 + 1) = 4 more steps bring it to 3.5, still on
                // the half-second grid.
                t.due += t.interval;
                // A loop that fell behind fires once for all the ticks it
                // missed, and the timer keeps its schedule.
                if (t.due <= upTo) t.due += std::floor((upTo - t.due) / t.interval + 1.0) * t.interval;
            } else {
                timers_.erase(best);
            }
        }
        fired = true;
        (*fn)();
    }
    return fired;
}

double RunLoop::nextDue() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Infinity stands for no timers: it ends the loop in runFor() and makes run() wait without a
    // timeout.
    double best = std::numeric_limits<double>::infinity();
    for (const auto& [id, t] : timers_) best = std::min(best, t.due);
    return best;
}

bool RunLoop::pollFds(int timeoutMs) {
    std::vector<pollfd> fds;
    std::vector<WatchId> ids;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // Slot 0 is the wake descriptor, and ids runs parallel to fds. The lists are copies, so
        // mutex_ is free while poll() sleeps and other threads can add timers or watches.
        fds.push_back(pollfd{wakeFd_, POLLIN, 0});
        ids.push_back(0);
        for (const auto& [id, w] : watches_) {
            fds.push_back(pollfd{w.fd, w.events, 0});
            ids.push_back(id);
        }
    }
    int n = ::poll(fds.data(), fds.size(), timeoutMs);
    if (n <= 0) return false;
    // A wake means work was posted or a timer or watch changed, perhaps
    // after this round looked: the caller must look again.
    bool served = false;
    if (fds[0].revents) {
        drainWakeFd();
        served = true;
    }
    for (size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        std::shared_ptr<std::function<void(short)>> fn;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            // An earlier callback of this same round may have removed the watch, and then its
            // callback must not run.
            auto it = watches_.find(ids[i]);
            if (it == watches_.end()) continue;
            fn = it->second.fn;
        }
        served = true;
        (*fn)(fds[i].revents);
    }
    return served;
}

void RunLoop::skipManualTime(double seconds) {
    if (!manual_ || seconds <= 0) return;
    advanceManual(now() + seconds);
}

void RunLoop::advanceManual(double to) {
    double delta;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (to <= manualNow_) return;
        delta = to - manualNow_;
        manualNow_ = to;
    }
    // The loop's manual time and Clock move by the same amount.
    Clock::advance(delta);
}

void RunLoop::runUntilIdle() {
    for (;;) {
        bool did = servePosted();
        // The call stands left of || so that it runs even when did is already true. A descriptor
        // that stays ready counts as served each round, so its callback must use up what is ready
        // or unwatch it, or this loop never ends.
        did = serveTimers(now()) || did;
        did = pollFds(0) || did;
        if (!did) break;
    }
}

void RunLoop::runFor(double seconds) {
    double end = now() + std::max(0.0, seconds);
    if (manual_.load()) {
        runUntilIdle();
        // Stops at each due time up to and including the end. From 0 with a timer repeating every
        // 0.4, runFor(1.0) halts the clock at 0.4 and 0.8, then moves it to 1.0.
        for (double due = nextDue(); due <= end; due = nextDue()) {
            advanceManual(due);
            runUntilIdle();
        }
        advanceManual(end);
        runUntilIdle();
        return;
    }
    for (;;) {
        runUntilIdle();
        double t = now();
        if (t >= end) break;
        // Sleeps no longer than the next timer or the end. Rounding up turns 0.2 ms left into a 1
        // ms wait, where a timeout of 0 would spin.
        pollFds(pollMilliseconds(std::min(end, nextDue()) - t));
    }
}

void RunLoop::run() {
    {
        // Other threads ask isLoopThread() at any time.
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        thread_ = std::this_thread::get_id();
    }
    // Taking the stop request with exchange: one that comes after this run
    // took its own is kept for the next run().
    for (;;) {
        if (stopped_.exchange(false)) break;
        runUntilIdle();
        // Asked again because a callback may have called stop() during the round. A stop() from
        // another thread after this check still ends the poll below through the eventfd.
        if (stopped_.exchange(false)) break;
        double due = nextDue();
        if (manual_.load() && std::isfinite(due)) {
            advanceManual(due);
            continue;
        }
        pollFds(std::isfinite(due) ? pollMilliseconds(due - now()) : -1);
    }
}

void RunLoop::stop() {
    // Set before the wake, so the woken loop sees it. Only run() reads the flag: a stop() during
    // runFor() or runUntil() is kept for the next run().
    stopped_ = true;
    wake();
}

bool RunLoop::runUntil(const std::function<bool()>& done, double realTimeout) {
    double deadline = steadySeconds() + realTimeout;
    for (;;) {
        runUntilIdle();
        if (done()) return true;
        double left = deadline - steadySeconds();
        if (left <= 0) return done();
        // At most 10 ms at a time, so a `done` that turns true without waking the loop is still
        // noticed soon.
        double wait = std::min(left, 0.01);
        // Manual due times say nothing about real time, so they only shorten the wait on the
        // steady clock.
        if (!manual_.load()) wait = std::min(wait, std::max(0.0, nextDue() - now()));
        pollFds(pollMilliseconds(wait));
    }
}

bool RunLoop::isLoopThread() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return thread_ == std::this_thread::get_id();
}

bool isMainThread() { return RunLoop::main().isLoopThread(); }

void ensureMainThread() {
    if (!isMainThread()) throw std::logic_error("Not running on main thread");
}

}  // namespace foundation
