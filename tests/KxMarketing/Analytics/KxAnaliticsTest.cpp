/*
 * Checks which events reach the analytics service, by replacing the service's sink with one that
 * records them. The static logging calls go directly to the service, while the replaceable shared
 * object serves only the application statistics hook. One-time events additionally depend on state
 * kept for the length of a run. The last test covers the choice of application key, which comes
 * from the configuration and the selected device profile.
 */
#include <gtest/gtest.h>

#include "KxMarketing/Analytics/KxAnalitics.h"
#include "KxMarketing/Analytics/KxAnalyticsIds.h"
#include "KxMarketing/Analytics/KxPurrvoAnalitics.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/services/AnalyticsService.h"

using services::AnalyticsService;
using services::RecordingAnalyticsSink;

namespace {

// Every test gets an empty recorder, installed in the shared service before any event is logged,
// so the recorded list holds that test's events alone and in order.
class KxAnaliticsTest : public testing::Test {
protected:
    void SetUp() override {
        sink = std::make_shared<RecordingAnalyticsSink>();
        AnalyticsService::shared().setSink(sink);
    }
    // (name, parameters) of every event logged.
    std::vector<std::pair<std::string, nlohmann::json>> logged() const {
        std::vector<std::pair<std::string, nlohmann::json>> out;
        for (const auto& e : sink->events()) out.emplace_back(e.name, e.parameters);
        return out;
    }

    std::shared_ptr<RecordingAnalyticsSink> sink;
};

// Overrides the hook that `logAppStats` ends up calling, so a call on the base class can be seen
// to reach the application's own subclass.
class CountingAnalitics : public KxPurrvoAnalitics {
public:
    int stats = 0;
    void logCustomAppStats() override { ++stats; }
};

using Logged = std::vector<std::pair<std::string, nlohmann::json>>;

}  // namespace

// An event without parameters is recorded with an empty object, not with null, and so equals one
// that was given an empty object. The two animation hooks add nothing, which the comparison of the
// complete list would show.
TEST_F(KxAnaliticsTest, EventsGoStraightToTheServiceClient) {
    KxAnalitics::event("AppLaunched", {{"launchedVia", "grid"}});
    KxAnalitics::event("Plain");
    KxAnalitics::event("EmptyArgs", nlohmann::json::object());
    KxAnalitics::animStartEvent("blink");  // hooks log nothing
    KxAnalitics::animFinishedEvent("blink");
    EXPECT_EQ(logged(), (Logged{{"AppLaunched", {{"launchedVia", "grid"}}},
                                {"Plain", nlohmann::json::object()},
                                {"EmptyArgs", nlohmann::json::object()}}));
}

// Each helper fixes both the event name and the parameter name. The values stay text: `"5"` is
// logged as a string, and a number 5 would not compare equal.
TEST_F(KxAnaliticsTest, FixedNameEvents) {
    KxAnalitics::logReward("5");
    KxAnalitics::logNewsletterSubscription("info");
    KxAnalitics::logNewsletterSubscriptionEmailSent("2");
    KxAnalitics::logPushNotificationsSubscription("yes");
    KxPurrvoAnalitics::logUITouch("left_leg");
    EXPECT_EQ(logged(), (Logged{{"RewardStats", {{"reward", "5"}}},
                                {"SubscribeToNewsletter", {{"subscribeMenu", "info"}}},
                                {"SubscribeToNewsletterMailSent", {{"questionNum", "2"}}},
                                {"PushNotifications2", {{"subscribed", "yes"}}},
                                {"UITouches", {{"touches", "left_leg"}}}}));
}

// Each test is a run of its own: the run's counter starts at 0.
TEST_F(KxAnaliticsTest, OneTimeEventsAreLoggedOncePerRunWithTheirSequenceNumber) {
    // The first "FirstTalk" takes number 0. Its repeat is dropped without using up a number, so
    // "FirstSlap" gets 1, and the third "FirstTalk" is dropped too although another event came in
    // between.
    KxAnalitics::logOneTimeEvent("FirstTalk");
    KxAnalitics::logOneTimeEvent("FirstTalk");
    KxAnalitics::logOneTimeEvent("FirstSlap");
    KxAnalitics::logOneTimeEvent("FirstTalk");
    EXPECT_EQ(logged(), (Logged{{"FirstTalk", {{"seqID", 0}}}, {"FirstSlap", {{"seqID", 1}}}}));
    EXPECT_TRUE(sink->events()[0].parameters["seqID"].is_number());
}

TEST_F(KxAnaliticsTest, SharedObjectAndTerminationHook) {
    auto plain = KxAnalitics::sharedKxAnalitics();
    ASSERT_TRUE(plain);
    EXPECT_EQ(KxAnalitics::sharedKxAnalitics(), plain);
    EXPECT_EQ(dynamic_cast<KxPurrvoAnalitics*>(plain.get()), nullptr);
    // The default object has no statistics of its own, so the hook runs and leaves the record
    // empty.
    plain->logAppStats();
    EXPECT_TRUE(logged().empty());

    auto app = std::make_shared<CountingAnalitics>();
    // From here on the shared object is the counting subclass. `logAppStats` is called through the
    // shared pointer and must arrive in the override exactly once.
    KxAnalitics::setSharedKxAnalitics(app);
    EXPECT_EQ(KxAnalitics::sharedKxAnalitics(), app);
    KxAnalitics::sharedKxAnalitics()->logAppStats();
    EXPECT_EQ(app->stats, 1);
    // Events do not go through the shared object.
    KxAnalitics::event("X");
    EXPECT_EQ(logged().size(), 1u);
}

TEST_F(KxAnaliticsTest, ApplicationKeysAreDeploymentValuesPerDeviceFamily) {
    // Without a configured key the answer is no value, not an empty string.
    EXPECT_EQ(KxAnalyticsIds::getAnalyticsId(), std::nullopt);
    foundation::Config::shared().set({{"analytics", {{"phoneKey", "PHONE000000000000001"}, {"tabletKey", "TABLET00000000000001"}}}});
    EXPECT_EQ(KxAnalyticsIds::getAnalyticsId(), "PHONE000000000000001");
    // The key is worked out at each call. Changing the profile from the default to a tablet
    // switches the answer from `phoneKey` to `tabletKey` without setting the configuration again.
    foundation::DeviceProfile::select(foundation::DeviceProfile::preset("ipad"));
    EXPECT_EQ(KxAnalyticsIds::getAnalyticsId(), "TABLET00000000000001");
}
