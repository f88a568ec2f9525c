// The skinned progress bar: layout per style and device family, the fill
// for a table of progress values, masking, and how the skins look.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "KxMarketing/UI/KxProgressBar.h"
#include "support/SkinTestSupport.h"

using ui::Rect;

namespace {

// Each test points the resources at a folder, selects a device, builds a KxProgressBar and then
// reads back its frames, layer images and pixels after setProgress. Device, resources folder and
// named-image cache are shared state, so they have to be settled before a bar is constructed. Some
// tests write tiny skins of known pixels into the fixture's own folder, so that a colour tells
// which part of the fill was drawn. The others check measured layouts and rendered snapshots of
// the skins.
class KxProgressBarTest : public skintest::SkinTest {
protected:
    // Resources of style 1 ("list") with a 100 x 10-pt fill whose pixel
    // column x has red x, under a fully open mask; plain and "@2x" files.
    void writeGradientSkins() {
        foundation::AppHome::setResources(fixtures_.path());
        // The same file names are written again for each device, so images cached for the previous
        // device have to go before a bar looks them up.
        ui::Image::clearNamedCache();
        for (int k : {1, 2}) {
            std::string suffix = k == 2 ? "@2x.png" : ".png";
            // Drawn at scale 1, so points equal pixels here: 100 x 10 for the plain file and 200 x
            // 20 for the "@2x" one.
            auto gradient = ui::drawImage(ui::Size{100.0 * k, 10.0 * k}, false, 1.0, [&](ui::GraphicsContext& ctx) {
                for (int x = 0; x < 100 * k; ++x) {
                    // The red value is the column number itself, at most 199 in the wide file, so
                    // it fits a colour channel and names the column after any cropping.
                    ctx.setFillColor(ui::Color::rgb255(x, 0, 200));
                    ctx.fillRect(Rect(x, 0, 1, 10 * k));
                }
            });
            auto solid = [&](ui::Color c) {
                return ui::drawImage(ui::Size{100.0 * k, 10.0 * k}, false, 1.0, [&](ui::GraphicsContext& ctx) {
                    ctx.setFillColor(c);
                    ctx.fillRect(Rect(0, 0, 100 * k, 10 * k));
                });
            };
            zbtest::writeFile(fixtures_.path() / ("addons-pb-layer2-list" + suffix), gradient->pngData());
            zbtest::writeFile(fixtures_.path() / ("addons-pb-mask" + suffix), solid(ui::Color::black())->pngData());
            // The frame image is fully transparent but still needed: the bar takes its size from
            // it, 100 x 10 points below the text strip.
            zbtest::writeFile(fixtures_.path() / ("addons-pb-layer1-list" + suffix), solid(ui::Color::clear())->pngData());
        }
    }
    zbtest::TempDir fixtures_;
};

TEST_F(KxProgressBarTest, FillForATableOfValues) {
    // Every comparison with NaN is false, so a check that only rejects p < 0 or p > 1 would let it
    // through; the table has a step for it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Step {
        float p;
        float stored;    // progress() afterwards
        double width;    // fill width in points
        // The fill shows its right-hand end, so this column is 100 minus the width: at 0.25 the
        // fill is 25 points wide and starts with column 75.
        int firstRed;    // the fill's first column comes from this fill pixel column; -1: no fill shown
    };
    // In order: each step starts from the previous one's state.
    const std::vector<Step> steps = {
        {0.5f, 0.5f, 50, 50},
        {1.0f, 1.0f, 100, 0},
        {0.01f, 0.01f, 1, 99},
        {0.004f, 0.004f, 1, 99},   // too small for a whole point: the fill stays
        {1.5f, 0.004f, 1, 99},     // outside [0, 1]: ignored
        {-0.1f, 0.004f, 1, 99},
        {nan, 0.004f, 1, 99},
        {0.0f, 0.0f, 0, -1},       // accepted: nothing to show
        {0.25f, 0.25f, 25, 75},
        {0.0f, 0.0f, 0, -1},
    };
    for (const char* device : {"iphone-low", "iphone-retina"}) {
        SCOPED_TRACE(device);
        skintest::selectDevice(device);
        writeGradientSkins();
        // The pixel scale of the file the device should pick; the table is in points, so the pixel
        // checks multiply by it.
        int k = std::string(device) == "iphone-retina" ? 2 : 1;
        KxProgressBar bar(Rect(7, 9, 0, 0), 1);
        // The zero size passed in is replaced and the origin kept: 100 wide from the frame image,
        // 10 + 13 high with the text strip.
        EXPECT_EQ(bar.frame(), Rect(7, 9, 100, 10 + 13));
        for (const auto& s : steps) {
            SCOPED_TRACE(s.p);
            bar.setProgress(s.p);
            // An ignored value leaves the earlier progress in place, which is why the steps after
            // 0.004 still expect 0.004.
            EXPECT_EQ(bar.progress(), s.stored);
            ui::ImageView* fill = bar.layerProgress();
            // The fill starts below the 13-point strip, and with no width its height drops to 0 as
            // well.
            EXPECT_EQ(fill->frame(), Rect(0, 13, s.width, s.width > 0 ? 10 : 0));
            ui::ImagePtr img = fill->image();
            if (s.firstRed < 0) {
                EXPECT_FALSE(img);
                // An empty fill has no image, so the pixel checks below would have nothing to
                // read.
                continue;
            }
            ASSERT_TRUE(img);
            EXPECT_EQ(img->scale(), k);
            EXPECT_EQ(img->pixelWidth(), s.width * k);
            // Neighbouring columns differ by 1 in red, so a tolerance of 0.5 still catches a crop
            // that is off by one pixel. At 0.25 and scale 2 the expected value is 75 * 2 = 150.
            EXPECT_NEAR(img->pixelAt(0, 5).r * 255, s.firstRed * k, 0.5);
            EXPECT_NEAR(img->pixelAt(0, 5).a, 1.0, 1e-9);
        }
    }
}

