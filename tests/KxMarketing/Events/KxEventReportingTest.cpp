/*
 * Exercises the reporting channel, which sends each report as a GET request of its own instead of
 * batching. A launch starts the session; reports are logged through static calls, stored with
 * their failure counts in nr.plist, and sent in turn to a local server that the configuration
 * lists as a maker host. Failures are counted per report across launches and per launch across
 * reports, and the tests tell the two limits apart. Later tests cover exit reports, the grid load
 * sequence that starts both channels, the debug log, the session counter and damaged archives.
 */
#include <filesystem>
#include <fstream>

#include "support/EventsFixture.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/PropertyList.h"

using nlohmann::json;
using Status = net::Reachability::Status;

namespace {

class KxEventReportingTest : public zbtest::EventsTest {
protected:
    void SetUp() override {
        EventsTest::SetUp();
        serve("GET", R"(/report/iphone/([a-z_-]+))");
        startMakerServer();
        // The reporting server is one of the maker's hosts.
        foundation::Config::shared().setValue("/makerHosts", json::array({"127.0.0.1:" + std::to_string(server.port)}));
        // The channel appends /iphone/ and the report type to this base, which gives the path
        // served above.
        grid->setNewsReportingUrl("http://127.0.0.1:" + std::to_string(server.port) + "/report");
    }

    // A launch: the channels start as the grid load sequence starts them.
    void launch() {
        // newProcess comes first because the counter rises only once per launch; the increase then
        // brings up the shared channels.
        newProcess();
        KxSessionCounter::increaseCount();
    }

    // Not to be used before a session start, as sharedReporting is null until then.
    static KxEventReporting& reporting() { return *KxEventReporting::sharedReporting(); }

    static json archive() {
        auto plist = foundation::PropertyList::readFile(foundation::AppHome::documents() / "nr.plist");
        return plist ? plist->value("er", json()) : json();
    }

    // Received 2.5 s before the clock's starting time, which gives the cache duration a known
    // offset.
    static KxNewsReportItem newsItem() {
        KxNewsReportItem news;
        news.newsReportingSession = 1;
        news.newsReportingId = "rep-7";
        news.newsId = "news-3";
        news.receivedTime = 1700000000.0 - 2.5;
        return news;
    }
};

TEST_F(KxEventReportingTest, AReportIsSentAsAGetWithItsParameters) {
    launch();
    // Moves the clock on after the launch: the session is 1.5 s old and the item 2.5 + 1.5 = 4 s,
    // hence sessionDuration 1500 and cacheDuration 4000 in milliseconds.
    foundation::RunLoop::main().runFor(1.5);
    KxEventReporting::logEvent("got-news", newsItem(), json{{"duration", "120"}, {"lc", "xx"}}, true);
    ASSERT_TRUE(settle(1));
    auto req = seen()[0];
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.path, "/report/iphone/got-news");
    json expected = {
        {"duration", "120"},      {"lc", "xx"},  // the caller's value replaces the standard one
        {"uid", KxUtils::appUUID()}, {"v", foundation::Bundle::main().version()},
        {"wifi", "true"},         {"jb", "0"},
        {"lv", "2.24.5"},         {"reportingId", "rep-7"},
        {"newsId", "news-3"},     {"cacheDuration", "4000"},
        {"sessions", "1"},        {"currentSession", "1"},
        {"sessionDuration", "1500"}, {"rts", "1700000001500"},
    };
    for (const auto& [key, value] : expected.items()) EXPECT_EQ(req.param(key), value.get<std::string>()) << key;
    EXPECT_EQ(req.param("rp"), "<none>");
    EXPECT_TRUE(reporting().eventsToSend().empty());
    EXPECT_EQ(archive()["ea"], json::array());
}

