#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

using foundation::Clock;
using foundation::RunLoop;

namespace {
int kTarget;
}

TEST(RunLoop, DelayedCallFiresAtItsDueTimeOnTheManualClock) {
    auto& loop = RunLoop::main();
    double firedAt = -1;
    loop.performAfter(&kTarget, "tapCheck", 0.2, [&] { firedAt = loop.now(); });
    loop.runFor(0.19);
    EXPECT_EQ(firedAt, -1);
    loop.runFor(0.01);
    EXPECT_DOUBLE_EQ(firedAt, 0.2);
}

TEST(RunLoop, AWatchIsRegisteredUntilUnwatchedOrAFreshManualClock) {
    auto& loop = RunLoop::main();
    const auto kept = loop.watchFd(0, 0, [](short) {});
    const auto dropped = loop.watchFd(0, 0, [](short) {});
    loop.unwatchFd(dropped);
    EXPECT_TRUE(loop.isWatching(kept));
    EXPECT_FALSE(loop.isWatching(dropped));
    loop.useManualClock();
    EXPECT_FALSE(loop.isWatching(kept)) << "a fresh loop drops every watch";
    const auto latest = loop.watchFd(0, 0, [](short) {});
    EXPECT_GT(latest, kept) << "ids are never given out twice";
    EXPECT_FALSE(loop.isWatching(latest + 1)) << "an id not given out yet";
    loop.unwatchFd(latest);
}

