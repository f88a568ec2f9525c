/*
 * Checks which observers a post reaches, by name, by sender and by the life of the ObserverToken.
 * The default center is shared, so the tests let their tokens go out of scope.
 */
#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"

using foundation::Notification;
using foundation::NotificationCenter;

TEST(NotificationCenter, DeliversByNameAndSenderUntilTokenGoes) {
    auto& nc = NotificationCenter::defaultCenter();
    int sender = 0, other = 0;
    int any = 0, fromSender = 0;
    {
        // A null sender matches posts from anyone, while t2 below matches the address of `sender`
        // alone. The two posts therefore give any = 2 and fromSender = 1.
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
    // The first observer drops the second one's token in the middle of delivery, so the center
    // must check that an observer is still registered just before calling it.
    auto first = nc.addObserver("x", nullptr, [&](const Notification&) { second.reset(); });
    second = nc.addObserver("x", nullptr, [&](const Notification&) { ++secondCalls; });
    nc.post("x");
    EXPECT_EQ(secondCalls, 0);
}
