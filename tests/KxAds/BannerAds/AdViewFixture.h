#pragma once

// A banner view under test: a loopback server scripting the ad networks,
// Wi-Fi on, a grid of the test's own, the networks' identifiers set, an
// event session started so that banner events can be read back, and the
// main loop's manual clock moved in 10 ms steps with every finished HTTP
// answer served in between.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KxAds/BannerAds/KxAdManager.h"
#include "KxAds/BannerAds/KxAdView.h"
#include "KxMarketing/Events/KxEventItem.h"
#include "KxMarketing/Events/KxEventManager.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/net/URLConnection.h"
#include "platform/services/AdNetworkClient.h"
#include "support/AdNetworkScript.h"
#include "support/ServingLoop.h"
#include "tools/ad-sandbox/AdCreative.h"

namespace zbtest {

class RecordingAdDelegate : public KxAdViewDelegate {
public:
    int loads = 0, failures = 0, willPresent = 0, didDismiss = 0, willAppear = 0;
    std::vector<foundation::Error> errors;
    std::optional<bool> childDirected;
    std::optional<bool> showLabel;
    void KxAdDidLoad(KxAdView&) override { ++loads; }
    void KxAdDidFailToLoad(KxAdView&, const foundation::Error& e) override {
        ++failures;
        errors.push_back(e);
    }
    void KxAdWillPresentModalView(KxAdView&) override { ++willPresent; }
    void KxAdDidDismissModalView(KxAdView&) override { ++didDismiss; }
    std::optional<bool> KxAdIsChildDirected(KxAdView&) override { return childDirected; }
    std::optional<bool> KxAdShouldShowAdLabel(KxAdView&) override { return showLabel; }
    void KxAdWillAppear(KxAdView&) override { ++willAppear; }
};

class AdViewTest : public testing::Test {
protected:
    void SetUp() override {
        net::Reachability::setStatusOverride(net::Reachability::Status::ReachableViaWiFi);
        grid = std::make_shared<KxAppsGrid>();
        grid->setActiveEventGroups(nlohmann::json::array({"ads"}));
        grid->setChildModeAdsEnabled(false);
        KxAppsGrid::setSharedAppsGrid(grid);
        KxEventManager::startSession();
        KxAdManager::setAdsSiteIds({{"admob_id", "unit-admob"}, {"adx_id", "unit-adx"}, {"inmobi_id", "unit-inmobi"},
                                    {"mmedia_id", "unit-mmedia"}, {"mopub_id", "unit-mopub"}, {"fb_id", "unit-fb"},
                                    {"domob_id", "pub"}, {"domob_pos_id", "pos"}, {"madhouse_id", "app"},
                                    {"madhouse_pos_id", "space"}, {"nexage_dcn", "dcn"}, {"nexage_url", "http://x"},
                                    {"nexage_banner_pos", "header"}, {"nexage_rtb_banner_pos", "firstlook"},
                                    {"admarvel_id", "site"}, {"admarvel_pos_id", "partner"}});
        delegate = std::make_shared<RecordingAdDelegate>();
    }
    void TearDown() override {
        view.reset();
        script.server.gate.openAll();
        serve();
    }

    KxAdView::Ptr makeView(nlohmann::json providers, bool useDefault = false) {
        view = KxAdView::initWithDelegate(delegate, {}, std::move(providers), useDefault);
        view->setAdAnimationEnabled(false);
        return view;
    }

    // Serves the loop until every HTTP exchange that is not held back at the
    // server's gate has finished (real time; the manual clock stands still).
    void serve() { zbtest::serveExchanges(&script.server.gate); }
    // Moves the manual clock on by `seconds` in 10 ms steps.
    void advance(double seconds) { zbtest::advanceServing(seconds, 0.01, [this] { serve(); }); }
    double now() const { return foundation::RunLoop::main().now(); }

    // The banner events queued so far.
    std::vector<KxEventItem::Ptr> bannerEvents() const {
        std::vector<KxEventItem::Ptr> out;
        if (auto m = KxEventManager::sharedManager()) {
            for (const auto& e : m->eventsToSend()) {
                if (e->eid() == KxAdView::kEventId) out.push_back(e);
            }
        }
        return out;
    }
    std::vector<std::string> bannerResults() const {
        std::vector<std::string> out;
        for (const auto& e : bannerEvents()) out.push_back(e->params().value("p1", "") + "/" + e->params().value("p2", ""));
        return out;
    }

    static nlohmann::json fill(const std::string& text = "ad") {
        return AdNetworkScript::fill(services::encodeBase64(adsandbox::adCreativePng(text, 320, 50, 2)));
    }

    AdNetworkScript script;
    std::shared_ptr<KxAppsGrid> grid;
    std::shared_ptr<RecordingAdDelegate> delegate;
    KxAdView::Ptr view;
};

}  // namespace zbtest
