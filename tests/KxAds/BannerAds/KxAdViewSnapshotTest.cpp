/*
 * Loads a scripted ad once per device and follows it from request to resting place. The script
 * supplies the fill, loadNewAd asks for it, and advancing the clock and serving the exchange bring
 * the ad on show. The moving view is then sampled during and after its slide before the screen is
 * written out as a picture. The device must be chosen before the view is made, since the view is
 * given no size yet must come out at 320 x 50 or 728 x 90.
 */
#include "AdViewFixture.h"

#include <filesystem>

#include "KxAds/BannerAds/KxBaseAdAdapter.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Renderer.h"
#include "support/TestSupport.h"

using nlohmann::json;
using zbtest::AdNetworkScript;
using zbtest::AdViewTest;

// Draws a labelled top banner on a phone and on a tablet into
// <build>/out/ad-snapshots/ (looked at by eye) and checks the placing: the
// banner slides in from above within 0.2 s and the label hangs below it.
TEST_F(AdViewTest, SnapshotsOfALabelledBannerOnPhoneAndTablet) {
    struct Case {
        const char* device;
        double width, height, labelWidth, labelHeight;
    } cases[] = {{"iphone-retina", 320, 50, 28, 13}, {"ipad-retina", 728, 90, 56, 26}};
    const auto dir = zbtest::binaryDir() / "out" / "ad-snapshots";
    std::filesystem::create_directories(dir);
    for (const auto& c : cases) {
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(c.device));
        script.script("admob", {AdNetworkScript::fill(
                                   services::encodeBase64(adsandbox::adCreativePng("Zibbo says hi", c.width, c.height, 2)))});
        delegate->showLabel = true;
        // The extra 40 points leave room for the label: on the tablet it ends at 90 + 26 = 116 of
        // 130.
        auto screen = std::make_shared<ui::View>(ui::Rect(0, 0, c.width, c.height + 40));
        screen->setBackgroundColor(ui::Color{0.93, 0.95, 0.98, 1});
        view = KxAdView::initWithDelegate(delegate, {}, json::array({"admob"}), false);
        screen->addSubview(view);
        view->loadNewAd();
        advance(0.02);
        serve();
        // Shown 0.01 s after the result was handled; the slide-in runs 0.2 s.
        auto adView = view->displayedAd() ? view->displayedAd()->adAdapter()->getAdView() : nullptr;
        ASSERT_TRUE(adView) << c.device;
        advance(0.1);
        const double midway = adView->presentationFrame().origin.y;
        // Strict bounds on both sides show the slide is under way, neither waiting at its start
        // nor already finished.
        EXPECT_LT(midway, 0) << c.device;
        EXPECT_GT(midway, -c.height) << c.device;
        advance(0.2);
        EXPECT_EQ(adView->presentationFrame().origin.y, 0) << c.device;
        EXPECT_EQ(view->frame().size, (ui::Size{c.width, c.height})) << c.device;
        ASSERT_TRUE(view->kxadlabel()) << c.device;
        EXPECT_EQ(view->kxadlabel()->frame(), ui::Rect(0, c.height, c.labelWidth, c.labelHeight)) << c.device;
        EXPECT_FALSE(view->clipsToBounds()) << "the label shows outside the banner";
        auto path = dir / (std::string("banner-") + c.device + ".png");
        auto written = ui::Renderer::writePNG(*screen, path, 2);
        // The message is evaluated only when the check fails, so error() is not called after a
        // successful write.
        EXPECT_TRUE(written.hasValue()) << written.error().message;
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
        view.reset();
    }
}
