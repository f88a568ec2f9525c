/*
 * Drives the grid's load sequence against two loopback REST hosts and checks which requests go
 * out, to which host, and what is left in the cached file, the settings and the notifications. A
 * typical test scripts the answers for the grid path, writes a cached file of a chosen age, starts
 * a load and serves the run loop until nothing is in flight; only then does it look at the
 * recorded requests. Answers have to be set before the load starts, because the server otherwise
 * replies 200 with an empty object.
 */
#include <algorithm>

#include "GridLoadFixture.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace {

using namespace zbtest;

// A small document with its own spacing, to check that the file keeps the
// answer byte for byte.
const std::string kDocument = "{ \"rateAppUrl\" : \"http://rate.example/x\",\n  \"appGroups\": [] }\n";

class GridLoadSequenceTest : public GridLoadTest {
protected:
    // Counts both servers over the whole test. newProcess() does not clear the record, so callers
    // compare running totals.
    int gridRequests() { return static_cast<int>(seen(kGridPath).size()); }
    // Whether the news manager's waiting item file is there.
    static void setNewsWaiting(bool waiting) {
        // The old file goes first in both cases, and the error code overload makes a file that is
        // not there no failure.
        const std::filesystem::path file = KxNewsState::dataSplashFilePath();
        std::error_code ec;
        std::filesystem::remove(file, ec);
        if (!waiting) return;
        std::filesystem::create_directories(file.parent_path());
        ASSERT_TRUE(foundation::PropertyList::writeFile(json{{"newsId", "waiting"}}, file.string()).hasValue());
    }
};

// Without a connection the sequence ends inside the call itself, so the results are checked before
// the loop is served. The pause afterwards only gives a stray request time to show up.
TEST_F(GridLoadSequenceTest, FirstRunOfflinePostsNotCached) {
    setReachability(Status::NotReachable);
    grid->startUpGridLoadSequence();
    EXPECT_EQ(loaded, std::vector<json>{false});
    EXPECT_TRUE(grid->isStartUpGridLoadSequenceDone());
    EXPECT_FALSE(grid->gridUpdateInProgress());
    EXPECT_FALSE(grid->appsGridGroups()) << "no grid was parsed";
    EXPECT_FALSE(grid->rateAppUrl());
    EXPECT_EQ(KxSessionCounter::getCount(), 1) << "the session is counted";
    ASSERT_TRUE(KxEventManager::sharedManager());
    EXPECT_EQ(KxEventManager::sharedManager()->eventsToSend().size(), 1u) << "the new-session event waits";
    linger();
    EXPECT_EQ(gridRequests(), 0);
    EXPECT_FALSE(std::filesystem::exists(gridFile()));
}

// The 503 from the primary makes the chain try the other host. Both tries count, so the request
// counter and the highest completed id end at 2.
TEST_F(GridLoadSequenceTest, FailedPrimaryGoesToTheFallbackAndSavesTheAnswer) {
    answer(kGridPath, [](const std::string& server, int) {
        return server == "primary" ? std::make_pair(503, std::string("busy")) : std::make_pair(200, kDocument);
    });
    std::vector<std::string> saved;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        KxAppsGrid::kGridWasSavedNotification, nullptr, [&](const foundation::Notification& n) {
            // The payload holds the answer as a JSON binary value. Comparing its raw bytes with
            // the document also catches a copy that was parsed and written out again with other
            // spacing.
            auto data = std::any_cast<std::shared_ptr<json>>(n.payload);
            const auto& bytes = (*data)["gData"].get_binary();
            saved.emplace_back(bytes.begin(), bytes.end());
        });
    grid->startUpGridLoadSequence();
    ASSERT_TRUE(grid->gridUpdateInProgress());
    EXPECT_TRUE(loaded.empty()) << "a request is on its way";
    ASSERT_TRUE(settle());

    auto requests = seen(kGridPath);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].server, "primary");
    EXPECT_EQ(requests[1].server, "fallback");
    // The retry must repeat the first try in full: same method, same body and the newsTs key
    // again.
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.body, "ia=");
        EXPECT_TRUE(r.query.count("newsTs")) << "the chain fetches news";
    }
    EXPECT_TRUE(KxHttpProxyHelper::isProxyFallbackActive()) << "stays on after the success";
    EXPECT_EQ(loaded, std::vector<json>{false});
    EXPECT_EQ(readFile(gridFile()), kDocument);
    EXPECT_EQ(saved, std::vector<std::string>{kDocument});
    EXPECT_EQ(grid->rateAppUrl(), "http://rate.example/x");
    EXPECT_EQ(grid->gridRequestsCounter(), 2);
    EXPECT_EQ(grid->gridRequestsMaxIdCompleted(), 2);
    EXPECT_FALSE(foundation::UserDefaults::standard().boolForKey("gViaWifi")) << "fetched over cellular";
}

