// The screen's ads: the banner's provider list and visibility, its
// delegate answers, interstitials over the screen and the premium ad's hold
// on the banner.
#include <string>
#include <vector>

#include "Classes/ads/KxPremiumAdManager.h"
#include "KxAds/BannerAds/KxAdManager.h"
#include "KxAds/interstitial/KxInterstitialAdsController.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "support/ScreenFixture.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/net/URLConnection.h"
#include "support/AdNetworkScript.h"
#include "support/ServingLoop.h"
#include "tools/ad-sandbox/AdCreative.h"

namespace {

using nlohmann::json;
using screentest::ScreenTest;

// The app's side of the ad rules, under the test's control: canShow is the answer of the timing
// rule, and the counter tells one reset of the interstitial clock from two.
class AdHost : public PurrvoScreenHost {
public:
    bool canShow = true;
    int interstitialClockResets = 0;
    bool canShowInterstitialAd() const override { return canShow; }
    void resetInterstitialAdTime() override { ++interstitialClockResets; }
};

// An interstitial provider with no network behind it. It accepts requests and displays at once,
// but reports readiness and presentation only when a test calls loaded() or shown(), so the time
// between an accepted display and a presented one can be examined.
class ReadyProvider : public KxInterstitialAdsProviderBase {
public:
    bool requestNewAd() override { return true; }
    bool isAdReady() override { return ready; }
    bool displayAd() override { return true; }
    void loaded() {
        // The flag is set before the report, so that a listener asking isAdReady() from within
        // reportReady() already gets true.
        ready = true;
        reportReady();
    }
    void shown() { reportWillBeShown(); }
    bool ready = false;
};

class ScreenAdsTest : public ScreenTest {
protected:
    // Grid and host are in place before a test calls openScreen(), so the screen meets them from
    // its first lookup. The reachability override makes the answer WiFi whatever network the
    // machine has.
    void SetUp() override {
        ScreenTest::SetUp();
        net::Reachability::setStatusOverride(net::Reachability::Status::ReachableViaWiFi);
        grid = std::make_shared<KxAppsGrid>();
        KxAppsGrid::setSharedAppsGrid(grid);
        host = std::make_shared<AdHost>();
        foundation::Context::current().provide<PurrvoScreenHost>(host);
    }
    void serve() { zbtest::serveExchanges(); }

    std::shared_ptr<KxAppsGrid> grid;
    std::shared_ptr<AdHost> host;
};

}  // namespace

TEST_F(ScreenAdsTest, TheBannerLeavesAdamOutUntilTheChildModeQuestionWasAsked) {
    // Both spellings of the provider must go while the question is open, so the match ignores
    // case.
    grid->setAdProvidersList(json::array({"ADAM", "admob", "adam"}));
    openScreen();
    // A first start without the microphone explanation asks at once: this
    // screen has not asked yet.
    foundation::UserDefaults::standard().setBool(false, PurrvoViewController::kDidAskForChildModeKey);
    EXPECT_EQ(screen->getAdProvidersList(), json::array({"admob"}));
    foundation::UserDefaults::standard().setBool(true, PurrvoViewController::kDidAskForChildModeKey);
    // Once the question was asked the list comes back whole, with its order and spelling kept.
    EXPECT_EQ(screen->getAdProvidersList(), json::array({"ADAM", "admob", "adam"}));
    // The asked flag is still true here, so the postponed set-up alone is enough to leave the
    // provider out.
    screen->setDidPostponeInitViewsSkipAdam(true);
    EXPECT_EQ(screen->getAdProvidersList(), json::array({"admob"})) << "nor while set-up is postponed";
}

TEST_F(ScreenAdsTest, AnUnloadedBannerAndOneUnderAPremiumAdStayHidden) {
    zbtest::AdNetworkScript script;
    script.script("mopub", {{{"result", "fill"},
                             {"image", services::encodeBase64(adsandbox::floaterCreativePng("p", 320, 480, 1))},
                             {"html", "kx_ad_pos_drink kx_ad_pos_idle_anims"}}});
    KxAdManager::setAdsSiteIds({{"mopub_premium_id", "premium"}});
    grid->setAdRichMediaTimespan(60);
    openScreen();
    auto banner = screen->bannerAd();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->superview(), screen->view());
    // Asking for ads does not uncover the banner by itself. It appears with the KxAdDidLoad
    // answer, which the test gives by hand.
    screen->showAds(true);
    EXPECT_TRUE(banner->isHidden()) << "nothing loaded yet";
    screen->KxAdDidLoad(*banner);
    EXPECT_FALSE(banner->isHidden());
    // A premium ad: the drink position.
    KxPremiumAdManager::sharedManager().initAndLoadNewAd();
    // The first request waits for kFirstLoadDelay. The clock goes just past it, then the scripted
    // reply is served and a short run lets the manager take it in.
    run(KxPremiumAdManager::kFirstLoadDelay + 0.01);
    serve();
    run(0.05);
    ASSERT_TRUE(screen->showPremiumAd("kx_ad_pos_drink"));
    EXPECT_EQ(screen->lastRichMediaAdPos(), "kx_ad_pos_drink");
    EXPECT_TRUE(banner->isHidden());
    EXPECT_TRUE(screen->animationsPaused());
    screen->showAds(true);
    EXPECT_TRUE(banner->isHidden()) << "the premium ad keeps the banner hidden";
}