// Two limits work together: three failures in a row stop a launch's sending, and five in total
// drop the report. The report's own count is archived, so it reaches 3 in the first launch and
// goes on to 4 and 5 in the next.
TEST_F(KxEventReportingTest, AReportIsDroppedAfterItsFifthFailure) {
    setStatuses([](int) { return 503; });
    launch();
    KxEventReporting::logEventErrorForNewsItem(std::nullopt, "grid-load", true);
    // Three failures in a row end this launch's sending, 0.01 s apart.
    for (size_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(settle(n));
        foundation::RunLoop::main().runFor(0.01);
    }
    // Ten more seconds without a fourth request show that sending has stopped and is not merely
    // delayed.
    foundation::RunLoop::main().runFor(10.0);
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(seenCount(), 3u);
    ASSERT_EQ(reporting().eventsToSend().size(), 1u);
    EXPECT_EQ(archive()["ea"][0]["kRetryC"], 3);

    // The next launch tries twice more, then drops the report for good.
    launch();
    for (size_t n = 4; n <= 5; ++n) {
        ASSERT_TRUE(settle(n));
        foundation::RunLoop::main().runFor(0.01);
    }
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(seenCount(), 5u);
    EXPECT_TRUE(reporting().eventsToSend().empty());
    EXPECT_EQ(archive()["ea"], json::array());
    // Without a news item the counts are the session counts + 1.
    EXPECT_EQ(seen()[4].param("currentSession"), "3");
    // The two counts differ because sessions is fixed when the report is made, 1 + 1 = 2, while
    // currentSession is taken when it is sent, 2 + 1 = 3.
    EXPECT_EQ(seen()[4].param("sessions"), "2") << "made in the first launch";
}

TEST_F(KxEventReportingTest, ASuccessResetsTheRunsFailureCount) {
    // Fails twice, succeeds, then fails three times more.
    setStatuses([](int n) { return n == 2 ? 200 : 503; });
    launch();
    KxEventReporting::logEvent("load", std::nullopt, json{{"duration", "1"}}, true);
    KxEventReporting::logEvent("load", std::nullopt, json{{"duration", "2"}}, false);
    // Requests 0 and 1 fail and 2 succeeds for the first report; 3, 4 and 5 fail for the second.
    // Without the reset the launch's limit would be reached at request 3, and 4 and 5 would not
    // come.
    for (size_t n = 1; n <= 6; ++n) {
        ASSERT_TRUE(settle(n)) << n;
        foundation::RunLoop::main().runFor(0.01);
    }
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(seenCount(), 6u);
    auto all = seen();
    EXPECT_EQ(all[2].param("duration"), "1");
    EXPECT_EQ(all[3].param("duration"), "2");
    EXPECT_EQ(reporting().sessionRetryCount(), 3);
    ASSERT_EQ(reporting().eventsToSend().size(), 1u);
    EXPECT_EQ(reporting().eventsToSend()[0]->retryCount(), 3);
}

TEST_F(KxEventReportingTest, QueueLimitAndWhatIsNotRecorded) {
    setReachability(Status::NotReachable);
    KxEventReporting::logEvent("load", std::nullopt, json::object(), false);
    EXPECT_EQ(KxEventReporting::sharedReporting(), nullptr) << "before the session start nothing is recorded";
    launch();

    // Offline an error asked only with a connection is not even recorded.
    KxEventReporting::logEventErrorForNewsItem(std::nullopt, "grid-load", true);
    KxEventReporting::logEventNoImpForNewsItemWithReason(std::nullopt, "too-old");
    KxEventReporting::logEvent("", std::nullopt, json::object(), false);
    EXPECT_TRUE(reporting().eventsToSend().empty());

    // logEvent records offline as well, unlike the two news item calls above. A report is refused
    // only when more than 50 are already queued, so the real maximum is 51.
    for (int i = 0; i < 50; ++i) KxEventReporting::logEvent("load", std::nullopt, json::object(), false);
    KxEventReporting::logEvent("load", std::nullopt, json::object(), false);
    EXPECT_EQ(reporting().eventsToSend().size(), 51u) << "with 50 queued a 51st is accepted";
    KxEventReporting::logEvent("load", std::nullopt, json::object(), false);
    EXPECT_EQ(reporting().eventsToSend().size(), 51u);
    EXPECT_EQ(archive()["ea"].size(), 51u);

    // A reporting URL that is not the maker's switches reporting off.
    reporting().setEventsToSend({});
    // The queue was emptied first, since at 51 a report would be dropped for lack of room and the
    // URL would go untested. In the last address the host is what follows the @; x is only user
    // information.
    for (const char* url : {"http://reports.example.org/r", "ftp://127.0.0.1/r", "", "http://x@evil.example/r"}) {
        grid->setNewsReportingUrl(std::string(url));
        EXPECT_FALSE(KxEventReporting::isReportingEnabled()) << url;
        KxEventReporting::logEvent("load", std::nullopt, json::object(), false);
    }
    grid->setNewsReportingUrl(std::nullopt);
    KxEventReporting::logEvent("load", std::nullopt, json::object(), false);
    EXPECT_TRUE(reporting().eventsToSend().empty());
}