TEST_F(GridLoadSequenceTest, FourFailuresKeepTheCachedGridAndReportOnce) {
    answer(kGridPath, [](const std::string&, int) { return std::make_pair(503, std::string("busy")); });
    // The reporting address in the cached document leads back to the primary server, so the error
    // report can be counted there under /report/iphone/error.
    const std::string cached =
        json{{"rateAppUrl", "http://cached.example/"}, {"newsReportingUrl", "http://" + primary.authority() + "/report"}}.dump();
    // 90000 s is an hour more than a day (86400 s), so the file is stale enough for a request but
    // still supplies the settings.
    writeCachedGrid(cached, 90000);
    // Sampled inside the notification, since the state at that moment matters. One single false
    // shows both that the notification came once and that the fallback was already off again.
    std::vector<bool> fallbackStates;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        KxAppsGrid::kGridHasBeenLoadedNotification, nullptr,
        [&](const foundation::Notification&) { fallbackStates.push_back(KxHttpProxyHelper::isProxyFallbackActive()); });

    grid->startUpGridLoadSequence();
    EXPECT_EQ(grid->rateAppUrl(), "http://cached.example/") << "the cached settings come first";
    ASSERT_TRUE(settle());
    // The pause and the second settle let the report go out after the chain, and would also bring
    // a fifth grid request to light.
    linger();
    ASSERT_TRUE(settle());

    auto requests = seen(kGridPath);
    ASSERT_EQ(requests.size(), 4u);
    const char* expected[] = {"primary", "fallback", "primary", "fallback"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(requests[i].server, expected[i]) << i;
    EXPECT_EQ(fallbackStates, std::vector<bool>{false}) << "on, off, on and off again";
    EXPECT_EQ(loaded, std::vector<json>{true});
    EXPECT_FALSE(grid->gridUpdateInProgress());
    EXPECT_EQ(readFile(gridFile()), cached) << "the file stays as it was";
    EXPECT_EQ(grid->rateAppUrl(), "http://cached.example/");

    auto reports = seen("/report/iphone/error");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].query.at("reason"), "grid-load");
    EXPECT_EQ(reports[0].method, "GET");
}

// Drops the connection between the first request and its failure, so the chain wants a retry that
// it has no connection for.
TEST_F(GridLoadSequenceTest, ARetryThatCannotStartEndsTheChainAsFailed) {
    // Keeps the first grid request waiting in the server handler until the gate is opened; later
    // ones would pass.
    holdGrid = true;
    answer(kGridPath, [](const std::string&, int) { return std::make_pair(503, std::string()); });
    writeCachedGrid(kDocument, 90000);
    grid->startUpGridLoadSequence();
    // Wait until the request has reached the handler. With the connection gone any earlier, the
    // sequence could end without sending one, as in the offline first run.
    ASSERT_TRUE(runUntil([&] { return primary.gate.waiting() == 1; }));
    setReachability(Status::NotReachable);  // the connection goes
    primary.gate.open("grid");
    ASSERT_TRUE(settle());
    EXPECT_EQ(seen(kGridPath).size(), 1u);
    EXPECT_EQ(loaded, std::vector<json>{true});
    EXPECT_FALSE(grid->gridUpdateInProgress()) << "never left with a request marked in flight";
    EXPECT_TRUE(seen("/report/iphone/error").empty()) << "no connection: no report";
}

TEST_F(GridLoadSequenceTest, TwentySecondsBetweenUnforcedRequests) {
    answer(kGridPath, [](const std::string&, int) { return std::make_pair(200, kDocument); });
    grid->startUpGridLoadSequence();
    ASSERT_TRUE(settle());
    ASSERT_EQ(gridRequests(), 1);
    // With no file each call finds a reason to load, so only the gap between requests can hold one
    // back.
    std::filesystem::remove(gridFile());  // stale now

    auto& loop = foundation::RunLoop::main();
    loop.runFor(5.0);
    grid->updateGridItemsIfNeeded();
    // 5.0 + 14.9 = 19.9 s since the first load, just inside the gap; the 0.2 s further down makes
    // it 20.1 s and lets the request through.
    loop.runFor(14.9);
    grid->updateGridItemsIfNeeded();
    linger();
    EXPECT_EQ(gridRequests(), 1) << "within 20 s of the last start";
    loop.runFor(0.2);
    grid->updateGridItemsIfNeeded();
    ASSERT_TRUE(settle());
    auto requests = seen(kGridPath);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[1].query.count("newsTs")) << "a later single request fetches no news";
    EXPECT_EQ(loaded, (std::vector<json>{false, false}));
}

