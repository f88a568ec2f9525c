/*
 * Drives the provider that shows a news page as an interstitial, from the endpoint request through
 * the loading of the page to its display and close. A local server plays the endpoint, with the
 * status and body a test sets through setAnswer(), and a recording delegate counts what the
 * mediation controller would hear. A test calls configure() to point the app's attributes at the
 * endpoint, requests an ad, and turns the loop until the reports or the screen it waits for are
 * there. The endpoint's handler runs on a server thread, so its answer and the recorded queries
 * are shared under one mutex.
 */
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KxAds/interstitial/KxInterstitialNewsAd.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "support/NewsFixture.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/net/Reachability.h"
#include "support/ChildModeSwitch.h"

using nlohmann::json;
using Strings = std::vector<std::string>;

namespace {

// What the mediation controller hears from the provider.
class RecordingProviderDelegate : public KxInterstitialAdsDelegate {
public:
    int ready = 0, failed = 0, dismissed = 0, willBeShown = 0;
    // Empty until a test sets it, and then lock() gives null: this is how a display without a
    // parent is tried.
    std::weak_ptr<ui::ViewController> parent;
    void interstitalAdReady(KxInterstitialAdsProviderBase&) override { ++ready; }
    void interstitalAdFailed(KxInterstitialAdsProviderBase&) override { ++failed; }
    void interstitalAdWasDismissed(KxInterstitialAdsProviderBase&) override { ++dismissed; }
    void interstitalAdWillBeShown(KxInterstitialAdsProviderBase&) override { ++willBeShown; }
    std::shared_ptr<ui::ViewController> fullScreenAdControllerParent() override { return parent.lock(); }
    bool interstitalAdIsChildDirected(KxInterstitialAdsProviderBase&) override { return false; }
    int reports() const { return ready + failed + dismissed + willBeShown; }
};

class InterstitialNewsAdTest : public zbtest::NewsTest {
protected:
    void addRoutes() override {
        // The interstitial endpoint answers what the test sets.
        server.server.Get("/kxint", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(endpointMutex);
            std::map<std::string, std::string> query;
            // emplace keeps the first value of a repeated parameter, so a count of 1 in the tests
            // means present, not sent exactly once.
            for (const auto& [k, v] : req.params) query.emplace(k, v);
            endpointQueries.push_back(std::move(query));
            res.status = endpointStatus;
            res.set_content(endpointBody, "application/json");
        });
    }
    void SetUp() override {
        NewsTest::SetUp();
        // The news check state is shared, not owned by a screen, so each test starts with it
        // ended.
        KxNews::setNewsCheckEnded();
        recorder = std::make_shared<RecordingProviderDelegate>();
        ad = KxInterstitialNewsAd::sharedNewsAd();
        ad->setDelegate(recorder);
    }
    void TearDown() override {
        ad.reset();
        NewsTest::TearDown();
    }
    std::string endpoint() const { return base() + "/kxint"; }
    void setAnswer(int status, std::string body) {
        std::lock_guard<std::mutex> lock(endpointMutex);
        endpointStatus = status;
        endpointBody = std::move(body);
    }
    std::vector<std::map<std::string, std::string>> queries() {
        std::lock_guard<std::mutex> lock(endpointMutex);
        return endpointQueries;
    }
    // The endpoint's answer names a page item (and a container SHA-1).
    json answerItem(std::optional<std::string> sha = std::nullopt) const {
        json item = pageItem("1700000000");
        // Without a digest the field is left out altogether, which the provider must read as no
        // digest.
        if (sha) item["newsContainerSha1"] = *sha;
        return item;
    }
    void configure(const std::string& url) {
        grid->setAdAttributes(json{{"kxInterstitials", {{"url", url}, {"channelId", "c1"}}}});
    }
    // Runs until the provider has reported (or the server is done).
    bool settleReports(int n) {
        // Waits for the reports and for the last request to finish. The count runs from the
        // recorder's creation, so a test with several rounds passes a growing n or resets the
        // counters.
        return runUntil([&] { return recorder->reports() >= n && KxAsyncHttpRequest::inFlightCount() == 0; });
    }

    std::mutex endpointMutex;
    int endpointStatus = 200;
    std::string endpointBody = "{}";
    std::vector<std::map<std::string, std::string>> endpointQueries;
    std::shared_ptr<RecordingProviderDelegate> recorder;
    KxInterstitialNewsAd::Ptr ad;
};

