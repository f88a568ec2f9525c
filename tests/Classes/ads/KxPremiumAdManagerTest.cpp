/*
 * Drives KxPremiumAdManager through loading, showing and removing a premium ad against a scripted
 * ad network. The fixture supplies the grid, clock, window, screen and hooks the manager works
 * with. A test scripts the creative first, then calls loadAd, then asks for a position, because
 * the request goes out during the load. Time passes through advance, which also serves the network
 * exchanges, so delays and scripted events happen at known moments. Results are read from the
 * screen, the hooks, the analytics sink and the stored last-shown time.
 */
#include <gtest/gtest.h>

#include "Classes/ads/KxPremiumAdManager.h"
#include "Classes/recording/AnimRecording.h"
#include "KxAds/BannerAds/KxAdManager.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/net/URLConnection.h"
#include "platform/services/AnalyticsService.h"
#include "platform/ui/Window.h"
#include "support/AdNetworkScript.h"
#include "support/ServingLoop.h"
#include "tools/ad-sandbox/AdCreative.h"

using nlohmann::json;

namespace {

// The screen hands these names out as search queries; an ad can be shown at those its HTML
// contains.
const std::vector<std::string> kPositions = {"kx_ad_pos_knockdown", "kx_ad_pos_drink", "kx_ad_pos_scratch",
                                             "kx_ad_pos_idle_anims"};

// Stands in for the main screen. It treats kx_ad_pos_idle_anims as the one floater position and
// records the flag of each will-show call, so a test can check both how many ads were announced
// and of which kind.
class Screen : public ui::ViewController, public KxPremiumAdScreen {
public:
    std::vector<bool> willShow;
    std::vector<std::string> getRichMediaAdHtmlSearchQueries() const override { return kPositions; }
    bool isRichMediaFloaterAdPos(const std::optional<std::string>& pos) override {
        return pos && *pos == "kx_ad_pos_idle_anims";
    }
    void KxPremiumAdManagerWillShowAd(bool isFloater) override { willShow.push_back(isFloater); }
};

class Hooks : public KxPremiumAdManager::AppHooks {
public:
    // Weak, so the hooks do not keep the screen alive; mainScreen returns null once the screen is
    // gone.
    std::weak_ptr<Screen> screen;
    int interstitialResets = 0;
    std::shared_ptr<KxPremiumAdScreen> mainScreen() override { return screen.lock(); }
    void resetInterstitialAdTime() override { ++interstitialResets; }
};

class PremiumAdTest : public testing::Test {
protected:
    // Builds a state in which an ad may load: Wi-Fi reported, a shared grid with a 60-second
    // interval, a unit id and a fixed clock. The recording sink goes in last, so the events a test
    // reads come from its own steps.
    void SetUp() override {
        net::Reachability::setStatusOverride(net::Reachability::Status::ReachableViaWiFi);
        grid = std::make_shared<KxAppsGrid>();
        grid->setAdRichMediaTimespan(60);
        grid->setClientCountryCode(std::string("SI"));
        KxAppsGrid::setSharedAppsGrid(grid);
        KxAdManager::setAdsSiteIds({{"mopub_premium_id", "premium-unit"}});
        foundation::Clock::setNow(kNow);
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        screen = std::make_shared<Screen>();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        hooks = std::make_shared<Hooks>();
        hooks->screen = screen;
        foundation::Context::current().provide<KxPremiumAdManager::AppHooks>(hooks);
        sink = std::make_shared<services::RecordingAnalyticsSink>();
        services::AnalyticsService::shared().setSink(sink);
    }
    void TearDown() override {
        foundation::Clock::useSystem();
        serve();
    }
    static KxPremiumAdManager& manager() { return KxPremiumAdManager::sharedManager(); }
    void serve() { zbtest::serveExchanges(); }
    // Passes serve along so that exchanges are answered while time moves on, not just at the end.
    void advance(double seconds) { zbtest::advanceServing(seconds, 0.05, [this] { serve(); }); }
    // Queues one filled mopub answer. The html need not be real markup, as the tests rely on
    // position names occurring in it; events lists what the ad does later, such as presenting or
    // dismissing its modal view.
    void scriptAd(const std::string& html, json events = json::array()) {
        script.script("mopub", {{{"result", "fill"},
                                 {"image", services::encodeBase64(adsandbox::floaterCreativePng("ad", 320, 480, 1))},
                                 {"html", html},
                                 {"events", events}}});
    }
    // The first grid load of a run: the manager loads 5 s later.
    void loadAd() {
        manager().initAndLoadNewAd();
        // The extra 0.1 s carries time past the delay, leaving room for the exchange to be served.
        advance(KxPremiumAdManager::kFirstLoadDelay + 0.1);
    }
    // Writes the last-shown time in seconds counted from kReferenceDate1970, not from 1970.
    void setRmts(double v) { foundation::UserDefaults::standard().setDouble(v, KxPremiumAdManager::kLastShownDefaultsKey); }
    double rmts() const { return foundation::UserDefaults::standard().doubleForKey(KxPremiumAdManager::kLastShownDefaultsKey); }
    // Reduces the recorded events to name and parameter pairs, so a test can compare the whole
    // log, order included, with ==.
    std::vector<std::pair<std::string, json>> events() const {
        std::vector<std::pair<std::string, json>> out;
        for (const auto& e : sink->events()) out.emplace_back(e.name, e.parameters);
        return out;
    }