TEST_F(GridLoadSequenceTest, ForcedRefreshRequestsOnceAndNeverDoublesOneInFlight) {
    answer(kGridPath, [](const std::string&, int) { return std::make_pair(200, kDocument); });
    grid->startUpGridLoadSequence();
    ASSERT_TRUE(settle());
    foundation::RunLoop::main().runFor(5.0);

    // A fresh grid, inside the 20 s: only the force flag asks.
    grid->updateGridItemsIfNeeded();
    linger();
    EXPECT_EQ(gridRequests(), 1);
    // The flag is used up by the next call: it gets past both the fresh file and the 20 s, and is
    // cleared at once.
    grid->setForceGridRefreshFlag(true);
    grid->updateGridItemsIfNeeded();
    EXPECT_FALSE(grid->forceGridRefreshFlag());
    ASSERT_TRUE(grid->gridUpdateInProgress());
    // Forced again while that request is on its way: no second request.
    grid->setForceGridRefreshFlag(true);
    grid->updateGridItemsIfNeeded();
    EXPECT_FALSE(grid->forceGridRefreshFlag());
    ASSERT_TRUE(settle());
    linger();
    // One request from the start-up and one from the first forced call. The second force was
    // cleared and dropped, not kept for later.
    EXPECT_EQ(gridRequests(), 2);
    EXPECT_EQ(loaded.size(), 2u);
}

TEST_F(GridLoadSequenceTest, RefreshRule) {
    answer(kGridPath, [](const std::string&, int) { return std::make_pair(200, kDocument); });
    // A cached file with its age in seconds, the connection now and the stored gViaWifi flag; the
    // last field tells whether a load must start. The limit is a day, 86400 s: 86401 asks and
    // 86399 does not. A negative age dates the file ahead of the clock, and -86401 asks too.
    struct Case {
        const char* name;
        std::string bytes;
        double age;
        Status net;
        bool viaWifi;
        bool newsWaiting;
        bool requests;
    } cases[] = {
        {"a day and a second old", kDocument, 86401, Status::ReachableViaWWAN, false, false, true},
        {"a second short of a day", kDocument, 86399, Status::ReachableViaWWAN, false, false, false},
        {"fetched over cellular, Wi-Fi now", kDocument, 86399, Status::ReachableViaWiFi, false, false, true},
        {"the same with news waiting", kDocument, 86399, Status::ReachableViaWiFi, false, true, false},
        {"fetched over Wi-Fi, Wi-Fi now", kDocument, 86399, Status::ReachableViaWiFi, true, false, false},
        {"dated in the future by more than a day", kDocument, -86401, Status::ReachableViaWWAN, false, false, true},
        {"a fresh file that is not JSON", "{\"rateAppUrl\": ", 10, Status::ReachableViaWWAN, false, false, true},
        {"a fresh file that is not an object", "[1, 2]", 10, Status::ReachableViaWWAN, false, false, true},
    };
    int expectedRequests = 0;
    for (const auto& c : cases) {
        // Each case needs its own process, or the 20 s gap after an earlier case's request would
        // suppress this one. The files and the defaults on disk outlive the process, so every
        // input is written again afterwards.
        newProcess();
        writeCachedGrid(c.bytes, c.age);
        setReachability(c.net);
        foundation::UserDefaults::standard().setBool(c.viaWifi, "gViaWifi");
        setNewsWaiting(c.newsWaiting);
        grid->updateGridItemsIfNeeded();
        // Has to be read before the loop is served, because the request is no longer in progress
        // once it has completed.
        EXPECT_EQ(grid->gridUpdateInProgress() != nullptr, c.requests) << c.name;
        ASSERT_TRUE(settle());
        if (c.requests) ++expectedRequests;
        // The servers' record runs on through all cases, hence the running total instead of 0 or
        // 1.
        EXPECT_EQ(gridRequests(), expectedRequests) << c.name;
    }
}