TEST_F(InterstitialNewsAdTest, TheQueryFollowsTheEndpointsOwnAndCarriesTheTime) {
    // A 500 ends each request quickly with a failure; only the query it carried matters here.
    setAnswer(500, "{}");
    // Switched on beforehand, so that the missing "rp" below shows the request leaves the flag
    // out, and the last check that it puts it back.
    grid->setSendRewardedPushParam(true);
    struct Case {
        std::string url;
        std::string channel;
    } cases[] = {{endpoint(), "plain"}, {endpoint() + "?channel=c1", "c1"}};
    for (const auto& c : cases) {
        configure(c.url);
        ASSERT_TRUE(ad->requestNewAd()) << c.url;
        EXPECT_TRUE(settleReports(1));
        // Back to 0, or settleReports(1) would be satisfied in the second round by the first
        // round's failure.
        recorder->failed = 0;
    }
    auto seen = queries();
    ASSERT_EQ(seen.size(), 2u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].count("channel"), i == 1 ? 1u : 0u) << "the endpoint's own query stays";
        // An endpoint that already has a query must be continued with "&": a second "?" would run
        // the next parameter into the value of "channel".
        EXPECT_EQ(seen[i].count("appname"), 1u) << "the standard query follows after " << (i ? "&" : "?");
        EXPECT_EQ(seen[i].count("uid"), 1u);
        EXPECT_EQ(seen[i].count("rp"), 0u) << "no rewarded-push flag in this request";
        ASSERT_EQ(seen[i].count("ts"), 1u);
        // Comparing with the present time works only while the clock has not moved since the
        // requests were made.
        EXPECT_EQ(seen[i]["ts"], KxUtils::getDurationStringInMs(foundation::Clock::now()));
    }
    EXPECT_TRUE(grid->sendRewardedPushParam()) << "the flag is back as it was";
}

TEST_F(InterstitialNewsAdTest, OnlyTheMakersHostsAreAsked) {
    // The same server under a name that is not one of the maker's hosts.
    configure("http://127.0.0.3:" + std::to_string(server.port) + "/kxint");
    EXPECT_FALSE(ad->requestNewAd());
    // The host is accepted this time, so the scheme alone causes the refusal.
    configure("ftp://" + authority() + "/kxint");
    EXPECT_FALSE(ad->requestNewAd());
    grid->setAdAttributes(json{{"kxInterstitials", {{"channelId", "c1"}}}});
    EXPECT_FALSE(ad->requestNewAd()) << "no url";
    grid->setAdAttributes(std::nullopt);
    EXPECT_FALSE(ad->requestNewAd()) << "no configuration";
    EXPECT_FALSE(ad->requestNewAdWithUrl(std::nullopt, std::nullopt));
    // Gives a request sent by mistake the time to arrive before the empty list is checked.
    foundation::RunLoop::main().runFor(1);
    EXPECT_TRUE(queries().empty());
    // The refusal is told by the return value alone; no failure is reported as well.
    EXPECT_EQ(recorder->reports(), 0);
}

// The bodies are, in turn, an array, a bare string, broken JSON and an object without the fields
// of a page. The last one is a good page sent with a 404, so the status counts even when the body
// would do.
TEST_F(InterstitialNewsAdTest, AnswersThatAreNotAPageItemFail) {
    configure(endpoint());
    struct Case {
        int status;
        std::string body;
    } cases[] = {
        {200, "[1, 2]"},
        {200, "\"text\""},
        {200, "{not json"},
        {200, R"({"newsId": "n1"})"},
        {404, answerItem().dump()},
    };
    int n = 0;
    for (const auto& c : cases) {
        setAnswer(c.status, c.body);
        ASSERT_TRUE(ad->requestNewAd());
        // Failures add up over the cases, so the round's number is also the number of reports to
        // wait for.
        EXPECT_TRUE(settleReports(++n)) << c.body;
        EXPECT_EQ(recorder->failed, n) << c.status << " " << c.body;
        EXPECT_FALSE(ad->newsAdView()) << c.body;
    }
    EXPECT_EQ(recorder->ready, 0);
}

TEST_F(InterstitialNewsAdTest, TheContainerIsUsedOnlyWhenTheDigestsAgree) {
    configure(endpoint());
    // 40 characters, the length of a SHA-1 in hex. The cases answer with another digest, with none
    // and with this same one, and only the last may fetch the container.
    const std::string gridSha(40, 'a');
    grid->setNewsZIPIndexSHA1(gridSha);
    struct Case {
        std::optional<std::string> answerSha;
        bool containerAsked;
    } cases[] = {{std::string(40, 'b'), false}, {std::nullopt, false}, {gridSha, true}};
    for (const auto& c : cases) {
        // The server's record grows over the cases, so each one looks only for requests added
        // since this point.
        const size_t before = paths("/news/" + gridSha + ".zip").size();
        setAnswer(200, answerItem(c.answerSha).dump());
        ASSERT_TRUE(ad->requestNewAd());
        ASSERT_TRUE(runUntil([&] { return ad->newsAdView() != nullptr; }));
        // Drained, run for a second and drained again, so that a container request that starts
        // late is also seen; otherwise its absence would prove nothing.
        drain();
        foundation::RunLoop::main().runFor(1);
        drain();
        EXPECT_EQ(ad->newsContainerSha1(), c.answerSha);
        EXPECT_EQ(ad->newsAdView()->doNotLoadNewsFromCachedIndexHTML(), !c.containerAsked);
        EXPECT_EQ(paths("/news/" + gridSha + ".zip").size() > before, c.containerAsked)
            << c.answerSha.value_or("(none)");
    }
}