TEST_F(KxProgressBarTest, MissingImagesShowNothingAndDoNotFail) {
    foundation::AppHome::setResources(fixtures_.path());
    // Nothing was written to the folder. Style 9 also lies outside the styles 0 to 4 that the
    // snapshot test draws.
    for (uint32_t style : {0u, 2u, 9u}) {
        KxProgressBar bar(Rect(3, 4, 50, 50), style);
        for (float p : {0.0f, 0.5f, 1.0f}) {
            bar.setProgress(p);
            // The value is stored although there is no fill image to show for it.
            EXPECT_EQ(bar.progress(), p);
            EXPECT_FALSE(bar.layerProgress()->image());
        }
    }
}

TEST_F(KxProgressBarTest, MaskHidesWhereItIsLight) {
    auto image = ui::drawImage(ui::Size{10, 4}, false, 1.0, [](ui::GraphicsContext& ctx) {
        ctx.setFillColor(ui::Color::red());
        ctx.fillRect(Rect(0, 0, 10, 4));
    });
    // Only the right half is painted white. Column 2 must keep its red untouched and column 7 must
    // vanish, so light mask areas hide and dark ones show.
    auto mask = ui::drawImage(ui::Size{10, 4}, true, 1.0, [](ui::GraphicsContext& ctx) {
        ctx.setFillColor(ui::Color::white());
        ctx.fillRect(Rect(5, 0, 5, 4));
    });
    auto shaped = KxProgressBar::maskImage(image, mask);
    ASSERT_TRUE(shaped);
    EXPECT_NEAR(shaped->pixelAt(2, 2).a, 1.0, 1e-9);
    EXPECT_NEAR(shaped->pixelAt(2, 2).r, 1.0, 1e-9);
    EXPECT_NEAR(shaped->pixelAt(7, 2).a, 0.0, 1e-9);
    // Without a mask or without an image the result is null, not the unmasked image.
    EXPECT_FALSE(KxProgressBar::maskImage(image, nullptr));
    EXPECT_FALSE(KxProgressBar::maskImage(nullptr, mask));
}