// The transfer succeeds with status 200 but the body is not JSON. That counts as a failed load
// without sending the chain to the other host.
TEST_F(GridLoadSequenceTest, UnusableAnswerIsAFailure) {
    answer(kGridPath, [](const std::string&, int) { return std::make_pair(200, std::string("<html>oops</html>")); });
    writeCachedGrid(json{{"newsReportingUrl", "http://" + primary.authority() + "/report"}}.dump(), 90000);
    grid->startUpGridLoadSequence();
    ASSERT_TRUE(settle());
    foundation::RunLoop::main().runFor(0.01);  // reports go out one after the other
    ASSERT_TRUE(settle());
    EXPECT_EQ(seen(kGridPath).size(), 1u) << "an answer came: no retry";
    EXPECT_EQ(loaded, std::vector<json>{true});
    std::vector<std::string> reasons;
    for (const auto& r : seen("/report/iphone/error")) reasons.push_back(r.query.at("reason"));
    // Two reports in this order: the parse failure of the download, then the failed load as a
    // whole.
    EXPECT_EQ(reasons, (std::vector<std::string>{"grid-parse-dl", "grid-load"}));
    // The cached file still has its own text, so the HTML was not saved over it.
    EXPECT_NE(readFile(gridFile()).find("newsReportingUrl"), std::string::npos);
}

TEST_F(GridLoadSequenceTest, DocumentWithTooManyGroupsIsRefusedWithALogLine) {
    // The text starts with one group and the loop adds kMaxGridGroups more, which makes exactly
    // one too many.
    std::string many = R"({"rateAppUrl": "http://rate.example/new", "appGroups": [{})";
    for (size_t g = 0; g < KxAppsGrid::kMaxGridGroups; ++g) many += ",{}";
    many += "]}";
    answer(kGridPath, [many](const std::string&, int) { return std::make_pair(200, many); });
    const std::string cached = json{{"rateAppUrl", "http://rate.example/cached"}}.dump();
    writeCachedGrid(cached, 90000);
    std::vector<std::string> log;
    foundation::Log::setSink([&](const std::string& line) { log.push_back(line); });
    grid->startUpGridLoadSequence();
    ASSERT_TRUE(settle());
    // The sink writes into the local vector, so it must not stay set once that vector is gone.
    foundation::Log::setSink(nullptr);
    EXPECT_NE(std::find(log.begin(), log.end(), "Grid document refused: The grid document has more than " +
                                                    std::to_string(KxAppsGrid::kMaxGridGroups) + " groups."),
              log.end());
    EXPECT_EQ(grid->rateAppUrl(), "http://rate.example/cached");
    EXPECT_EQ(readFile(gridFile()), cached);
}

TEST_F(GridLoadSequenceTest, NewsCheckFollowsTheRequest) {
    answer(kGridPath, [](const std::string&, int) { return std::make_pair(200, kDocument); });
    auto& news = KxNewsState::shared();
    zbtest::GridNotices notices;
    std::optional<std::string> stepAtStart;
    // Records the step at the moment the check starts, as it may change later in the load.
    auto started = foundation::NotificationCenter::defaultCenter().addObserver(
        KxNewsState::kNewsCheckStartedNotification, nullptr,
        [&](const foundation::Notification&) { stepAtStart = news.loadStep(); });
    grid->startUpGridLoadSequence();
    EXPECT_EQ(stepAtStart, "grid-check");
    EXPECT_TRUE(news.isNewsCheckInProgress());
    EXPECT_TRUE(news.didStartNewNewsRequest());
    EXPECT_FALSE(news.didEndNewNewsRequest()) << "the request is in flight";
    ASSERT_TRUE(settle());
    EXPECT_TRUE(news.didEndNewNewsRequest());
    // The news manager ends the check of a fresh grid; the grid only after a failure.
    EXPECT_EQ(notices.notices, (std::vector<std::string>{"session start", "check started", "document"}));

    // A step already set stays; a failed load ends the check.
    news.setLoadStep("news-show");
    answer(kGridPath, [](const std::string&, int) { return std::make_pair(500, std::string()); });
    // Cleared so that the list below covers the second load alone.
    notices.clear();
    // Called directly because the file just saved is fresh, so updateGridItemsIfNeeded() would
    // find no reason to ask.
    grid->updateGridItems(std::nullopt);
    ASSERT_TRUE(settle());
    EXPECT_EQ(news.loadStep(), "news-show");
    EXPECT_EQ(notices.notices, (std::vector<std::string>{"check started", "news error grid-load", "check ended"}));
    EXPECT_FALSE(news.isNewsCheckInProgress());
}

}  // namespace
