/*
 * Exercises two platform services from the outside: a reachability status that can be overridden
 * and announces its changes, and a URL opener that passes URLs to a provided handler. The first
 * test gathers the notification payloads in a vector and compares them with the changes made
 * between startNotifier and stopNotifier. The second gathers the URLs its handler receives, so a
 * refusal shows both as a false answer and as a missing entry.
 */
#include <gtest/gtest.h>

#include <any>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/net/ExternalURL.h"
#include "platform/net/Reachability.h"
#include "support/ScopedAppContext.h"

using net::Reachability;

namespace {

TEST(Reachability, OverrideIsReadAndChangesAreAnnounced) {
    auto r = Reachability::reachabilityForInternetConnection();
    std::vector<Reachability*> seen;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        Reachability::kReachabilityChangedNotification, nullptr, [&](const foundation::Notification& n) {
            seen.push_back(std::any_cast<Reachability*>(n.payload));
        });
    // Set before startNotifier, so this value is the starting point and adds no entry to seen.
    Reachability::setStatusOverride(Reachability::Status::NotReachable);
    r->startNotifier();
    EXPECT_EQ(r->currentReachabilityStatus(), Reachability::Status::NotReachable);
    Reachability::setStatusOverride(Reachability::Status::ReachableViaWWAN);
    EXPECT_EQ(r->currentReachabilityStatus(), Reachability::Status::ReachableViaWWAN);
    Reachability::setStatusOverride(Reachability::Status::ReachableViaWWAN);  // no change, no notice
    Reachability::setStatusOverride(Reachability::Status::ReachableViaWiFi);
    // Two entries: NotReachable to ReachableViaWWAN, then ReachableViaWWAN to ReachableViaWiFi.
    // Comparing with r.get() also checks that the payload is the very object that was started.
    EXPECT_EQ(seen, (std::vector<Reachability*>{r.get(), r.get()}));
    r->stopNotifier();
    // A real change of status, but after stopNotifier, so the count must stay at 2.
    Reachability::setStatusOverride(Reachability::Status::NotReachable);
    EXPECT_EQ(seen.size(), 2u);
    // The system's own answer, in a world without the override, is one of the three.
    zbtest::ScopedAppContext unset;
    auto s = r->currentReachabilityStatus();
    EXPECT_TRUE(s == Reachability::Status::NotReachable || s == Reachability::Status::ReachableViaWiFi ||
                s == Reachability::Status::ReachableViaWWAN);
}

TEST(ExternalURL, HandlerGetsOnlyWellFormedUrls) {
    std::vector<std::string> opened;
    // The handler answers true whatever it gets, so the two false results below must come from
    // open itself.
    foundation::Context::current().provide(net::ExternalURL::handler([&](const std::string& url) {
        opened.push_back(url);
        return true;
    }));
    EXPECT_TRUE(net::ExternalURL::open("https://example.org/a?b=c"));
    EXPECT_TRUE(net::ExternalURL::open("mailto:someone@example.org"));
    EXPECT_FALSE(net::ExternalURL::open("not a url"));
    EXPECT_FALSE(net::ExternalURL::open(""));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/a?b=c", "mailto:someone@example.org"}));
}

}  // namespace
