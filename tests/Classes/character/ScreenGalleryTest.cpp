// The character screen's video gallery, app links and info screen.
#include <gtest/gtest.h>

#include "Classes/character/PurrvoGalleryPromoSurfaces.h"
#include "Classes/promo/KxAboutViewController.h"
#include "Classes/promo/KxAboutWebViewController.h"
#include "KxMarketing/Gallery/KxMediaGalleryHelper.h"
#include "KxMarketing/Gallery/KxMediaGalleryViewController.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/News/KxUpdateAppBanner.h"
#include "support/ScreenFixture.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"

namespace screentest {
namespace {

class ScreenGalleryTest : public ScreenTest {
protected:
    // The promo surfaces and the URL scheme are installed before openScreen(), since the links in
    // these tests are made from the scheme and the screen opens its info screen and gallery
    // through the surfaces.
    void SetUp() override {
        ScreenTest::SetUp();
        foundation::Context::current().provide<PurrvoPromoSurfaces>(std::make_shared<PurrvoGalleryPromoSurfaces>());
        // The main bundle is shared by the whole process, so its info is kept here and put back in
        // TearDown(), or the scheme would leak into later tests.
        savedInfo = foundation::Bundle::main().info();
        foundation::Bundle::main().setInfoValue(
            "CFBundleURLTypes", nlohmann::json::array({{{"CFBundleURLSchemes", nlohmann::json::array({"kxzibbo"})}}}));
        openScreen();
        run(0.5);
    }
    void TearDown() override {
        ScreenTest::TearDown();
        foundation::Bundle::main().setInfo(savedInfo);
    }
    static std::string own() { return KxAppsGridItem::getAppURLScheme(); }
    nlohmann::json savedInfo;
};

TEST_F(ScreenGalleryTest, AnInfoLinkOpensTheInfoScreenOnItsItemAfterAShortDelay) {
    EXPECT_TRUE(screen->isValidAppUrl(own() + "://info/howtoplay"));
    EXPECT_FALSE(screen->isValidAppUrl("fb1://info"));
    screen->openAppUrlWithDelay(own() + "://info/howtoplay");
    // The clock stops 0.01 s short of the delay, where nothing may be open yet. The next 0.02 s
    // carry it 0.01 s past.
    run(PurrvoViewController::kOpenAppUrlDelay - 0.01);
    EXPECT_EQ(screen->infoScreen(), nullptr) << "after the delay";
    run(0.02);
    auto* panel = dynamic_cast<KxAboutViewController*>(screen->infoScreen());
    ASSERT_NE(panel, nullptr);
    run(1);
    ASSERT_TRUE(panel->openPage());
    EXPECT_TRUE(panel->openPage()->isAboutScreen());
    EXPECT_TRUE(screen->animationsPaused());
    // Closing the page closes the panel and resumes the screen.
    panel->openPage()->close();
    run(1);
    EXPECT_EQ(screen->infoScreen(), nullptr);
    EXPECT_FALSE(screen->animationsPaused());
    EXPECT_FALSE(screen->openAppUrl(own() + "://other")) << "not an app link";
}

TEST_F(ScreenGalleryTest, InsideANavigationControllerTheScreenStillFindsItsInfoScreen) {
    // As in the app: the screen is the root of a navigation controller,
    // which presents on its behalf.
    ASSERT_EQ(screen->navigationController(), nav());
    screen->showInfoScreen(std::nullopt);
    run(1);
    auto* panel = screen->infoScreen();
    ASSERT_NE(panel, nullptr);
    // What the container presents is the panel's own navigation controller, not the panel.
    // infoScreen() has to look inside it, otherwise the screen would take itself for uncovered and
    // open a second panel.
    EXPECT_EQ(nav()->presentedViewController(), panel->navigationController());
    EXPECT_TRUE(screen->animationsPaused());
    screen->showInfoScreen(std::nullopt);
    run(1);
    EXPECT_EQ(screen->infoScreen(), panel) << "no second one over it";
    screen->closeInfoScreen(nullptr);
    run(1);
    EXPECT_EQ(screen->infoScreen(), nullptr);
    EXPECT_FALSE(screen->animationsPaused());
}

TEST_F(ScreenGalleryTest, TheGalleryOpensOnlyWhenReadyAndItsCloseClearsTheBadge) {
    // With no gallery cached the request does nothing, instead of opening an empty one.
    screen->showMedia();
    EXPECT_EQ(screen->mediaGalleryScreen(), nullptr) << "not ready";
    cacheCurrentGallery();
    int ready = 0;
    KxAppsGrid::sharedAppsGrid().setVideoGalleryMaxAge(3600 * 1000);
    KxMediaGalleryHelper::sharedGalleryHelper().downloadNewContentAndGalleryIfNeeded([&] { ++ready; });
    // The callback has run before the call returned: no run() lies between them, because the
    // cached gallery is young enough for the maximum age set above.
    ASSERT_EQ(ready, 1);
    ASSERT_TRUE(screen->canShowMediaPreview());

    screen->showMediaOnMusicVideoId(std::string("kxdororuvoapp://video/abc"));
    run(1);
    auto* gallery = dynamic_cast<KxMediaGalleryViewController*>(screen->mediaGalleryScreen());
    ASSERT_NE(gallery, nullptr);
    // The gallery receives the whole link as its id, not just the "abc" at its end.
    EXPECT_EQ(gallery->musicVideoId(), std::string("kxdororuvoapp://video/abc"));
    EXPECT_TRUE(screen->animationsPaused());
    gallery->closeView();
    run(1);
    EXPECT_EQ(screen->mediaGalleryScreen(), nullptr);
    auto& defaults = foundation::UserDefaults::standard();
    // Closing the gallery removes the badge and keeps its timestamp, "77" here, as the one already
    // shown.
    EXPECT_FALSE(defaults.hasObjectForKey(KxMediaGalleryHelper::kBadgeKey));
    EXPECT_EQ(defaults.stringForKey(PurrvoViewController::kBadgeTimestampShownKey), "77");
    EXPECT_FALSE(screen->animationsPaused());
}

TEST_F(ScreenGalleryTest, TheRateDialogOpensThroughTheAppsSurfacesWithTheScreenAsItsDelegate) {
    // This is a separate object from the one in the context, and it answers for itself whether the
    // rate dialog is up. The newsletter alert is tracked apart from it.
    PurrvoGalleryPromoSurfaces surfaces;
    EXPECT_FALSE(surfaces.isRateDialogShown());
    surfaces.showUserApplicationRateDialog(screen);
    run(1);
    EXPECT_TRUE(surfaces.isRateDialogShown());
    EXPECT_FALSE(surfaces.didShowNewsletterAlert());
}

TEST_F(ScreenGalleryTest, AGridUpdateSlidesTheBannerInOnceAndAPauseTakesItAway) {
    net::Reachability::setStatusOverride(net::Reachability::Status::ReachableViaWiFi);
    // A reachable network and an update address are set before the banner is asked for.
    KxAppsGrid::sharedAppsGrid().setUpdateUrl("http://store.example/zibbo");
    screen->showUpdateBanner();
    auto banner = KxUpdateAppBanner::getUpdateBannerView();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->superview(), screen->view()) << "on the character screen";
    // The banner joins the view at once but waits above the top edge, so its presence in the view
    // does not yet mean that it can be seen.
    EXPECT_LT(banner->frame().maxY(), 0.5) << "above the top edge until the delay has passed";
    // The delay and the slide must both be over before the position is final; the extra 0.1 s is a
    // margin.
    run(PurrvoViewController::kUpdateBannerDelay + KxUpdateAppBanner::kSlideDuration + 0.1);
    EXPECT_NEAR(banner->frame().y(), 0, 0.01) << "no ad banner: at the top edge";

    screen->pauseAnimations();
    EXPECT_EQ(KxUpdateAppBanner::getUpdateBannerView(), nullptr) << "a pause closes it";
    EXPECT_EQ(banner->superview(), nullptr);
    screen->resumeAnimations();
    // The address is still set and the screen runs again, so it is the memory of the first showing
    // that holds the banner back.
    screen->showUpdateBanner();
    EXPECT_EQ(KxUpdateAppBanner::getUpdateBannerView(), nullptr) << "once per run";

    // The shown mark, the address and the network override outlive this test, so they are put back
    // for those that follow.
    KxUpdateAppBanner::resetUpdateBannerShown();
    KxAppsGrid::sharedAppsGrid().setUpdateUrl("");
    net::Reachability::setStatusOverride(std::nullopt);
}

}  // namespace
}  // namespace screentest
