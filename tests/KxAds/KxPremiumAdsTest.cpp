/*
 * Checks which touches a floating ad takes and when the premium controller asks the network for an
 * ad. The touch tests give a view a picture with known alpha and probe points on it, directly and
 * through a view tree. The controller tests answer requests from a script and move the main run
 * loop forward by exact amounts, so a reload shows up as a change in the request count.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>

#include "KxAds/BannerAds/KxAdManager.h"
#include "KxAds/KxMoPubTransparentAdView.h"
#include "KxAds/KxPremiumAdsController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "support/TestSupport.h"
#include "platform/ui/Window.h"
#include "support/AdNetworkScript.h"
#include "support/ServingLoop.h"
#include "tools/ad-sandbox/AdCreative.h"

using nlohmann::json;

namespace {

// A 100 x 50 picture: the left half fully clear, the right half of alpha
// `rightAlpha` (0-255).
ui::ImagePtr halfClearImage(int rightAlpha) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 50);
    cairo_t* cr = cairo_create(s);
    // SOURCE replaces colour and alpha instead of blending, so the right half stores the requested
    // alpha itself, even a value as low as 1.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, rightAlpha / 255.0);
    cairo_rectangle(cr, 50, 0, 50, 50);
    cairo_fill(cr);
    cairo_destroy(cr);
    // At scale 1 a pixel is one point, so the clear half ends at x = 50 in touch coordinates too.
    auto image = ui::Image::withSurface(s, 1.0);
    cairo_surface_destroy(s);
    return image;
}

// The picture is set by hand, so no ad load is needed. With rightAlpha 0 the whole floater is
// clear.
std::shared_ptr<KxMoPubTransparentAdView> floater(int rightAlpha) {
    auto view = std::make_shared<KxMoPubTransparentAdView>("unit", ui::Size{100, 50});
    view->addSubview(view->contentView());
    view->contentView()->setImage(halfClearImage(rightAlpha));
    view->setIsReallyTransparentAd(true);
    return view;
}

}  // namespace

TEST(KxMoPubTransparentAdView, AFloaterPassesTouchesOnClearPixelsAndTakesTheRest) {
    // Only alpha 0 counts as clear; 1 out of 255 already takes the touch. Fractions fall to the
    // pixel they lie in, so x = 49.9 reads column 49, still clear, and 99.9 reads column 99. The
    // right edge is exclusive: x = 100 is outside.
    struct Case {
        int alpha;
        double x, y;
        bool inside;
    } cases[] = {{255, 10, 10, false}, {255, 60, 10, true}, {1, 60, 10, true}, {1, 49.9, 49.9, false},
                 {0, 60, 10, false},   {255, 99.9, 0, true}, {255, 100, 10, false}, {255, -1, 10, false}};
    for (const auto& c : cases) {
        // A view kept from the previous case could answer from its old bitmap, because no time
        // passes between cases.
        auto view = floater(c.alpha);
        EXPECT_EQ(view->pointInside({c.x, c.y}, nullptr), c.inside) << c.alpha << " at " << c.x << "," << c.y;
    }
    auto plain = floater(0);
    plain->setIsReallyTransparentAd(false);
    EXPECT_TRUE(plain->pointInside({10, 10}, nullptr)) << "not a floater: the whole ad takes touches";
}

TEST(KxMoPubTransparentAdView, ATransformedFloaterIndexesItsBitmapByItsOwnWidth) {
    auto view = floater(255);
    // The scale doubles the frame to 200 but leaves the view's own coordinates 100 wide. Indexing
    // by the frame width would look for (40, 30) at 30 * 200 + 40 = 6040, past the 5000 pixels of
    // the bitmap.
    view->setTransform(ui::Transform::scale(2, 1));
    ASSERT_EQ(view->frame().width(), 200);
    EXPECT_FALSE(view->pointInside({40, 30}, nullptr));
    EXPECT_TRUE(view->pointInside({60, 30}, nullptr));
    EXPECT_FALSE(view->isPointTransparent({150, 30})) << "outside the bitmap: the ad takes it";
    EXPECT_FALSE(view->isPointTransparent({10, 70}));
    // In a view tree: a touch on the clear half reaches the screen below.
    auto screen = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 480));
    auto below = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 480));
    screen->addSubview(below);
    // The transform goes first, because a frame set while it is in force would describe the
    // stretched view.
    view->setTransform(ui::Transform());
    view->setFrame(ui::Rect(0, 0, 100, 50));
    screen->addSubview(view);
    EXPECT_EQ(screen->hitTest({20, 20}, nullptr), below.get());
    // The hit is the ad view itself, not the content view inside it.
    EXPECT_EQ(screen->hitTest({70, 20}, nullptr), view.get());
}

TEST(KxMoPubTransparentAdView, TheBitmapIsRedrawnAtMostEveryHalfSecond) {
    // The first touch draws the bitmap, the one at 0.49 s reuses it, and the one at exactly 0.5 s
    // draws it again, so the limit itself counts as expired.
    auto view = floater(255);
    auto& loop = foundation::RunLoop::main();
    view->pointInside({60, 10}, nullptr);
    loop.runFor(0.49);
    view->pointInside({60, 10}, nullptr);
    EXPECT_EQ(view->bitmapRefreshes(), 1);
    loop.runFor(0.01);
    view->pointInside({60, 10}, nullptr);
    EXPECT_EQ(view->bitmapRefreshes(), 2);
}

TEST(KxPremiumAdsController, AnAutoRefreshUnderFiveSecondsSchedulesNothing) {
    zbtest::AdNetworkScript script;
    script.script("mopub", {{{"result", "fill"}, {"image", services::encodeBase64(adsandbox::floaterCreativePng("p", 320, 480, 1))}}});
    KxAdManager::setAdsSiteIds({{"mopub_premium_id", "premium"}});
    ui::Window window(ui::Rect(0, 0, 320, 480));
    auto root = std::make_shared<ui::ViewController>();
    window.setRootViewController(root);
    auto& loop = foundation::RunLoop::main();
    auto serve = [] { zbtest::serveExchanges(); };
    // The fraction of the interval is dropped: 7.8 reloads after 7 s, where rounding would give 8.
    // Both 4.9 and 0 lie under the limit and never reload.
    struct Case {
        double interval;
        double reloadAfter;  // < 0: never
    } cases[] = {{4.9, -1}, {7.8, 7}, {0, -1}};
    for (const auto& c : cases) {
        auto controller = std::make_shared<KxPremiumAdsController>();
        controller->setAutoRefreshAdAfterCloseTimeInterval(c.interval);
        controller->setRootViewController(root);
        controller->requestNewAd();
        serve();
        ASSERT_TRUE(controller->isAdReady()) << c.interval;
        ASSERT_TRUE(controller->displayAd());
        // Counted after the ad is on show and before it closes, so that only requests caused by
        // the closing make a difference.
        const size_t before = script.requests("mopub");
        controller->closeAdIfDisplayed();
        EXPECT_FALSE(controller->isAdDisplayed());
        if (c.reloadAfter < 0) {
            loop.runFor(60);
            serve();
            EXPECT_EQ(script.requests("mopub"), before) << c.interval;
        } else {
            // The two steps bracket the reload: nothing has been sent at 6.99 s, and exactly one
            // request has gone out by 7.01 s.
            loop.runFor(c.reloadAfter - 0.01);
            serve();
            EXPECT_EQ(script.requests("mopub"), before) << c.interval;
            loop.runFor(0.02);
            serve();
            EXPECT_EQ(script.requests("mopub"), before + 1) << c.interval;
        }
    }
}

// Each step changes one condition: first no unit id, then an id with the switch off, then both in
// order. The loading state is read straight after the request, without running the loop.
TEST(KxPremiumAdsController, NothingLoadsWithoutAUnitOrWhileSwitchedOff) {
    zbtest::AdNetworkScript script;
    script.script("mopub", {{{"result", "fill"}}});
    auto controller = std::make_shared<KxPremiumAdsController>();
    controller->requestNewAd();
    EXPECT_FALSE(controller->isAdLoading()) << "no unit";
    KxAdManager::setAdsSiteIds({{"mopub_premium_id", "premium"}});
    KxPremiumAdsController::disablePremiumAds(true);
    controller->requestNewAd();
    EXPECT_FALSE(controller->isAdLoading()) << "switched off";
    KxPremiumAdsController::disablePremiumAds(false);
    controller->requestNewAd();
    EXPECT_TRUE(controller->isAdLoading());
}

// Draws the premium floater over a screen on a phone and on a tablet into
// <build>/out/ad-snapshots/ (looked at by eye): the screen shows through
// wherever the creative is clear.
TEST(KxMoPubTransparentAdView, SnapshotsOfAFloaterOnPhoneAndTablet) {
    struct Case {
        const char* name;
        double width, height;
    } cases[] = {{"iphone-retina", 320, 480}, {"ipad-retina", 768, 1024}};
    const auto dir = zbtest::binaryDir() / "out" / "ad-snapshots";
    std::filesystem::create_directories(dir);
    for (const auto& c : cases) {
        auto screen = std::make_shared<ui::View>(ui::Rect(0, 0, c.width, c.height));
        screen->setBackgroundColor(ui::Color{0.55, 0.75, 0.95, 1});
        auto ad = std::make_shared<KxMoPubTransparentAdView>("unit", ui::Size{c.width, c.height});
        ad->addSubview(ad->contentView());
        ad->contentView()->setImage(
            ui::Image::withData(adsandbox::floaterCreativePng("Zibbo's friends", c.width, c.height, 2), 2));
        ad->setIsReallyTransparentAd(true);
        screen->addSubview(ad);
        // Fractions of the size reach the same spots of the creative on both devices. On the phone
        // (32, 48) is clear and falls through to the screen, while (240, 345.6) is painted and
        // goes to the ad.
        EXPECT_EQ(screen->hitTest({c.width * 0.1, c.height * 0.1}, nullptr), screen.get()) << c.name;
        EXPECT_EQ(screen->hitTest({c.width * 0.75, c.height * 0.72}, nullptr), ad.get()) << c.name;
        auto path = dir / (std::string("floater-") + c.name + ".png");
        EXPECT_TRUE(ui::Renderer::writePNG(*screen, path, 1).hasValue()) << c.name;
        // A failed write does not stop the test above; file_size then throws if there is no file
        // at all.
        EXPECT_GT(std::filesystem::file_size(path), 1000u);
    }
}
