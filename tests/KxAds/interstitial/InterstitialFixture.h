#pragma once

// The interstitial controller under test: a loopback server scripting the
// ad networks, the network reachable, every provider's identifiers set, a
// window whose root screen is the parent, a delegate that counts what it
// hears, the controller and its providers made anew in a process of the
// app for the test, and the main loop's manual clock moved in 10 ms steps
// with every finished HTTP answer served in between.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KxAds/BannerAds/KxAdManager.h"
#include "KxAds/interstitial/KxInterstitialAdsChartBoost.h"
#include "KxAds/interstitial/KxInterstitialAdsController.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/AdNetworkScript.h"
#include "support/ScopedAppContext.h"
#include "support/ServingLoop.h"
#include "tools/ad-sandbox/AdCreative.h"

namespace zbtest {

class CountingInterstitialDelegate : public KxInterstitialAdsControllerDelegate {
public:
    int ready = 0, failed = 0, paused = 0, resumed = 0;
    std::optional<bool> childDirected;
    void KxInterstitialAdReady() override { ++ready; }
    void KxInterstitialAdFailed() override { ++failed; }
    void pauseForKxInterstitialAdDisplay() override { ++paused; }
    void resumeAfterKxInterstitialAdDisplay() override { ++resumed; }
    std::optional<bool> KxInterstitialIsChildDirected() override { return childDirected; }
};

class InterstitialTest : public testing::Test {
protected:
    void SetUp() override {
        net::Reachability::setStatusOverride(net::Reachability::Status::ReachableViaWiFi);
        KxAppsGrid::setSharedAppsGrid(std::make_shared<KxAppsGrid>());
        KxAdManager::setAdsSiteIds({{"admob_interstitial_id", "i-admob"}, {"adx_interstitial_id", "i-adx"},
                                    {"millenialmedia_interstitial_id", "i-mm"},
                                    {"millenialmedia_interstitial_premium_id", "i-mmp"},
                                    {"mopub_interstitial_id", "i-mopub"}, {"mopub_video_interstitial_id", "i-mopubv"},
                                    {"mopub_first_interstitial_id", "i-mopubf"}, {"domob_interstitial_id", "pub"},
                                    {"domob_interstitial_pos_id", "pos"}, {"manage_interstitial_id", "zone"},
                                    {"applovin_sdk_key", "key"}, {"fb_interstitial_id", "placement"},
                                    {"madhouse_interstitial_id", "app"}, {"madhouse_interstitial_pos_id", "slot"},
                                    {"inmobi_interstitial_id", "i-inmobi"}, {"admarvel_interstitial_id", "site"},
                                    {"admarvel_interstitial_pos_id", "partner"}, {"chartboost_appid", "cb-app"},
                                    {"chartboost_signature", "cb-sig"}, {"leadbolt_directdeal_id", "lb"}});
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
        parent = std::make_shared<ui::ViewController>();
        window->setRootViewController(parent);
        window->makeKeyAndVisible();
        delegate = std::make_shared<CountingInterstitialDelegate>();
        process.emplace(ScopedAppContext::Over::CurrentContext);
        controller().setDelegate(delegate);
    }
    void TearDown() override {
        // The controller and its providers go before the server is drained.
        process.reset();
        script.server.gate.openAll();
        serve();
        foundation::RunLoop::main().runFor(1);
    }

    static KxInterstitialAdsController& controller() { return KxInterstitialAdsController::sharedController(); }

    void serve() { zbtest::serveExchanges(&script.server.gate); }
    void advance(double seconds) { zbtest::advanceServing(seconds, 0.01, [this] { serve(); }); }
    void start(std::vector<std::string> names) {
        controller().setAdProviders(std::move(names));
        controller().startLoadingNewAd();
    }
    // The ad's screen presented over the parent, if any.
    ui::ViewController* presented() const { return parent->presentedViewController(); }

    static nlohmann::json fill(nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json a = AdNetworkScript::fill(
            services::encodeBase64(adsandbox::interstitialCreativePng("ad", 320, 480, 1)));
        a.update(extra);
        return a;
    }
    static nlohmann::json none() { return {{"result", "none"}}; }

    AdNetworkScript script;
    // The app's process: the controller, its providers and the factory.
    std::optional<ScopedAppContext> process;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> parent;
    std::shared_ptr<CountingInterstitialDelegate> delegate;
};

}  // namespace zbtest
