/*
 * Starts a whole app in a temporary home, looks up the debug overlay's actions in the current
 * context and calls them, then reads the effect from the shared interstitial controller and the
 * premium ad's static switch. The start is asserted first, because the lookup needs the context it
 * fills.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/app/AppContext.h"
#include "KxAds/BannerAds/KxAdDebugView.h"
#include "KxAds/KxPremiumAdsController.h"
#include "KxAds/interstitial/KxInterstitialAdsController.h"
#include "platform/foundation/Context.h"
#include "support/TestSupport.h"

namespace {

// The ad debug overlay's settings reach the interstitial controller and the
// premium ad through the app's context.
TEST(AdDebugActionsTest, TheOverlaysSettingsReachTheInterstitialsAndThePremiumAd) {
    zbtest::TempDir dir;
    AppContextOptions options;
    options.home = dir.path() / "home";
    options.device = "iphone-low";
    options.speakerFile = dir.path() / "speaker.wav";
    zbtest::writeFile(dir.path() / "config.json", R"({"rest": {"primaryHost": "127.0.0.1:9"}})");
    options.configFile = dir.path() / "config.json";
    AppContext app(options);
    ASSERT_TRUE(app.start().hasValue());
    auto actions = foundation::Context::current().find<KxAdDebugView::Actions>();
    ASSERT_TRUE(actions);
    actions->reloadInterstitials({});
    EXPECT_TRUE(KxInterstitialAdsController::sharedController().adProviders().empty());
    actions->reloadInterstitials({"NoSuchNetwork"});
    EXPECT_EQ(KxInterstitialAdsController::sharedController().adProviders(), std::vector<std::string>{"NoSuchNetwork"});
    // Two reloads have been asked for by now, but the count expected is one.
    EXPECT_EQ(KxInterstitialAdsController::sharedController().loadsStarted(), 1);
    // Asserted before the action runs, so that the true below can only come from the action and
    // not from an earlier state.
    ASSERT_FALSE(KxPremiumAdsController::premiumAdsDisabled());
    actions->disablePremiumAds();
    EXPECT_TRUE(KxPremiumAdsController::premiumAdsDisabled());
    app.stop();
}

}  // namespace