TEST_F(InterstitialNewsAdTest, ALoadedPageIsShownWithACrossDissolveAndItsCloseIsReported) {
    configure(endpoint());
    setAnswer(200, answerItem().dump());
    EXPECT_FALSE(ad->displayAd()) << "nothing loaded";
    ASSERT_TRUE(ad->requestNewAd());
    ASSERT_TRUE(runUntil([&] { return recorder->ready == 1; }));
    EXPECT_TRUE(ad->isAdReady());
    auto screen = ad->newsAdView();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->canOpenExternalLinks()) << "outside child mode";
    EXPECT_EQ(screen->newsItem()->newsId(), "n-1700000000");

    // The refusal must not use up the ad: the same one is displayed below as soon as there is a
    // parent.
    EXPECT_FALSE(ad->displayAd()) << "no parent";
    EXPECT_EQ(recorder->willBeShown, 0) << "a refused display reports nothing";
    recorder->parent = mainScreen;
    ASSERT_TRUE(ad->displayAd());
    EXPECT_EQ(recorder->willBeShown, 1);
    // No longer ready once displayed, although the provider keeps the screen until it is closed.
    EXPECT_FALSE(ad->isAdReady());
    EXPECT_EQ(mainScreen->presentedViewController(), screen.get());
    EXPECT_EQ(screen->modalTransitionStyle(), ui::ModalTransitionStyle::CrossDissolve);
    EXPECT_EQ(screen->modalPresentationStyle(), ui::ModalPresentationStyle::FullScreen);
    // Read before the loop runs on, while the clock still stands at the moment of the display.
    EXPECT_DOUBLE_EQ(screen->newsDisplayTime(), foundation::Clock::now() - 978307200);
    foundation::RunLoop::main().runFor(1);

    screen->userClickedCloseButton();
    foundation::RunLoop::main().runFor(1);
    EXPECT_EQ(recorder->dismissed, 1);
    EXPECT_FALSE(ad->newsAdView()) << "the screen is released";
    EXPECT_EQ(mainScreen->presentedViewController(), nullptr);
}

TEST_F(InterstitialNewsAdTest, InChildModeThePageOpensNoLinkOutside) {
    // Switched on before the request, so that the screen is made in child mode.
    zbtest::installChildModeSwitch(true);
    configure(endpoint());
    setAnswer(200, answerItem().dump());
    ASSERT_TRUE(ad->requestNewAd());
    ASSERT_TRUE(runUntil([&] { return ad->newsAdView() != nullptr; }));
    EXPECT_FALSE(ad->newsAdView()->canOpenExternalLinks());
}

TEST_F(InterstitialNewsAdTest, ALoadErrorFailsAndIsReportedAsCdnLoadOnlyWithAConnection) {
    configure(endpoint());
    setAnswer(200, answerItem().dump());
    struct Case {
        net::Reachability::Status reach;
        Strings reports;
    } cases[] = {{net::Reachability::Status::NotReachable, {}},
                 {net::Reachability::Status::ReachableViaWiFi, {"error cdn-load"}}};
    int n = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(ad->requestNewAd());
        // Each round first loads a page successfully, so ready is one ahead of n until the failure
        // below raises n.
        ASSERT_TRUE(runUntil([&] { return recorder->ready == n + 1; }));
        drain();
        const size_t before = reports({"error"}).size();
        auto screen = ad->newsAdView();
        // The connection is changed only after the page has loaded, so that it affects the
        // handling of the error and not the load.
        setReachability(c.reach);
        // Started by hand, so that a screen that ended the check on its error would be noticed.
        KxNews::setNewsCheckStarted();
        ASSERT_TRUE(screen->htmlWebView());
        screen->didFailLoad(*screen->htmlWebView(), foundation::Error{"test", 1, "offline"});
        EXPECT_EQ(recorder->failed, ++n);
        EXPECT_TRUE(screen->isLoadError());
        EXPECT_FALSE(screen->isReadyToDisplay());
        EXPECT_TRUE(KxNews::isNewsCheckInProgressShared()) << "the news manager's check is not this screen's";
        KxNews::setNewsCheckEnded();
        // The connection is restored because the next round has to load its page again.
        setReachability(net::Reachability::Status::ReachableViaWiFi);
        auto now = reports({"error"});
        // Takes the reports added in this round only: none without a connection, one "error
        // cdn-load" with it.
        EXPECT_EQ(Strings(now.begin() + static_cast<long>(before), now.end()), c.reports);
    }
}

}  // namespace
