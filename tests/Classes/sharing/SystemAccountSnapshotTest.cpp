// The video host's terms alert, the accounts' access prompt and the compose
// sheet on a phone and a tablet, drawn into $ZB_UI_SNAPSHOT_DIR (when set)
// for a look by eye; each must lie inside the screen.

#include "Classes/sharing/device/KxIos6SharingController.h"
#include "Classes/sharing/twitter/KxVazodAgreementHelper.h"
#include "platform/security/Keychain.h"
#include "platform/services/ui/AccountStore.h"
#include "support/SharingViewsFixture.h"
#include "support/FakeSocialAccountServices.h"
#include "support/TestSupport.h"

namespace sharingviews {
namespace {

using foundation::RunLoop;

// Each test runs once per device name; the parameter picks the device to start and also marks the
// snapshot files.
class SystemAccountSnapshotTest : public SharingViewsTest, public testing::WithParamInterface<const char*> {
protected:
    // The keychain folder and the fake services are set before the device starts, so anything done
    // from then on uses the test's own folder and the fake's settings.
    void SetUp() override {
        security::Keychain::setFolder(keychain.path());
        fake.configure();
        startDevice(GetParam());
    }
    // The device suffix keeps the two runs from writing over each other's pictures: "vazod-terms"
    // becomes "vazod-terms-ipad" on the tablet.
    std::string name(const std::string& what) { return what + "-" + GetParam(); }
    // The alert's panel: every subview inside the screen.
    static void expectOnScreen(ui::View& view) {
        // Only direct subviews are checked, not their children. Each frame is converted with a
        // null target view, so that it can be compared with the screen's bounds. The half-unit
        // slack absorbs rounding: a left edge at -0.4 passes, one at -0.6 fails.
        const ui::Rect screen = ui::Screen::bounds();
        for (const auto& sub : view.subviews()) {
            const ui::Rect f = sub->convertRectToView(sub->bounds(), nullptr);
            EXPECT_GE(f.origin.x, screen.origin.x - 0.5);
            EXPECT_GE(f.origin.y, screen.origin.y - 0.5);
            EXPECT_LE(f.origin.x + f.size.width, screen.size.width + 0.5);
            EXPECT_LE(f.origin.y + f.size.height, screen.size.height + 0.5);
        }
    }

    zbtest::TempDir keychain;
    zbtest::FakeSocialAccountServices fake;
};

TEST_P(SystemAccountSnapshotTest, TermsAlertAccessPromptAndSheet) {
    auto terms = std::make_shared<KxVazodAgreementHelper>();
    terms->showAgreementAlertView([](bool) {});
    // The second of loop time lets the alert finish appearing before it is measured and drawn.
    RunLoop::main().runFor(1.0);
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->numberOfButtons(), 3);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "I Agree");
    expectOnScreen(*alert);
    snapshot(name("vazod-terms"));
    // Index 2 is the last of the three buttons. The alert has to go before the next step, because
    // topAlert() would otherwise still find this one.
    alert->dismissWithClickedButtonIndex(2, false);
    RunLoop::main().runFor(1.0);

    services::AccountStore::requestAccess(services::AccountService::Twitter, nullptr, nullptr);
    RunLoop::main().runFor(1.0);
    alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), services::AccountStore::promptTitle(services::AccountService::Twitter));
    expectOnScreen(*alert);
    snapshot(name("accounts-access"));
    alert->dismissWithClickedButtonIndex(0, false);
    RunLoop::main().runFor(1.0);

    KxIos6SharingController controller(2);
    controller.postStatus("Zibbo sang a song for you! Watch it here:", std::string("http://127.0.0.1:8408/v/abc123"),
                          root_, [](bool) {});
    RunLoop::main().runFor(1.0);
    auto* sheet = dynamic_cast<services::ComposeViewController*>(root_->presentedViewController());
    ASSERT_TRUE(sheet);
    // The sheet's first subview is passed, so it is that view's children that are measured.
    expectOnScreen(*sheet->view()->subviews().front());
    snapshot(name("compose-sheet"));
    sheet->cancel();
    RunLoop::main().runFor(1.0);
}

INSTANTIATE_TEST_SUITE_P(Devices, SystemAccountSnapshotTest, testing::Values("iphone-retina", "ipad"));

}  // namespace
}  // namespace sharingviews
