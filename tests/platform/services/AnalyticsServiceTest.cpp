/*
 * Follows analytics events from the shared AnalyticsService to its sink, which either records them
 * in memory or posts them over HTTP to a loopback server. The service passes the session key
 * along, measures timed events, and moves events logged on other threads to the main loop. Service
 * and configuration are shared objects, so a test sets its sink or base URL before logging what it
 * checks. The HTTP tests install no sink and need the service to hold an HttpAnalyticsSink
 * already.
 */
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "support/LoopbackServer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/services/AnalyticsService.h"

using services::AnalyticsEvent;
using services::AnalyticsService;
using services::HttpAnalyticsSink;
using services::RecordingAnalyticsSink;

namespace {

class AnalyticsServiceTest : public testing::Test {
protected:
    // Runs after every test, including those that never started the server.
    void TearDown() override { server.stop(); }
    // Installs a recording sink and returns it; the test and the service share ownership, so the
    // test can read the events after logging.
    std::shared_ptr<RecordingAnalyticsSink> record() {
        auto sink = std::make_shared<RecordingAnalyticsSink>();
        AnalyticsService::shared().setSink(sink);
        return sink;
    }

    zbtest::LoopbackServer server;
};

// Copies of what the server saw, since the request itself lasts only as long as its handler.
struct Posted {
    std::string path;
    std::string key;
    nlohmann::json body;
};

}  // namespace

TEST_F(AnalyticsServiceTest, EventsReachTheSinkWithTheSessionKey) {
    auto sink = record();
    auto& service = AnalyticsService::shared();
    service.logEvent("Early");
    EXPECT_FALSE(service.hasSession());
    service.setSessionReportOnCloseEnabled(false);
    service.setSessionReportOnPauseEnabled(false);
    service.startSession("KEY0123456789ABCDEFG");
    EXPECT_TRUE(service.hasSession());
    EXPECT_FALSE(service.sessionReportOnCloseEnabled());
    EXPECT_FALSE(service.sessionReportOnPauseEnabled());
    service.logEvent("AppLaunched", {{"launchedVia", "homescreen"}});
    service.logEvent("Odd", nlohmann::json::array({1, 2}));

    const auto events = sink->events();
    const auto keys = sink->keys();
    // Starting the session is an event too, so the four are Early, the session start, AppLaunched
    // and Odd. Early still reaches the sink, with an empty key.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].name, "Early");
    EXPECT_EQ(keys[0], "");
    EXPECT_EQ(events[1].kind, AnalyticsEvent::Kind::SessionStart);
    EXPECT_EQ(events[2].name, "AppLaunched");
    EXPECT_EQ(events[2].parameters, (nlohmann::json{{"launchedVia", "homescreen"}}));
    // Exact equality needs a clock that stands still between logging and this check.
    EXPECT_EQ(events[2].date, foundation::Clock::now());
    EXPECT_EQ(keys[2], "KEY0123456789ABCDEFG");
    // Parameters have to be an object; the array given with Odd is replaced by an empty one, and
    // the event is kept.
    EXPECT_EQ(events[3].parameters, nlohmann::json::object());
}

TEST_F(AnalyticsServiceTest, TimedEventsReportTheirDuration) {
    auto sink = record();
    auto& service = AnalyticsService::shared();
    service.logEvent("Video", {{"id", "7"}}, true);
    foundation::RunLoop::main().runFor(2.5);
    service.endTimedEvent("Video", {{"watched", "all"}});
    service.endTimedEvent("Video");   // no longer running
    service.endTimedEvent("Never");   // never started
    const auto events = sink->events();
    // Ending an event that has already ended, or that never began, reports nothing, so only the
    // first start and end remain.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, AnalyticsEvent::Kind::TimedStart);
    EXPECT_EQ(events[1].kind, AnalyticsEvent::Kind::TimedEnd);
    // The end carries just the parameters passed to it; the "id" given at the start is not merged
    // in.
    EXPECT_EQ(events[1].parameters, (nlohmann::json{{"watched", "all"}}));
    EXPECT_NEAR(events[1].duration, 2.5, 1e-6);
}

