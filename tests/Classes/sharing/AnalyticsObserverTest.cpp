/*
 * Checks how sharing events become analytics events. The tests call
 * KxAnalyticsSharingEventObserver directly with fake flows, and a recording sink, installed before
 * each test, collects what it logs. The recorded events are then compared as pairs of name and
 * parameters, in the order they were logged. One test covers accepted input, the other input that
 * has to be refused with an exception and leave nothing in the log.
 */
#include <gtest/gtest.h>

#include "Classes/sharing/KxAnalyticsSharingEventObserver.h"
#include "Classes/sharing/KxSharingExceptions.h"
#include "SharingFakes.h"
#include "platform/services/AnalyticsService.h"

namespace {

using sharingtest::FakeFlow;
using Logged = std::vector<std::pair<std::string, nlohmann::json>>;

class AnalyticsObserverTest : public testing::Test {
protected:
    void SetUp() override {
        sink = std::make_shared<services::RecordingAnalyticsSink>();
        services::AnalyticsService::shared().setSink(sink);
    }
    Logged logged() const {
        Logged out;
        for (const auto& e : sink->events()) out.emplace_back(e.name, e.parameters);
        return out;
    }
    // The type decides the parameter's key: 0 gives "image", 1 "video" and 2 "link".
    static std::shared_ptr<FakeFlow> flow(const char* id, unsigned type) {
        auto f = std::make_shared<FakeFlow>(id);
        f->type = type;
        return f;
    }

    std::shared_ptr<services::RecordingAnalyticsSink> sink;
    KxAnalyticsSharingEventObserver observer;
};

TEST_F(AnalyticsObserverTest, ChoicesAndCompletedPublishesAreEvents) {
    observer.onFlowSelect(*flow("YT", 1));
    observer.onPublishFinishForFlow(*flow("YT", 1));
    observer.onFlowSelect(*flow("TW", 2));
    // The same flow as the line before but with a video, which is logged under a different value:
    // twitterTwitVid instead of twitter.
    observer.onFlowSelect(*flow("TW", 1));
    observer.onFlowSelect(*flow("PHOTOS", 1));
    observer.onFlowSelect(*flow("MAIL", 2));
    observer.onFlowSelect(*flow("FB", 1));
    observer.onFlowSelect(*flow("RR", 1));
    observer.onFlowSelect(*flow("SW", 0));
    observer.onFlowSelect(*flow("TEST", 0));  // nothing
    // Closing and playback have no flow. The number gives the key as above, and the value is the
    // fixed word "close" or "play".
    observer.onSharingClose(2);
    observer.onSharingPlayback(1);
    observer.onPublishCancelForFlow(*flow("YT", 1));  // nothing
    // Thirteen calls leave eleven events, as the TEST flow and the cancelled publish add none.
    EXPECT_EQ(logged(), (Logged{{"ShareMenuClicked", {{"video", "youtube"}}},
                                {"ShareMenuCompleted", {{"video", "youtube"}}},
                                {"ShareMenuClicked", {{"link", "twitter"}}},
                                {"ShareMenuClicked", {{"video", "twitterTwitVid"}}},
                                {"ShareMenuClicked", {{"video", "library"}}},
                                {"ShareMenuClicked", {{"link", "email"}}},
                                {"ShareMenuClicked", {{"video", "facebook"}}},
                                {"ShareMenuClicked", {{"video", "renren"}}},
                                {"ShareMenuClicked", {{"image", "sinaWeibo"}}},
                                {"ShareMenuClicked", {{"link", "close"}}},
                                {"ShareMenuClicked", {{"video", "play"}}}}));
}

TEST_F(AnalyticsObserverTest, UnknownShareTypesAndIdentifiersThrow) {
    // Passes when the message begins with the given text, so details may follow it. An exception
    // of another type is not caught here and fails the test.
    auto expectThrow = [](const std::function<void()>& f, const std::string& text) {
        try {
            f();
            ADD_FAILURE() << "no exception for " << text;
        } catch (const KxInvalidArgumentException& e) {
            EXPECT_EQ(std::string(e.what()).rfind(text, 0), 0u) << e.what();
        }
    };
    expectThrow([&] { observer.onSharingClose(3); }, "Unknown shareType=3");
    // Type 2 is accepted when closing but not for playback, so each call has its own set of valid
    // types.
    expectThrow([&] { observer.onSharingPlayback(2); }, "Unknown shareType=2");
    expectThrow([&] { observer.onFlowSelect(*flow("XX", 1)); }, "Unknown eventName for flow");
    expectThrow([&] { observer.onFlowSelect(*flow("TW", 7)); }, "Unknown shareType=7");
    // The refusal comes before the logging, so none of the four calls leaves a partial event.
    EXPECT_TRUE(logged().empty());
}

}  // namespace