TEST_F(KxProgressBarTest, PlainBarTakesItsFrameImageSizeRaisedToEven) {
    // At scale 1 the 151 x 27 pixels of the file are also 151 x 27 points, both odd, and both go
    // up by one.
    skintest::selectDevice("iphone-low");
    foundation::AppHome::setResources(fixtures_.path());
    zbtest::writeFile(fixtures_.path() / "pb-layer1.png",
                      ui::Image::blank(151, 27)->pngData());
    KxProgressBar bar(Rect(40, 50, 300, 300));
    // Neither the position nor the size passed in survives for the plain bar: it ends up at the
    // origin with the size of its image.
    EXPECT_EQ(bar.frame(), Rect(0, 0, 152, 28));
    EXPECT_EQ(bar.progressStyle(), 0);
}

TEST_F(KxProgressBarTest, StripAndFramePerStyleAndFamily) {
    struct Case {
        const char* device;
        uint32_t style;
        int labelHeight;
        double fontSize;
        // For styles other than 0 the origin passed in is kept and the height is the strip plus
        // the frame image: 13 + 16 = 29 for style 1, 26 + 32 = 58 for style 3 on "ipad". Style 7
        // has no image, so only the 13-point strip remains, with width 0.
        Rect frame;
        ui::Color text, shadow;
    };
    const ui::Color black = ui::Color::black(), white = ui::Color::white(), clear = ui::Color::clear();
    const ui::Color slate = ui::Color::rgb255(47, 60, 70);
    const std::vector<Case> cases = {
        {"iphone-retina", 0, 0, 12, {0, 0, 200, 40}, black, clear},
        {"iphone-retina", 1, 13, 12, {5, 6, 196, 29}, slate, white},
        {"iphone-retina", 2, 13, 12, {5, 6, 196, 29}, white, ui::Color::gray()},
        {"iphone-low", 3, 13, 12, {5, 6, 196, 29}, white, slate},
        {"iphone-low", 4, 13, 12, {5, 6, 196, 29}, white, slate},
        {"ipad-retina", 0, 0, 12, {0, 0, 400, 80}, black, clear},
        {"ipad-retina", 1, 13, 12, {5, 6, 196, 29}, slate, white},
        {"ipad-retina", 2, 19, 17, {5, 6, 196, 35}, white, ui::Color::gray()},
        {"ipad", 3, 26, 24, {5, 6, 392, 58}, white, slate},
        {"ipad", 4, 13, 12, {5, 6, 392, 45}, white, slate},
        {"iphone-retina", 7, 13, 12, {5, 6, 0, 13}, black, clear},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " style " + std::to_string(c.style));
        skintest::selectDevice(c.device);
        ui::Image::clearNamedCache();
        // The size asked for is far too large on purpose, so a bar that kept any of it would fail
        // the frame check.
        KxProgressBar bar(Rect(5, 6, 1000, 1000), c.style);
        EXPECT_EQ(bar.labelHeight(), c.labelHeight);
        EXPECT_EQ(bar.label()->font(), ui::Font::systemFont(c.fontSize));
        // The plain bar reserves no strip, yet its label is still 13 points high and lies over the
        // image.
        EXPECT_EQ(bar.label()->frame().height(), c.style == 0 ? 13 : c.labelHeight);
        EXPECT_EQ(bar.label()->textColor(), c.text);
        EXPECT_EQ(bar.label()->shadowColor(), c.shadow);
        EXPECT_EQ(bar.frame(), c.frame);
        // The frame image on top, below the strip.
        EXPECT_EQ(bar.subviews().back().get(), bar.layerBackground());
        EXPECT_EQ(bar.layerBackground()->frame().y(), c.labelHeight);
        // rfind with position 0 can match only at the start, so this tests for the prefix "ipad".
        EXPECT_EQ(bar.isIpad(), std::string(c.device).rfind("ipad", 0) == 0);
    }
}