TEST_F(AnalyticsServiceTest, EventsFromOtherThreadsAreDeliveredOnTheMainLoop) {
    auto sink = record();
    std::thread worker([] { AnalyticsService::shared().logEvent("FromWorker"); });
    worker.join();
    // The worker has finished, so its logEvent call has returned, yet nothing has arrived:
    // delivery waits until the main loop runs.
    EXPECT_TRUE(sink->events().empty());
    foundation::RunLoop::main().runUntilIdle();
    ASSERT_EQ(sink->events().size(), 1u);
    EXPECT_EQ(sink->events()[0].name, "FromWorker");
}

TEST_F(AnalyticsServiceTest, HttpSinkPostsEachEventToTheConfiguredService) {
    std::mutex mutex;
    std::vector<Posted> posted;
    // The handler runs on the server's threads, hence the mutex around posted. Parsing is told not
    // to throw, so a malformed body gives a discarded value and not an exception in the handler.
    server.server.Post(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard<std::mutex> lock(mutex);
        posted.push_back({req.path, req.get_header_value(HttpAnalyticsSink::kKeyHeader),
                          nlohmann::json::parse(req.body, nullptr, false)});
        // The size includes the post just added, so whichever event arrives second gets the 500.
        res.status = posted.size() == 2 ? 500 : 200;  // an error answer changes nothing
    });
    server.start();
    // The base ends in a slash and the path expected below is "/analytics/events", so joining must
    // not double the slash.
    foundation::Config::shared().setValue(HttpAnalyticsSink::kBaseURLSetting, server.url("/analytics/"));

    auto& service = AnalyticsService::shared();
    service.logEvent("BeforeSession");  // no key yet: not sent
    service.startSession("KEY0123456789ABCDEFG");
    service.logEvent("UITouches", {{"touches", "purr"}});
    service.logEvent("Timed", nlohmann::json::object(), true);
    foundation::RunLoop::main().runFor(1.0);
    service.endTimedEvent("Timed");

    auto sink = std::dynamic_pointer_cast<HttpAnalyticsSink>(service.sink());
    ASSERT_TRUE(sink);
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        // Four posts are the session start, UITouches, and the start and end of Timed. Arrival
        // alone is not enough: the pending count reaches zero only when the sink is done with the
        // answers.
        return posted.size() == 4 && sink->pendingCount() == 0;
    }));
    std::lock_guard<std::mutex> lock(mutex);
    // The posts run side by side: they may arrive in any order.
    std::map<std::string, nlohmann::json> byType;
    for (const auto& p : posted) {
        EXPECT_EQ(p.path, "/analytics/events");
        EXPECT_EQ(p.key, "KEY0123456789ABCDEFG");
        byType[p.body.value("type", "")] = p.body;
    }
    // The four events have different types, so four entries mean that none was posted twice in
    // place of another.
    ASSERT_EQ(byType.size(), 4u);
    EXPECT_TRUE(byType.count("sessionStart"));
    EXPECT_EQ(byType["event"]["name"], "UITouches");
    EXPECT_EQ(byType["event"]["parameters"], (nlohmann::json{{"touches", "purr"}}));
    // UITouches was logged before the loop ran for 1.0, so its date is still the test clock's
    // starting value.
    EXPECT_EQ(byType["event"]["date"].get<double>(), 1700000000.0);
    EXPECT_EQ(byType["timedStart"]["name"], "Timed");
    EXPECT_EQ(byType["timedEnd"]["name"], "Timed");
    EXPECT_NEAR(byType["timedEnd"]["duration"].get<double>(), 1.0, 1e-6);
}

TEST_F(AnalyticsServiceTest, HttpSinkSendsNothingWithoutABaseURL) {
    auto& service = AnalyticsService::shared();
    service.startSession("KEY0123456789ABCDEFG");
    service.logEvent("Anything");
    auto sink = std::dynamic_pointer_cast<HttpAnalyticsSink>(service.sink());
    ASSERT_TRUE(sink);
    // Checked without running the loop: with no base URL the events are dropped at once, not
    // queued for later.
    EXPECT_EQ(sink->pendingCount(), 0);
    EXPECT_EQ(net::URLConnection::activeCount(), 0);

    // An unreachable service loses the event quietly.
    foundation::Config::shared().setValue(HttpAnalyticsSink::kBaseURLSetting, "http://127.0.0.1:9");
    // The session is still open and the sink is the same one, so the new base URL takes effect for
    // this event without a restart.
    service.logEvent("Lost");
    // A failed post must also leave the pending count, or this wait would not succeed.
    EXPECT_TRUE(foundation::RunLoop::main().runUntil([&] { return sink->pendingCount() == 0; }));
}