// Reports the exit in different load steps: the step goes along each time, the duration only for
// news-show. With no step set the report says startup, and appWillExit(false) gives the reason
// exit instead of bg.
TEST_F(KxEventReportingTest, ExitReportCarriesDurationOnlyWhileTheNewsShows) {
    setReachability(Status::NotReachable);
    launch();
    auto& news = KxNewsState::shared();
    const std::filesystem::path splash = KxNewsState::dataSplashFilePath();
    std::filesystem::create_directories(splash.parent_path());
    ASSERT_TRUE(foundation::PropertyList::writeFile(json{{"newsId", "news-3"}, {"reportingId", "rep-7"}}, splash.string()).hasValue());
    news.setLoadStep("news-show");
    // The timestamp counts seconds from the foundation reference date, so the offset to 1970 is
    // subtracted. Three seconds on screen become a duration of 3000 ms.
    news.setNewsShownTimestamp(1700000000.0 - 3.0 - foundation::kReferenceDate1970);
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.post(foundation::AppLifecycle::kDidEnterBackgroundNotification);
    EXPECT_TRUE(reporting().eventsToSend().empty()) << "offline: no exit report";

    setReachability(Status::ReachableViaWiFi);
    center.post(foundation::AppLifecycle::kDidEnterBackgroundNotification);
    news.setLoadStep("news-load");
    center.post(foundation::AppLifecycle::kDidEnterBackgroundNotification);
    news.setLoadStep(std::nullopt);
    reporting().appWillExit(false);
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(seenCount(), 0u) << "queued, not sent";

    const auto& q = reporting().eventsToSend();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0]->type(), "exit");
    EXPECT_EQ(q[0]->params()["step"], "news-show");
    EXPECT_EQ(q[0]->params()["reason"], "bg");
    EXPECT_EQ(q[0]->params()["duration"], "3000");
    EXPECT_EQ(q[1]->params()["step"], "news-load");
    EXPECT_FALSE(q[1]->params().contains("duration"));
    EXPECT_EQ(q[2]->params()["step"], "startup");
    EXPECT_EQ(q[2]->params()["reason"], "exit");
}

TEST_F(KxEventReportingTest, TheChannelsFollowTheGridLoadSequence) {
    setReachability(Status::NotReachable);
    const std::filesystem::path splash = KxNewsState::dataSplashFilePath();
    std::filesystem::create_directories(splash.parent_path());
    ASSERT_TRUE(foundation::PropertyList::writeFile(json{{"newsId", "news-3"}, {"reportingId", "rep-7"}}, splash.string()).hasValue());
    // Counts only the grid-parse errors, so that other reports in the queue do not disturb the
    // totals.
    auto gridParseErrors = [] {
        size_t n = 0;
        for (const auto& e : reporting().eventsToSend())
            if (e->type() == "error" && e->params().value("reason", "") == "grid-parse") ++n;
        return n;
    };

    EXPECT_EQ(KxSessionCounter::getCount(), 0);
    grid->startUpGridLoadSequence();  // offline: nothing is requested
    EXPECT_EQ(KxSessionCounter::getCount(), 1) << "the load sequence starts the session";
    ASSERT_TRUE(KxEventReporting::sharedReporting());
    ASSERT_TRUE(KxEventManager::sharedManager());

    // Setting the flag on the grid changes nothing in the event channel; the mark appears there
    // once request parameters are built with it.
    grid->setSendRewardedPushParam(true);
    EXPECT_FALSE(KxEventManager::rewardedPushInSession());
    grid->gridUrlParameters("kxzibbo", false);
    EXPECT_TRUE(KxEventManager::rewardedPushInSession()) << "the request carries the rewarded push";

    EXPECT_FALSE(grid->updateAppsGridWithJSONStr(std::string("not a document"), false));
    ASSERT_EQ(gridParseErrors(), 1u);
    const auto& error = *reporting().eventsToSend().back();
    EXPECT_EQ(error.params().value("newsId", ""), "news-3") << "for the waiting item: " << error.params().dump();

    // Channels of a context's own hide those of the context it was made
    // over: each failure is reported once.
    foundation::Context::current().provide<KxEventChannels>(std::make_shared<KxEventChannels>());
    // One more failure must raise the total from 1 to 2; if the new and the outer channels both
    // reacted, it would be 3.
    EXPECT_FALSE(grid->updateAppsGridWithJSONStr(std::string("not a document"), false));
    EXPECT_EQ(gridParseErrors(), 2u);
}

