// Pictures of the rate dialog's three screens on a phone and a tablet, for
// checking by eye; written to $ZB_UI_SNAPSHOT_DIR when it is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "KxMarketing/Rate/KxRateThisAppView.h"
#include "RateFixture.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "support/Snapshots.h"

using zbtest::RateTest;

namespace {

class RateSnapshotTest : public RateTest {
public:
    // Lets running animations end before the picture is taken. The window must already exist, so
    // showWindow() comes first.
    void snapshot(const std::string& name) {
        foundation::RunLoop::main().runFor(0.5);
        zbtest::saveSnapshot(*window, name + ".png", zbtest::SnapshotLayout::LayOutFirst);
    }
};

}  // namespace

TEST_F(RateSnapshotTest, TheThreeScreensOnPhoneAndTablet) {
    for (const char* device : {"iphone-retina", "ipad"}) {
        SCOPED_TRACE(device);
        // The order matters: the window takes its size from the screen, so the device is chosen
        // before showWindow(), and the image cache is emptied so that the tablet does not reuse
        // pictures loaded for the phone.
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(device));
        ui::Image::clearNamedCache();
        showWindow();
        const std::string family = std::string(device) == "ipad" ? "tablet" : "phone";
        // 0 stops at the rating screen, 2 leads on to the comment screen and 5 to the store
        // screen.
        for (int stars : {0, 2, 5}) {
            auto& rate = KxRateThisApp::sharedRateApp();
            rate.showUserApplicationRateDialog(std::weak_ptr<KxRateThisAppDelegate>(), "1");
            foundation::RunLoop::main().runFor(0.5);
            auto dialog = rate.dialog();
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->bounds().width(), family == "tablet" ? 600 : 300);
            ASSERT_EQ(dialog->starsView()->stars().size(), 5u);
            EXPECT_GT(dialog->starsView()->frame().width(), 0) << "the star images are there";
            if (stars == 0) {
                // Picks the fourth star without pressing OK, so the picture shows a partly filled
                // row.
                tap(dialog->starsView()->stars()[3].get());
                snapshot("rate-stars-" + family);
            } else {
                tap(dialog->starsView()->stars()[stars - 1].get());
                tap(dialog->viewRateAppButton());
                if (stars < 5) dialog->viewRateCommentText()->insertText("Too few cats.");
                snapshot(std::string(stars == 5 ? "rate-store-" : "rate-comment-") + family);
            }
            // Called directly because the keyboard's lift can move the close button off the
            // screen. The dialog must be gone before the next round, since a second show is
            // ignored while one is up.
            dialog->userClickedCloseButton();
            foundation::RunLoop::main().runFor(0.5);
            foundation::UserDefaults::standard().removeObjectForKey("kxrta_stars");
        }
        window.reset();
    }
}
