#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "platform/foundation/NotificationCenter.h"

using foundation::Notification;
using foundation::NotificationCenter;

TEST(NotificationCenter, DeliversByNameAndSenderUntilTokenGoes) {
    auto& nc = NotificationCenter::defaultCenter();
    int sender = 0, other = 0;
    int any = 0, fromSender = 0;
    {
        auto t1 = nc.addObserver("KxGridHasBeenLoaded", nullptr, [&](const Notification& n) {
            ++any;
            EXPECT_EQ(n.userInfo["isCached"], true);
        });
        auto t2 = nc.addObserver("KxGridHasBeenLoaded", &sender, [&](const Notification&) { ++fromSender; });
        nc.post("KxGridHasBeenLoaded", &sender, {{"isCached", true}});
        nc.post("KxGridHasBeenLoaded", &other, {{"isCached", true}});
        nc.post("kxsettingchanged");
    }
    nc.post("KxGridHasBeenLoaded", &sender, {{"isCached", true}});
    EXPECT_EQ(any, 2);
    EXPECT_EQ(fromSender, 1);
    EXPECT_EQ(nc.observerCount("KxGridHasBeenLoaded"), 0u);
}

TEST(NotificationCenter, ObserverRemovedDuringDeliveryIsNotCalled) {
    auto& nc = NotificationCenter::defaultCenter();
    foundation::ObserverToken second;
    int secondCalls = 0;
    auto first = nc.addObserver("x", nullptr, [&](const Notification&) { second.reset(); });
    second = nc.addObserver("x", nullptr, [&](const Notification&) { ++secondCalls; });
    nc.post("x");
    EXPECT_EQ(secondCalls, 0);
}

// "playbackQueueStarted" is posted on the audio thread while screens that
// observe it go away on the main thread: once the removal has returned, the
// delivery that was running has finished and no later one comes.
TEST(NotificationCenter, RemovalWaitsForADeliveryRunningOnAnotherThread) {
    auto& nc = NotificationCenter::defaultCenter();
    std::latch entered(1), aboutToRemove(1), release(1);
    std::atomic<int> calls{0};
    std::atomic<bool> finished{false};
    auto token = nc.addObserver("playbackQueueStarted", nullptr, [&](const Notification&) {
        if (++calls > 1) return;
        entered.count_down();
        release.wait();
        finished = true;
    });
    std::thread poster([&] { nc.post("playbackQueueStarted"); });
    entered.wait();
    // The callback is held until the removal has begun.
    std::thread releaser([&] {
        aboutToRemove.wait();
        release.count_down();
    });
    aboutToRemove.count_down();
    token.reset();
    EXPECT_TRUE(finished) << "the removal returned while the callback still ran";
    releaser.join();
    poster.join();

    std::thread later([&] { nc.post("playbackQueueStarted"); });
    later.join();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(nc.observerCount("playbackQueueStarted"), 0u);
}

// A callback that removes its own observer, or another observer of the same
// post, does not wait for itself.
TEST(NotificationCenter, RemovalFromInsideACallbackDoesNotWaitForItself) {
    auto& nc = NotificationCenter::defaultCenter();
    for (bool onOtherThread : {false, true}) {
        SCOPED_TRACE(onOtherThread ? "posted on another thread" : "posted here");
        foundation::ObserverToken self, outer;
        int selfCalls = 0, outerCalls = 0;
        self = nc.addObserver("x", nullptr, [&](const Notification&) {
            ++selfCalls;
            self.reset();
        });
        outer = nc.addObserver("y", nullptr, [&](const Notification&) {
            ++outerCalls;
            nc.post("x");  // a nested delivery on this thread...
            outer.reset();  // ...while this one still runs
        });
        auto postBoth = [&] {
            nc.post("y");
            nc.post("x");
            nc.post("y");
        };
        if (onOtherThread) {
            std::thread t(postBoth);
            t.join();
        } else {
            postBoth();
        }
        EXPECT_EQ(selfCalls, 1);
        EXPECT_EQ(outerCalls, 1);
        EXPECT_EQ(nc.observerCount("x") + nc.observerCount("y"), 0u);
    }
}
