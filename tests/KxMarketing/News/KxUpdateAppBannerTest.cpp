/*
 * Checks when the update banner appears, how it moves and what a touch on it does. A banner needs
 * an update link from the grid and a connection, and it shows once per run until
 * resetUpdateBannerShown() is called. Time passes only through the main loop, so the tests step it
 * to exact moments. The banner's state is static and outlives a test, which is why the fixture and
 * some tests put it back.
 */
#include <gtest/gtest.h>

#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/News/KxUpdateAppBanner.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/ExternalURL.h"
#include "platform/net/Reachability.h"
#include "platform/ui/ImageView.h"

namespace {

using Banner = KxUpdateAppBanner;

class KxUpdateAppBannerTest : public testing::Test {
protected:
    void SetUp() override {
        foundation::Context::current().provide(net::ExternalURL::handler([this](const std::string& url) {
            opened.push_back(url);
            return true;
        }));
        online(true);
        KxAppsGrid::sharedAppsGrid().setUpdateUrl("http://store.example/zibbo");
        screen = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 480));
    }
    void TearDown() override {
        // Without this the first test to show a banner would use up the one allowed per run, and
        // show() would fail in the tests after it.
        Banner::resetUpdateBannerShown();
        net::Reachability::setStatusOverride(std::nullopt);
    }
    static void online(bool on) {
        net::Reachability::setStatusOverride(on ? net::Reachability::Status::ReachableViaWiFi
                                                : net::Reachability::Status::NotReachable);
    }
    // The arguments are unswapped screen sides, a resting place 50 points from the top and a delay
    // of 0.2 s before the slide.
    bool show() { return Banner::showUpdateBannerOnView(*screen, false, 50, 0.2); }

    std::shared_ptr<ui::View> screen;
    std::vector<std::string> opened;
};

TEST_F(KxUpdateAppBannerTest, AMissingOrEmptyUpdateLinkShowsNothing) {
    for (std::optional<std::string> link : {std::optional<std::string>(), std::optional<std::string>("")}) {
        KxAppsGrid::sharedAppsGrid().setUpdateUrl(link);
        EXPECT_FALSE(show());
        EXPECT_FALSE(Banner::getUpdateBannerView());
    }
}

TEST_F(KxUpdateAppBannerTest, OfflineItWaitsForALaterCallAndShowsOncePerRun) {
    online(false);
    EXPECT_FALSE(show());
    online(true);
    EXPECT_TRUE(show());
    ASSERT_TRUE(Banner::removeUpdateBanner());
    // The second call has nothing left to remove and says so with false.
    EXPECT_FALSE(Banner::removeUpdateBanner());
    EXPECT_FALSE(show()) << "closing does not allow a second banner";
    Banner::resetUpdateBannerShown();
    EXPECT_TRUE(show());
}

TEST_F(KxUpdateAppBannerTest, ItSlidesInAfterTheDelayWithTouchesOffAndLeavesAfter10s) {
    auto& loop = foundation::RunLoop::main();
    ASSERT_TRUE(show());
    auto banner = Banner::getUpdateBannerView();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->superview(), screen.get());
    // frame() already holds the resting place while presentationFrame() still follows the slide,
    // so the target can be read before anything moves.
    const ui::Rect target = banner->frame();
    EXPECT_EQ(target.y(), 50);
    EXPECT_DOUBLE_EQ(target.x(), (320 - target.width()) / 2);
    EXPECT_EQ(banner->presentationFrame().y(), -target.height()) << "just above the top edge";
    loop.runFor(0.2);
    EXPECT_EQ(banner->presentationFrame().y(), -target.height()) << "the slide waits for the delay";
    EXPECT_FALSE(banner->isUserInteractionEnabled());
    EXPECT_EQ(screen->hitTest(ui::Point{target.x() + 5, 55}, nullptr), screen.get()) << "no touches while sliding";
    loop.runFor(1.5);
    EXPECT_EQ(banner->presentationFrame(), target);
    EXPECT_TRUE(banner->isUserInteractionEnabled());
    // The loop has run 0.2 + 1.5 = 1.7 s so far. This brings it to 9.99 s and the next step to
    // 10.01 s, so the ten seconds count from the call that shows the banner and include delay and
    // slide.
    loop.runFor(10.0 - 1.7 - 0.01);
    EXPECT_EQ(Banner::getUpdateBannerView(), banner);
    loop.runFor(0.02);
    EXPECT_FALSE(Banner::getUpdateBannerView());
    EXPECT_FALSE(banner->superview());
}

TEST_F(KxUpdateAppBannerTest, ATouchOpensTheLinkOrRunsTheConfirmation) {
    ASSERT_TRUE(show());
    Banner::getUpdateBannerView()->getIt();
    EXPECT_EQ(opened, std::vector<std::string>{"http://store.example/zibbo"});
    EXPECT_FALSE(Banner::getUpdateBannerView());
    int confirmed = 0;
    Banner::setUpdateLinkOpenConfirmBlock([&] { ++confirmed; });
    Banner::resetUpdateBannerShown();
    ASSERT_TRUE(show());
    Banner::getUpdateBannerView()->getIt();
    EXPECT_EQ(confirmed, 1);
    // Still the one link from the first touch: with a confirmation block set, the banner runs the
    // block instead of opening the link.
    EXPECT_EQ(opened.size(), 1u);
    // The block is static and refers to the local `confirmed`, so it must be gone before this test
    // returns.
    Banner::setUpdateLinkOpenConfirmBlock(nullptr);
}

TEST_F(KxUpdateAppBannerTest, TheTextsDefaultToTheUpdateWordsAndTheIconComesFromTheBlock) {
    auto icon = ui::Image::blank(10, 10);
    std::optional<std::string> asked;
    KxAppsGrid::sharedAppsGrid().setUpdateIcon("icon-42");
    ASSERT_TRUE(Banner::showUpdateBannerOnView(*screen, true, 0, 0.2, [&](const std::optional<std::string>& value) {
        asked = value;
        return icon;
    }));
    auto banner = Banner::getUpdateBannerView();
    EXPECT_EQ(asked, "icon-42");
    EXPECT_EQ(banner->iconView()->image(), icon);
    EXPECT_EQ(banner->titleLabel()->text(), "New Update Available");
    EXPECT_EQ(banner->actionLabel()->text(), "Update Now");
    // Passing true swaps the sides of the 320 x 480 view, so the banner is centred in a width of
    // 480.
    EXPECT_DOUBLE_EQ(banner->frame().x(), (480 - banner->frame().width()) / 2) << "the swapped width";
}

}  // namespace
