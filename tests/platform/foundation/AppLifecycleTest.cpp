/*
 * Drives AppLifecycle through sequences of steps and checks which notifications it posts to its
 * NotificationCenter, in which order, and which state an observer reads while being called. Heard
 * subscribes to five names and keeps two lists that grow together, names and states, which the
 * table test compares with the expected ones. Each case gets a center and a life cycle of its own.
 * The last test moves the life cycle from inside an observer, where a step that posted again for a
 * state already reached would show as a second count.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/NotificationCenter.h"

using foundation::AppLifecycle;
using foundation::Notification;
using State = AppLifecycle::State;

namespace {

// Every life-cycle notification a center carries, in order, with the state
// the observer saw.
struct Heard {
    // The callbacks keep this object's address and a reference to the life cycle. So a Heard must
    // stay where it was built, and both must still exist whenever the center posts.
    explicit Heard(foundation::NotificationCenter& center, AppLifecycle& life) {
        for (const char* name :
             {AppLifecycle::kDidBecomeActiveNotification, AppLifecycle::kWillResignActiveNotification,
              AppLifecycle::kDidEnterBackgroundNotification, AppLifecycle::kWillEnterForegroundNotification,
              AppLifecycle::kWillTerminateNotification})
            tokens.push_back(center.addObserver(name, nullptr, [this, &life](const Notification& n) {
                names.push_back(n.name);
                // Read during the call, not afterwards, so the list shows whether the state
                // changed before or after the posting. The resign notification, for example, is
                // expected to find Inactive already.
                states.push_back(life.state());
                EXPECT_EQ(n.object, nullptr);
                EXPECT_TRUE(n.userInfo.is_null());
            }));
    }
    std::vector<std::string> names;
    std::vector<State> states;
    std::vector<foundation::ObserverToken> tokens;
};

}  // namespace

TEST(AppLifecycle, NamesAreThePlatformsOwn) {
    EXPECT_STREQ(AppLifecycle::kDidBecomeActiveNotification, "UIApplicationDidBecomeActiveNotification");
    EXPECT_STREQ(AppLifecycle::kWillResignActiveNotification, "UIApplicationWillResignActiveNotification");
    EXPECT_STREQ(AppLifecycle::kDidEnterBackgroundNotification, "UIApplicationDidEnterBackgroundNotification");
    EXPECT_STREQ(AppLifecycle::kWillEnterForegroundNotification, "UIApplicationWillEnterForegroundNotification");
    EXPECT_STREQ(AppLifecycle::kWillTerminateNotification, "UIApplicationWillTerminateNotification");
}

TEST(AppLifecycle, EachStepPostsOnceInThePlatformsOrder) {
    const std::string active = AppLifecycle::kDidBecomeActiveNotification;
    const std::string resign = AppLifecycle::kWillResignActiveNotification;
    const std::string background = AppLifecycle::kDidEnterBackgroundNotification;
    const std::string foreground = AppLifecycle::kWillEnterForegroundNotification;
    const std::string terminate = AppLifecycle::kWillTerminateNotification;
    using Step = std::function<void(AppLifecycle&)>;
    const Step becomeActive = [](AppLifecycle& l) { l.becomeActive(); };
    const Step resignActive = [](AppLifecycle& l) { l.resignActive(); };
    const Step enterBackground = [](AppLifecycle& l) { l.enterBackground(); };
    const Step enterForeground = [](AppLifecycle& l) { l.enterForeground(); };
    const Step terminateStep = [](AppLifecycle& l) { l.terminate(); };
    struct Case {
        const char* label;
        std::vector<Step> steps;
        std::vector<std::string> posted;
        // Runs parallel to posted: seen[i] is the state read while posted[i] was delivered, so
        // both have the same length.
        std::vector<State> seen;  // the state each observer saw
        State end;
    };
    // One step may post more than once, because a state that lies between is passed through. From
    // Active, enterBackground goes to Inactive and posts resign, then goes to Background and posts
    // background, so two steps give three notifications. A step that has nothing to change posts
    // nothing.
    const Case cases[] = {
        {"launch", {becomeActive}, {active}, {State::Active}, State::Active},
        {"nothing to resign at start", {resignActive, enterForeground}, {}, {}, State::Inactive},
        {"active twice", {becomeActive, becomeActive}, {active}, {State::Active}, State::Active},
        {"to the background from active resigns first",
         {becomeActive, enterBackground},
         {active, resign, background},
         {State::Active, State::Inactive, State::Background},
         State::Background},
        {"back from the background enters the foreground first",
         {enterBackground, becomeActive},
         {background, foreground, active},
         {State::Background, State::Inactive, State::Active},
         State::Active},
        {"foreground without becoming active",
         {enterBackground, enterForeground, enterForeground},
         {background, foreground},
         {State::Background, State::Inactive},
         State::Inactive},
        {"terminate once, then nothing moves",
         {becomeActive, terminateStep, terminateStep, becomeActive, enterBackground},
         {active, terminate},
         {State::Active, State::Terminated},
         State::Terminated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        foundation::NotificationCenter center;
        AppLifecycle life(center);
        EXPECT_EQ(life.state(), State::Inactive);
        // Subscribed before the first step, so the lists hold what the steps post from the
        // starting state Inactive.
        Heard heard(center, life);
        for (const auto& step : c.steps) step(life);
        EXPECT_EQ(heard.names, c.posted);
        EXPECT_EQ(heard.states, c.seen);
        EXPECT_EQ(life.state(), c.end);
    }
}

TEST(AppLifecycle, AnObserverThatMovesItAgainDoesNotHearItsOwnNotificationTwice) {
    foundation::NotificationCenter center;
    AppLifecycle life(center);
    int backgrounds = 0;
    auto token = center.addObserver(AppLifecycle::kDidEnterBackgroundNotification, nullptr,
                                    [&](const Notification&) {
                                        // The state is already Background here, so the nested
                                        // enterBackground must post nothing; otherwise this
                                        // observer would run again and the count would pass 1. The
                                        // nested terminate does move on, and its result must still
                                        // stand when the outer enterBackground returns.
                                        ++backgrounds;
                                        life.enterBackground();
                                        life.terminate();
                                    });
    life.enterBackground();
    EXPECT_EQ(backgrounds, 1);
    EXPECT_EQ(life.state(), State::Terminated);
    // Steps taken after terminate change nothing, as the table above shows, but reset brings the
    // life cycle back to Inactive.
    life.reset();
    EXPECT_EQ(life.state(), State::Inactive);
}