TEST(RunLoop, CancelPreviousByNameRemovesOnlyThatName) {
    auto& loop = RunLoop::main();
    int a = 0, b = 0;
    loop.performAfter(&kTarget, "a", 0.2, [&] { ++a; });
    loop.performAfter(&kTarget, "b", 0.2, [&] { ++b; });
    loop.cancelPrevious(&kTarget, "a");
    loop.runFor(1.0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
}

TEST(RunLoop, PendingCallsDieWithTheirTarget) {
    struct Owner : foundation::RunLoopTarget {
        int* hits;
        explicit Owner(int* h) : hits(h) { performAfter("x", 0.1, [this] { ++*hits; }); }
    };
    int hits = 0;
    { Owner owner(&hits); }
    RunLoop::main().runFor(1.0);
    EXPECT_EQ(hits, 0);
}

TEST(RunLoop, RepeatingTimerTicksUntilInvalidatedAndWallClockFollows) {
    auto& loop = RunLoop::main();
    double wallStart = Clock::now();
    int ticks = 0;
    auto id = loop.scheduleTimer(0.1, true, [&] { ++ticks; });
    loop.runFor(0.55);
    EXPECT_EQ(ticks, 5);
    loop.invalidate(id);
    loop.runFor(1.0);
    EXPECT_EQ(ticks, 5);
    EXPECT_NEAR(Clock::now() - wallStart, 1.55, 1e-6);
}

TEST(RunLoop, TimersFireInDueOrderEvenWhenScheduledOutOfOrder) {
    auto& loop = RunLoop::main();
    std::string order;
    loop.performAfter(&kTarget, "late", 0.3, [&] { order += "c"; });
    loop.performAfter(&kTarget, "early", 0.1, [&] {
        order += "a";
        loop.performAfter(&kTarget, "nested", 0.1, [&] { order += "b"; });
    });
    loop.runFor(1.0);
    EXPECT_EQ(order, "abc");
}

TEST(RunLoop, PostFromWorkerThreadRunsOnTheLoopThread) {
    auto& loop = RunLoop::main();
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    std::thread worker([&] {
        EXPECT_FALSE(foundation::isMainThread());
        EXPECT_THROW(foundation::ensureMainThread(), std::logic_error);
        loop.post([&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
    });
    EXPECT_TRUE(loop.runUntil([&] { return ran.load(); }, 10.0));
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_NO_THROW(foundation::ensureMainThread());
}

TEST(RunLoop, TimersCancelledInTheirOwnCallbackStop) {
    auto& loop = RunLoop::main();
    int repeats = 0, delayed = 0;
    RunLoop::TimerId id = 0;
    id = loop.scheduleTimer(0.1, true, [&] {
        ++repeats;
        loop.invalidate(id);
        EXPECT_FALSE(loop.isValid(id));
    });
    // A delayed call that re-arms itself under its name, then cancels by target.
    std::function<void()> step = [&] {
        ++delayed;
        loop.performAfter(&kTarget, "step", 0.1, step);
        if (delayed == 3) loop.cancelAll(&kTarget);
    };
    loop.performAfter(&kTarget, "step", 0.1, step);
    loop.runFor(1.0);
    EXPECT_EQ(repeats, 1);
    EXPECT_EQ(delayed, 3);
    EXPECT_FALSE(loop.hasPending(&kTarget, "step"));
}

TEST(RunLoop, RunForEndsAtItsTimeAndLeavesLaterCallsPending) {
    auto& loop = RunLoop::main();
    std::vector<double> fired;
    auto record = [&] { fired.push_back(loop.now()); };
    loop.performAfter(&kTarget, "a", 0.5, record);
    loop.performAfter(&kTarget, "b", 1.0, record);
    loop.performAfter(&kTarget, "c", 1.5, record);
    loop.runFor(1.0);
    EXPECT_EQ(fired, (std::vector<double>{0.5, 1.0}));
    EXPECT_DOUBLE_EQ(loop.now(), 1.0);
    EXPECT_TRUE(loop.hasPending(&kTarget, "c"));
    loop.runFor(0.5);
    EXPECT_EQ(fired.size(), 3u);
}

// A repeating timer that the loop serves late, past more than one of its due
// times, fires once for them and keeps its schedule, as the platform's timers
// do. Only the steady clock can be late, so this test waits in real time.
TEST(RunLoop, LateRepeatingTimerFiresOnceForTheTicksItMissed) {
    auto& loop = RunLoop::main();
    int ticks = 0;
    auto id = loop.scheduleTimer(1.0, true, [&] { ++ticks; });
    // The loop was busy past the first due time and the second, before the third.
    loop.skipManualTime(2.5);
    loop.runUntilIdle();
    EXPECT_EQ(ticks, 1) << "one tick for the missed ones";
    loop.runFor(0.49);
    EXPECT_EQ(ticks, 1);
    loop.runFor(0.02);
    EXPECT_EQ(ticks, 2) << "then on its own schedule again, at 3.0 s";
    loop.invalidate(id);
}

TEST(RunLoop, RunServesOnTheThreadThatCallsItUntilStopped) {
    RunLoop loop;
    std::atomic<bool> servedOnLoopThread{false};
    std::thread runner([&] { loop.run(); });
    loop.post([&] {
        servedOnLoopThread = loop.isLoopThread();
        loop.stop();
    });
    runner.join();
    EXPECT_TRUE(servedOnLoopThread.load());
    EXPECT_FALSE(loop.isLoopThread());
}

// Work posted while the loop is between serving posted work and waiting must
// still wake it: every post is served, none waits for another event. The loop
// has no timer, so a lost wake-up would leave it waiting for good; the bound
// only turns that into a failure and is far above any scheduling delay of a
// busy machine.
TEST(RunLoop, EveryPostFromAnotherThreadWakesAWaitingLoop) {
    RunLoop loop;
    std::thread runner([&] { loop.run(); });
    std::mutex m;
    std::condition_variable cv;
    int served = 0;
    int late = 0;
    for (int i = 0; i < 3000 && late == 0; ++i) {
        loop.post([&] {
            std::lock_guard<std::mutex> lock(m);
            ++served;
            cv.notify_one();
        });
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(30), [&] { return served == i + 1; })) ++late;
    }
    loop.post([&] { loop.stop(); });
    runner.join();
    EXPECT_EQ(late, 0);
}

// A stop that comes before the loop runs is not lost: run() returns at once.
// The stop is used up by that run; the next one serves until stopped again.
TEST(RunLoop, StopBeforeRunIsKept) {
    RunLoop loop;
    std::latch stopped(1);
    std::thread stopper([&] {
        loop.stop();
        stopped.count_down();
    });
    stopped.wait();
    int served = 0;
    loop.post([&] { ++served; });
    loop.run();
    stopper.join();
    EXPECT_EQ(served, 0) << "returned at once";

    loop.post([&] {
        ++served;
        loop.stop();
    });
    loop.run();
    EXPECT_EQ(served, 2);
}
