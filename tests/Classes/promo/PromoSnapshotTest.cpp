// Pictures of the newsletter question and the age gate (newsletter and
// sharing panel) on a phone and a tablet, for checking by eye; written to
// $ZB_UI_SNAPSHOT_DIR when it is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "KxMarketing/UI/KxVeilpane.h"
#include "PromoFixture.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "support/Snapshots.h"

using zbtest::PromoTest;

namespace {

class PromoSnapshotTest : public PromoTest {
public:
    void snapshot(const std::string& name) {
        // Half a second of main loop time lets running animations settle, so the picture shows the
        // final state.
        foundation::RunLoop::main().runFor(0.5);
        zbtest::saveSnapshot(*window, name + ".png", zbtest::SnapshotLayout::LayOutFirst);
    }
    // The order matters: the profile is chosen first because the window takes its size from the
    // screen bounds. The named images are dropped so that none loaded for the previous device is
    // reused. The fixture's own window and screen are replaced.
    void useDevice(const std::string& device) {
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(device));
        ui::Image::clearNamedCache();
        window = std::make_shared<ui::Window>(ui::Screen::bounds());
        window->makeKeyAndVisible();
        screen = std::make_shared<zbtest::PresentingScreen>();
        window->setRootViewController(screen);
        screen->view()->setBackgroundColor(ui::Color::rgb255(90, 150, 90));
    }
};

}  // namespace

TEST_F(PromoSnapshotTest, TheQuestionAndTheGateOnPhoneAndTablet) {
    grid->setNewsletterSubscribeEmail(std::string("news@maker.example"));
    for (const char* device : {"iphone-retina", "ipad"}) {
        const std::string family = std::string(device) == "ipad" ? "tablet" : "phone";
        useDevice(device);
        auto& newsletter = NewsletterController::sharedNewsletter();
        newsletter.showNewsletterSubscribeDialog(screen, 0);
        snapshot("newsletter-question-" + family);
        // The overlays are taken down and the newsletter closed, so that neither the pictures of
        // the gate nor the next device's pass show the question.
        for (const auto& overlay : KxVeilpane::allActiveWindowViews()) overlay->removeFromSuperview();
        newsletter.closeNewsletterSubscription();

        auto gate = KxAgeScreeningView::create(ui::Rect(0, 0, 300, 400), nullptr, nullptr, KxAgeScreeningView::Newsletter);
        screen->view()->addSubview(gate);
        gate->picker()->selectRow(20, 0);
        // The gate is told of the row directly, so its state follows the choice whether or not
        // selectRow() reports it.
        gate->didSelectRow(*gate->picker(), 20, 0);
        snapshot("agegate-newsletter-" + family);
        gate->removeFromSuperview();

        const bool tablet = family == "tablet";
        auto panel = ui::Image::named(tablet ? "share_content_background_ipad.png" : "general_about_background.jpg");
        ASSERT_NE(panel, nullptr);
        // The gate takes the size of its background picture, which differs between tablet and
        // phone, so the panel is drawn unscaled.
        auto sharingGate = KxAgeScreeningView::create(ui::Rect(ui::Point{0, 0}, panel->size()), panel, nullptr,
                                                      KxAgeScreeningView::Sharing);
        screen->view()->addSubview(sharingGate);
        snapshot("agegate-sharing-" + family);
        sharingGate->didSelectRow(*sharingGate->picker(), 6, 0);
        // Confirming the chosen row moves the gate on to its next content, which the following
        // picture records.
        sharingGate->okPressed();
        snapshot("agegate-sharing-photos-" + family);
        sharingGate->removeFromSuperview();
        // The window goes before the next pass selects another device; useDevice() builds a new
        // one.
        window.reset();
    }
}