// The clocks of both kinds of full-screen ad are set once the network
// accepts the display: one it never presents holds off the next all the same.
TEST_F(ScreenAdsTest, InterstitialsNeedTheTimingRuleAndSetTheClocksWhenTheDisplayIsAccepted) {
    openScreen();
    auto provider = std::make_shared<ReadyProvider>();
    // Whatever name is asked for, the factory hands out the same object, so the test keeps hold of
    // the provider that the controller drives for "x".
    KxInterstitialAdsController::setProviderFactory([provider](const std::string&) { return provider; });
    auto& controller = KxInterstitialAdsController::sharedController();
    controller.setAdProviders({"x"});
    controller.setDelegate(screen);
    controller.startLoadingNewAd();
    provider->loaded();
    // An ad is ready by now, so a refusal here comes from the host's rule. Both the check and the
    // display itself must respect it.
    host->canShow = false;
    EXPECT_FALSE(screen->displayInterstitalAdCheck());
    EXPECT_FALSE(screen->displayInterstitalAd(screen, screen));
    host->canShow = true;
    EXPECT_TRUE(screen->displayInterstitalAdCheck());
    // Starting from 0 makes the later comparison with 100 show that a new time was written.
    foundation::UserDefaults::standard().setDouble(0, KxPremiumAdManager::kLastShownDefaultsKey);
    ASSERT_TRUE(screen->displayInterstitalAd(screen, screen));
    EXPECT_EQ(host->interstitialClockResets, 1) << "accepted, not yet presented";
    EXPECT_GT(foundation::UserDefaults::standard().doubleForKey(KxPremiumAdManager::kLastShownDefaultsKey), 100);
    EXPECT_FALSE(screen->animationsPaused());
    // Presentation is what pauses the cat. It must not reset the clock again, so the count stays
    // at 1.
    provider->shown();
    EXPECT_EQ(host->interstitialClockResets, 1) << "set once";
    EXPECT_TRUE(screen->animationsPaused());
}

TEST_F(ScreenAdsTest, ChildDirectedAnswersFollowChildModeAndTheGrid) {
    // An empty cmads means the grid has said nothing, which counts as child-directed. The answer
    // is false only when child mode is off and the grid says false outright; with child mode on,
    // the grid's false is overruled.
    struct Case {
        bool child;
        std::optional<bool> cmads;
        bool directed;
    } cases[] = {{false, std::nullopt, true}, {false, false, false}, {false, true, true}, {true, false, true}};
    openScreen();
    for (const auto& c : cases) {
        childMode->on = c.child;
        grid->setChildModeAdsEnabled(c.cmads);
        EXPECT_EQ(screen->KxAdIsChildDirected(*screen->bannerAd()), c.directed) << c.child;
        EXPECT_EQ(screen->KxInterstitialIsChildDirected(), c.directed) << c.child;
        // The "cm" parameter follows child mode alone. In the first case the ad is child-directed
        // because the grid is silent, yet "cm" is "0".
        EXPECT_EQ(screen->KxAdRequestParameters(*screen->bannerAd())->at("cm"), c.child ? "1" : "0");
    }
}

TEST_F(ScreenAdsTest, HouseAdLinksMayOpenOnlyTheAppsOwnInfoScreen) {
    // Two schemes are registered, and the app's own must come out as "kxzibbo", not the "fb" one.
    // The links below are built from it.
    foundation::Bundle::main().setInfoValue("CFBundleURLTypes",
                                            json::parse(R"([{"CFBundleURLSchemes": ["kxzibbo", "fb4242"]}])"));
    openScreen();
    const std::string own = KxAppsGridItem::getAppURLScheme();
    ASSERT_EQ(own, "kxzibbo");
    // A link passes when its scheme is the app's own and its whole host is "info" in any letter
    // case; path and query do not matter. "information" fails because a matching start is not
    // enough.
    struct Case {
        std::string url;
        bool allowed;
    } cases[] = {{own + "://info", true},          {own + "://info/about?x=1", true}, {own + "://INFO", true},
                 {own + "://video/1", false},      {"kxother://info", false},          {"http://info", false},
                 {"info", false},                  {own + "://information", false},    {"://info", false},
                 // The same links as the info screen opens: its host, not the
                 // user info or port written with it.
                 {own + "://kid@info/about", true}, {own + "://info:80", true},        {own + "://kid@other", false}};
    for (const auto& c : cases) EXPECT_EQ(screen->isAdAppLinkAllowed(c.url), c.allowed) << c.url;
}