TEST_F(KxEventReportingTest, DebugLogLeavesTheUserIdOut) {
    launch();
    KxNewsState::shared().setDebugMode(true);
    KxEventReporting::logEvent("load", std::nullopt, json{{"duration", "9"}}, true);
    ASSERT_TRUE(settle(1));
    auto log = zbtest::readFile(foundation::AppHome::documents() / "reporting_log.txt");
    // The clock's 1700000000 s read as 22:13:20 in UTC. rfind with position 0 matches only at the
    // start, so nothing may precede the time.
    EXPECT_EQ(log.rfind("2023-11-14 22:13:20 +0000 (R0): http://127.0.0.1:", 0), 0u) << log;
    EXPECT_NE(log.find("duration=9"), std::string::npos);
    EXPECT_EQ(log.find("uid="), std::string::npos);
    // The user id is looked for by value as well as by parameter name, so logging it under another
    // name would also fail here.
    EXPECT_EQ(log.find(KxUtils::appUUID()), std::string::npos);
}

TEST_F(KxEventReportingTest, SessionCounterCountsOncePerLaunch) {
    EXPECT_EQ(KxSessionCounter::getCount(), 0);
    KxSessionCounter::increaseCount();
    // A second increase within the same launch is ignored; a new launch or a return to the
    // foreground adds to the count.
    KxSessionCounter::increaseCount();
    EXPECT_EQ(KxSessionCounter::getCount(), 1);
    EXPECT_EQ(KxSessionCounter::getCountAsObject(), json(1));
    ASSERT_TRUE(KxEventReporting::sharedReporting());
    ASSERT_TRUE(KxEventManager::sharedManager());
    // A separate defaults object reads the file itself, so a value held only in memory would not
    // pass.
    foundation::UserDefaults onDisk(foundation::UserDefaults::standardPath());
    EXPECT_EQ(onDisk.integerForKey("kxer_sct"), 1) << "written at once";
    launch();
    EXPECT_EQ(KxSessionCounter::getCount(), 2);
    KxSessionCounter::increaseCountDidEnterForeground();
    EXPECT_EQ(KxSessionCounter::getCount(), 3);
}

TEST_F(KxEventReportingTest, DamagedArchiveStartsEmpty) {
    auto path = foundation::AppHome::documents() / "nr.plist";
    std::filesystem::create_directories(path.parent_path());
    // The text breaks off after the key, with its value and the closing tags missing, so nothing
    // can be read and the queue starts empty.
    zbtest::writeFile(path, "<plist><dict><key>er</key>");
    EXPECT_TRUE(KxEventReporting::loadEvents()->eventsToSend().empty());
    // The second entry has no kType and is dropped. The first keeps its retry count, but loses the
    // numeric parameter n, since only text parameters are restored for reports.
    json root = {{"er", {{"ea", json::array({json{{"kType", "load"}, {"kRetryC", 2}, {"kParams", {{"a", "b"}, {"n", 1}}}},
                                              json{{"kRetryC", 1}}})}}}};
    ASSERT_TRUE(foundation::PropertyList::writeFile(root, path).hasValue());
    auto r = KxEventReporting::loadEvents();
    ASSERT_EQ(r->eventsToSend().size(), 1u);
    EXPECT_EQ(r->eventsToSend()[0]->retryCount(), 2);
    EXPECT_EQ(r->eventsToSend()[0]->params(), json({{"a", "b"}}));
}

}  // namespace
