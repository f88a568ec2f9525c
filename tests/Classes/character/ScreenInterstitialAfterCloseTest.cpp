// An interstitial may follow the sharing screen, the video gallery and the
// info screen when they close: over the screen, with the screen as its
// delegate, and only when the spacing rule allows one.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Classes/character/PurrvoGalleryPromoSurfaces.h"
#include "Classes/promo/KxAboutViewController.h"
#include "Classes/promo/KxAboutWebViewController.h"
#include "KxAds/interstitial/KxInterstitialAdsController.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "support/ScreenFixture.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Context.h"
#include "platform/net/Reachability.h"

namespace screentest {
namespace {

// Answers the spacing question from a plain flag, so a test can switch between allowed and refused
// while the same screen stays open.
class RuleHost : public PurrvoScreenHost {
public:
    bool canShow = true;
    bool canShowInterstitialAd() const override { return canShow; }
};

// Counts display requests and lets the test decide when loading and dismissal are reported.
// Displaying does not clear the ready flag, so a second request on the same provider would be
// counted too.
class CountingProvider : public KxInterstitialAdsProviderBase {
public:
    bool requestNewAd() override { return true; }
    bool isAdReady() override { return ready; }
    bool displayAd() override {
        ++displays;
        return true;
    }
    void loaded() {
        // The flag goes up before the report, so code that reacts to the report by asking
        // isAdReady already gets true.
        ready = true;
        reportReady();
    }
    void dismissed() { reportDismissed(); }
    bool ready = false;
    int displays = 0;
};

// The real surfaces, but a gallery that needs no cached content.
class PlainGallerySurfaces : public PurrvoGalleryPromoSurfaces {
public:
    bool isGalleryReady() const override { return true; }
    std::shared_ptr<ui::ViewController> createMediaGallery(const std::shared_ptr<PurrvoViewController>&,
                                                            const std::optional<std::string>&) override {
        return std::make_shared<ui::ViewController>();
    }
};

class InterstitialAfterCloseTest : public ScreenTest {
protected:
    // The host and the surfaces go into the context before the screen opens, and the bundle info
    // is copied before the URL types are replaced, so the copy holds the untouched values.
    void SetUp() override {
        ScreenTest::SetUp();
        net::Reachability::setStatusOverride(net::Reachability::Status::ReachableViaWiFi);
        foundation::Context::current().provide<PurrvoScreenHost>(host);
        foundation::Context::current().provide<PurrvoPromoSurfaces>(std::make_shared<PlainGallerySurfaces>());
        savedInfo = foundation::Bundle::main().info();
        foundation::Bundle::main().setInfoValue(
            "CFBundleURLTypes", nlohmann::json::array({{{"CFBundleURLSchemes", nlohmann::json::array({"kxzibbo"})}}}));
        openScreen();
        run(0.5);
    }
    // The main bundle outlives the fixture, so without this the replaced URL types would leak into
    // later tests.
    void TearDown() override {
        ScreenTest::TearDown();
        foundation::Bundle::main().setInfo(savedInfo);
    }
    // A loaded interstitial whose controller delegate is not the screen yet.
    std::shared_ptr<CountingProvider> loadInterstitial() {
        // A new provider per call starts the count at zero, so each pass can expect exactly 0 or
        // 1.
        auto provider = std::make_shared<CountingProvider>();
        // The factory ignores the name it gets and hands out this one provider, so the object the
        // test counts on is the object the controller uses. It has to be set before the loading
        // starts.
        KxInterstitialAdsController::setProviderFactory([provider](const std::string&) { return provider; });
        auto& controller = KxInterstitialAdsController::sharedController();
        controller.setDelegate({});
        controller.setAdProviders({"x"});
        controller.startLoadingNewAd();
        provider->loaded();
        return provider;
    }

    std::shared_ptr<RuleHost> host = std::make_shared<RuleHost>();
    nlohmann::json savedInfo;
};

// One screen goes through all six passes, three ways of closing times two answers of the rule.
// Each pass therefore has to end with nothing presented and the animations running, or the next
// one starts from a wrong state.
TEST_F(InterstitialAfterCloseTest, ClosingTheSharingGalleryOrInfoScreenMayShowOneOverTheScreen) {
    struct Case {
        const char* what;
        std::function<void()> openAndClose;
    } cases[] = {
        {"sharing",
         [this] {
             // Pausing first gives the close something to undo; the check at the end of the pass
             // would otherwise hold without any resuming.
             screen->stopRecAndPauseAnimations();
             screen->presentViewController(std::make_shared<ui::ViewController>(), true);
             run(1);
             screen->onSharingViewClose();
         }},
        {"gallery",
         [this] {
             screen->showMedia(true);
             run(1);
             // A failed ASSERT in here leaves just the lambda; the loop still goes on to its own
             // checks.
             ASSERT_TRUE(screen->mediaView());
             screen->dissmissMediaGallery();
         }},
        {"info",
         [this] {
             screen->openAppUrlWithDelay(KxAppsGridItem::getAppURLScheme() + "://info/howtoplay");
             // The link is acted on after a delay, and the extra second leaves time for the info
             // screen and its page to open.
             run(PurrvoViewController::kOpenAppUrlDelay + 1);
             auto* panel = dynamic_cast<KxAboutViewController*>(screen->infoScreen());
             ASSERT_NE(panel, nullptr);
             ASSERT_TRUE(panel->openPage());
             // The page is closed, not the panel, so the pass also covers the way from the page
             // back to the screen.
             panel->openPage()->close();
         }},
    };
    for (const auto& c : cases) {
        for (bool allowed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (allowed ? ", allowed" : ", not allowed"));
            host->canShow = allowed;
            auto provider = loadInterstitial();
            c.openAndClose();
            // The gallery goes at once, without its animation, when an
            // interstitial follows it; the others go animated first.
            EXPECT_TRUE(provider->displays == 0 || screen->presentedViewController() == nullptr)
                << "not before the screen has gone";
            run(1);
            EXPECT_EQ(screen->presentedViewController(), nullptr);
            EXPECT_EQ(provider->displays, allowed ? 1 : 0);
            if (allowed) {
                // loadInterstitial cleared the delegate, so a match here means it was set during
                // this pass.
                EXPECT_EQ(KxInterstitialAdsController::sharedController().delegate().get(), screen.get())
                    << "the screen answers the interstitial";
                // The ad has to end before the animations are checked. In a refused pass there is
                // no ad to dismiss, so closing alone must get the screen moving again.
                provider->dismissed();
                run(0.5);
            }
            EXPECT_FALSE(screen->animationsPaused());
        }
    }
}

}  // namespace
}  // namespace screentest