    // The clock counts from 1970 and the stored time from the reference date, so 500000000.0 is
    // "now" in stored form and 500000000.0 - 10 is ten seconds ago.
    static constexpr double kNow = KxPremiumAdManager::kReferenceDate1970 + 500000000.0;
    zbtest::AdNetworkScript script;
    std::shared_ptr<KxAppsGrid> grid;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<Screen> screen;
    std::shared_ptr<Hooks> hooks;
    std::shared_ptr<services::RecordingAnalyticsSink> sink;
};

}  // namespace

TEST_F(PremiumAdTest, TheIntervalRuleGatesLoadsAndShows) {
    struct Case {
        int interval;
        double rmts;  // seconds before now; < 0: the stored value itself
        bool allowed;
    } cases[] = {{4, -0.0, false}, {5, -0.0, true}, {5, -99, true}, {60, 30, false}, {60, 61, true}, {5, 5, false}};
    manager().initAndLoadNewAd();
    for (const auto& c : cases) {
        grid->setAdRichMediaTimespan(c.interval);
        // Zero takes the first branch too: -0.0 becomes a stored 0.0, and -99 a stored 99. A
        // positive 30 becomes 499999970.
        setRmts(c.rmts <= 0 ? -c.rmts : 500000000.0 - c.rmts);
        EXPECT_EQ(manager().canShowRichMediaAd(), c.allowed) << c.interval << " " << c.rmts;
    }
}

// Shown 10 s ago with a 60 s interval, so the load is refused. It still counts in loadsRun,
// although no request reached the network.
TEST_F(PremiumAdTest, AFreshTimeAtTheFirstGridLoadMeansNoPremiumAdThatRun) {
    scriptAd("kx_ad_pos_drink");
    setRmts(500000000.0 - 10);
    loadAd();
    EXPECT_EQ(manager().loadsRun(), 1);
    EXPECT_EQ(script.requests("mopub"), 0u);
    // An hour later the interval no longer blocks, so the missing request must come from the
    // attempt already being used up.
    foundation::Clock::setNow(kNow + 3600);
    manager().loadRichMediaAd();
    manager().initAndLoadNewAd();
    advance(6);
    EXPECT_EQ(script.requests("mopub"), 0u) << "one load attempt a run";
}

TEST_F(PremiumAdTest, OnlyThePositionsTheCreativeNamesAreServed) {
    scriptAd("<div data-pos='kx_ad_pos_drink'></div>");
    loadAd();
    ASSERT_TRUE(manager().premiumRichMediaAd()->isAdReady());
    EXPECT_EQ(manager().premiumRichMediaAd()->htmlSearchResults(), std::vector<std::string>{"kx_ad_pos_drink"});
    // The refusal must leave the ad usable: the next call shows it, and willShow holds a single
    // entry.
    EXPECT_FALSE(manager().displayRichMediaAdForPosition(std::string("kx_ad_pos_knockdown"), screen));
    EXPECT_TRUE(manager().displayRichMediaAdForPosition(std::string("kx_ad_pos_drink"), screen));
    EXPECT_EQ(screen->willShow, std::vector<bool>{false});
    EXPECT_TRUE(manager().isAdShown());
    EXPECT_TRUE(KxPremiumAdManager::isThisLastRootController(screen.get()));
    // loadAd has moved the clock about 5.1 s past kNow, so the stored time is near 500000005.1,
    // hence the tolerance of 10.
    EXPECT_NEAR(rmts(), 500000000.0, 10) << "the premium clock";
    EXPECT_EQ(hooks->interstitialResets, 1) << "and the interstitial's";
    auto body = script.bodies("mopub").at(0);
    EXPECT_EQ(body["unit"], "premium-unit");
    EXPECT_EQ(body["size"], "320x480");
}

TEST_F(PremiumAdTest, ACreativeNamingNoPositionIsServedNowhere) {
    scriptAd("<p>no names</p>");
    loadAd();
    // The ad itself loads and is ready, so the refusals below come from the missing names.
    ASSERT_TRUE(manager().premiumRichMediaAd()->isAdReady());
    for (const auto& p : kPositions) EXPECT_FALSE(manager().displayRichMediaAdForPosition(p, screen)) << p;
}

TEST_F(PremiumAdTest, TheInContextEventIsLoggedOnceARunForTheFirstFullScreenAttempt) {
    scriptAd("<p>none</p>");
    loadAd();
    EXPECT_FALSE(manager().displayRichMediaAdForPosition(std::string("kx_ad_pos_idle_anims"), screen));
    EXPECT_TRUE(events().empty()) << "not for the floater";
    EXPECT_FALSE(manager().displayRichMediaAdForPosition(std::string("kx_ad_pos_knockdown"), screen));
    EXPECT_FALSE(manager().displayRichMediaAdForPosition(std::string("kx_ad_pos_drink"), screen));
    // "SI" is the country code set on the grid in SetUp, used here as the parameter key. The
    // attempt is logged though no ad was shown, and the later drink attempt adds nothing.
    EXPECT_EQ(events(), (std::vector<std::pair<std::string, json>>{
                            {"InContextAdRequest", {{"SI", "kx_ad_pos_knockdown"}}}}));
}