TEST_F(KxProgressBarTest, PlainBarFillSitsInTheTrough) {
    struct Case {
        const char* device;
        // In points, so 12.5 on the retina phone falls on a whole pixel, 25, at scale 2.
        ui::Point origin;
        ui::Size full;
    };
    const std::vector<Case> cases = {
        {"iphone-low", {13, 12}, {174, 15}},
        {"iphone-retina", {13, 12.5}, {174, 15}},
        {"ipad", {26, 25}, {348, 30}},
        {"ipad-retina", {26, 25}, {348, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        skintest::selectDevice(c.device);
        ui::Image::clearNamedCache();
        KxProgressBar bar;
        bar.setProgress(1);
        EXPECT_EQ(bar.layerProgress()->frame(), Rect(c.origin, c.full));
        // The drawn fill is twice the mask's width, its left half filled:
        // at 0.5 the filled part reaches the middle of the trough.
        bar.setProgress(0.5f);
        // Unlike the style-1 fill, which narrows with the progress, this one keeps its full frame;
        // only the picture inside it changes.
        EXPECT_EQ(bar.layerProgress()->frame(), Rect(c.origin, c.full));
        ui::ImagePtr img = bar.layerProgress()->image();
        ASSERT_TRUE(img);
        int row = img->pixelHeight() / 2;
        // Samples at one and three quarters of the width stay well away from the fill's edge in
        // the middle, where pixels may be blended.
        EXPECT_GT(img->pixelAt(img->pixelWidth() / 4, row).a, 0.9);
        EXPECT_LT(img->pixelAt(img->pixelWidth() * 3 / 4, row).a, 0.1);
    }
}

TEST_F(KxProgressBarTest, SnapshotsOfEveryStyle) {
    for (const char* device : {"iphone-retina", "ipad-retina"}) {
        SCOPED_TRACE(device);
        skintest::selectDevice(device);
        ui::Image::clearNamedCache();
        ui::Window& w = makeWindow();
        ui::View* screen = root_->view();
        screen->setBackgroundColor(ui::Color::rgb255(34, 44, 56));
        bool tablet = std::string(device) == "ipad-retina";
        double y = tablet ? 80 : 40;
        const float values[] = {0.0f, 0.35f, 0.7f, 1.0f};
        std::vector<std::shared_ptr<KxProgressBar>> bars;
        for (uint32_t style = 0; style <= 4; ++style) {
            for (int i = 0; i < 2; ++i) {
                auto bar = std::make_shared<KxProgressBar>(Rect(0, 0, 0, 0), style);
                // Each style gets two values that lie two places apart in the list: style 1 shows
                // 0.35 and 1.0, style 2 shows 0.7 and 0.0.
                float p = values[(style + 2 * i) % 4];
                // The plain bar's text lies over its top in black; its one
                // user shows none.
                if (style != 0)
                    bar->setText("Style " + std::to_string(style) + ": " + std::to_string(int(p * 100)) + " %");
                bar->setProgress(p);
                ui::Rect f = bar->frame();
                // The bar has sized itself by now, so only its position is changed. floor keeps x
                // on a whole point, so the skin is not smeared across pixels.
                bar->setFrame(Rect(std::floor((w.bounds().width() - f.width()) / 2), y, f.width(), f.height()));
                screen->addSubview(bar);
                bars.push_back(bar);
                y += f.height() + (tablet ? 30 : 14);
            }
        }
        auto shot = ui::Renderer::renderWindow(w);
        double s = shot->scale();
        // The first style-2 bar, 70 % filled: orange at a third of the
        // trough, the dark screen through the glass at nine tenths.
        auto& half = bars[2 * 2];
        ASSERT_FLOAT_EQ(half->progress(), 0.7f);
        Rect f = half->frame();
        // Skips the text strip and goes to just below the middle of the frame image. Frames are in
        // points, so the coordinates are multiplied by the scale when pixels are read.
        double rowY = f.y() + half->labelHeight() + half->layerBackground()->frame().height() / 2 + 1;
        ui::Color filled = shot->pixelAt(int((f.x() + f.width() * 0.3) * s), int(rowY * s));
        ui::Color empty = shot->pixelAt(int((f.x() + f.width() * 0.9) * s), int(rowY * s));
        EXPECT_GT(filled.r, 0.7);
        // Red well above blue tells the orange fill from a merely bright or white pixel.
        EXPECT_GT(filled.r, filled.b + 0.4);
        EXPECT_LT(empty.r, 0.4);
        saveSnapshot(w, std::string("progress-bars-") + device + ".png");
        for (auto& b : bars) b->removeFromSuperview();
    }
}

}  // namespace