TEST_F(PremiumAdTest, AFullScreenAdPostsItsNotificationsAndIsTakenDownIfItsModalViewNeverComes) {
    // Both times count from the showing: the modal view presents at 1 s and is dismissed at 3 s.
    // The advances below stop at 1.05, 3.05 and 3.10 s, just after each step.
    scriptAd("kx_ad_pos_knockdown", json::array({{{"after", 1}, {"type", "present"}, {"onShow", true}},
                                                 {{"after", 3}, {"type", "dismiss"}, {"onShow", true}}}));
    loadAd();
    std::vector<std::string> posted;
    auto& center = foundation::NotificationCenter::defaultCenter();
    std::vector<foundation::ObserverToken> tokens;
    // The observer captures n by value because the loop variable changes each turn, and posted by
    // reference so that all three share one ordered list.
    for (const char* n : {KxPremiumAdManager::kWillShowNotification, KxPremiumAdManager::kDismissedNotification,
                          KxPremiumAdManager::kRemovedNotification})
        tokens.push_back(center.addObserver(n, nullptr, [&posted, n](const foundation::Notification&) { posted.push_back(n); }));
    ASSERT_TRUE(manager().displayRichMediaAdForPosition(std::string("kx_ad_pos_knockdown"), screen));
    auto view = manager().premiumRichMediaAd()->adMoPubPremium();
    EXPECT_EQ(view->superview(), screen->view());
    advance(1.05);
    EXPECT_EQ(posted, std::vector<std::string>{"kx_padmngr_will_show"});
    EXPECT_TRUE(manager().isRichMediaAdExpanded());
    advance(2.0);
    EXPECT_EQ(posted, (std::vector<std::string>{"kx_padmngr_will_show", "kx_padmngr_dismissed"}));
    EXPECT_FALSE(manager().isAdShown());
    advance(0.05);
    EXPECT_FALSE(view->superview()) << "removed 0.01 s after the dismissal";
    EXPECT_EQ(posted.size(), 2u) << "no removal notice for a full-screen ad";
}

TEST_F(PremiumAdTest, AFloaterStaysUntilClosedAndItsRemovalIsAnnounced) {
    scriptAd("kx_ad_pos_idle_anims");
    loadAd();
    int removed = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        KxPremiumAdManager::kRemovedNotification, nullptr, [&](const foundation::Notification&) { ++removed; });
    ASSERT_TRUE(manager().displayRichMediaAdForPosition(std::string("kx_ad_pos_idle_anims"), screen));
    EXPECT_EQ(screen->willShow, std::vector<bool>{true});
    EXPECT_TRUE(manager().premiumRichMediaAd()->adMoPubPremium()->isReallyTransparentAd());
    advance(30);
    EXPECT_TRUE(manager().isRichMediaFloaterAdShown()) << "no display time-out for a floater";
    EXPECT_TRUE(KxPremiumAdManager::closeSharedRichMediaFloaterAdIfShown());
    // Checked with no advance after closing, so the removal notice has to go out within the close
    // call itself.
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(manager().isAdShown());
    // With the floater gone, a second close reports false.
    EXPECT_FALSE(KxPremiumAdManager::closeSharedRichMediaFloaterAdIfShown());
}

// The creative names both a full-screen and a floater position, so the recording is what stands in
// the way of either.
TEST_F(PremiumAdTest, NeverWhileTheSessionIsRecorded) {
    scriptAd("<p>kx_ad_pos_knockdown kx_ad_pos_idle_anims</p>");
    loadAd();
    ASSERT_TRUE(manager().premiumRichMediaAd()->isAdReady());
    auto recording = AnimRecording::sharedRecording();
    recording->startRecording();
    for (const std::string p : {"kx_ad_pos_knockdown", "kx_ad_pos_idle_anims"}) {
        EXPECT_FALSE(manager().isRichMediaAdForPositionReady(p)) << p;
        EXPECT_FALSE(manager().displayRichMediaAdForPosition(p, screen)) << p;
    }
    EXPECT_TRUE(screen->willShow.empty());
    EXPECT_FALSE(manager().isAdShown());
    // Without a recording, a refused full-screen attempt does log InContextAdRequest, so the
    // recording check has to come before the logging.
    EXPECT_TRUE(events().empty()) << "a refusal while recording logs no request";
    EXPECT_TRUE(manager().premiumRichMediaAd()->isAdReady()) << "the ad waits for the recording to end";
    // The recording gone, the same ad shows.
    AnimRecording::releaseSharedRecording();
    EXPECT_TRUE(manager().displayRichMediaAdForPosition(std::string("kx_ad_pos_knockdown"), screen));
    EXPECT_EQ(screen->willShow, std::vector<bool>{false});
}
