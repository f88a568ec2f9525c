// The first-run progress screen: layout per device and language, and the
// progress figure revealed from the bottom up.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "Classes/startup/KxStartupCharacterBarView.h"
#include "Classes/startup/KxStartupCharacterProgressView.h"
#include "Classes/startup/KxStartupProgressBarView.h"
#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Works on state shared by the whole process: the resources folder, the cache of named pictures
// and the selected device. Each change of folder or device is followed by clearing the cache,
// since a picture cached by name could otherwise come from the old folder or at the old device's
// scale.
class ProgressScreenTest : public testing::Test {
protected:
    void SetUp() override {
        previous_ = foundation::AppHome::resources();
        // The pictures the build generated.
        foundation::AppHome::setResources(zbtest::binaryDir() / "resources");
        ui::Image::clearNamedCache();
    }
    void TearDown() override {
        foundation::AppHome::setResources(previous_);
        ui::Image::clearNamedCache();
    }
    static void useDevice(const char* name, const char* language = "en") {
        auto profile = foundation::DeviceProfile::preset(name);
        profile.preferredLanguages = {language};
        foundation::DeviceProfile::select(profile);
        ui::Image::clearNamedCache();
    }
    // The size comes from the selected device, so useDevice has to be called first.
    static std::unique_ptr<KxStartupCharacterBarView> screenView() {
        return std::make_unique<KxStartupCharacterBarView>(
            ui::Rect(0, 0, KxPurrvoUtils::realScreenWidth(), KxPurrvoUtils::realScreenHeight()));
    }

    fs::path previous_;
};

// How many sampled pixels of rows [from, to) differ between two images of
// one size (alpha included), and how many of `a` are not transparent.
struct RowCompare {
    int differing = 0;
    int visibleInA = 0;
};
// Looks at every third pixel both ways. Both images must have the same size, as b is read at a's
// coordinates; an empty range gives zero counts. The tolerance of 0.02 is about 5 steps of 255 and
// absorbs rounding.
RowCompare compareRows(const ui::Image& a, const ui::Image& b, int from, int to) {
    RowCompare r;
    for (int y = from; y < to; y += 3)
        for (int x = 0; x < a.pixelWidth(); x += 3) {
            ui::Color ca = a.pixelAt(x, y), cb = b.pixelAt(x, y);
            if (ca.a > 0) ++r.visibleInA;
            if (std::abs(ca.a - cb.a) > 0.02 || std::abs(ca.r - cb.r) > 0.02 || std::abs(ca.g - cb.g) > 0.02)
                ++r.differing;
        }
    return r;
}

TEST_F(ProgressScreenTest, LayoutPerDeviceAndLanguage) {
    struct Case {
        const char* device;
        const char* language;
        ui::Rect figure;
        ui::Rect box;
    };
    // The taller iphone5 moves everything down by half of its extra 88 points: 46 + 44 = 90 and
    // 340 + 44 = 384. French widens the box by 40 but keeps its centre: 50 + 110 and 30 + 130 are
    // both 160, and on the tablet 164 + 220 and 144 + 240 are both 384. "fr-CA" shows that a
    // region after the language makes no difference.
    const Case cases[] = {
        {"iphone-retina", "en", {50, 46, 220, 270}, {50, 340, 220, 84}},
        {"iphone-low", "en", {50, 46, 220, 270}, {50, 340, 220, 84}},
        {"iphone5", "en", {50, 90, 220, 270}, {50, 384, 220, 84}},
        {"iphone5", "fr-CA", {50, 90, 220, 270}, {30, 384, 260, 84}},
        {"ipad", "en", {164, 148, 440, 540}, {164, 700, 440, 168}},
        {"ipad", "fr", {164, 148, 440, 540}, {144, 700, 480, 168}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.device << " " << c.language);
        useDevice(c.device, c.language);
        auto view = screenView();
        EXPECT_EQ(view->backgroundView()->frame(), view->frame());
        EXPECT_EQ(view->backgroundView()->contentMode(), ui::ContentMode::ScaleAspectFill);
        EXPECT_EQ(view->baseFigureView()->frame(), c.figure);
        EXPECT_EQ(view->progressFigureView()->frame(), c.figure);
        ASSERT_TRUE(view->progressView());
        EXPECT_EQ(view->progressView()->frame(), c.box);
        // Pictures of phones are taken at scale 2, of tablets at scale 1.
        ASSERT_TRUE(view->progressFigure());
        EXPECT_EQ(view->progressFigure()->scale(), std::string(c.device) == "ipad" ? 1.0 : 2.0);
        // The figure starts invisible.
        EXPECT_FALSE(view->progressFigureView()->image());
        EXPECT_EQ(view->lastProgress(), 0.0f);
    }
}

TEST_F(ProgressScreenTest, ProgressBoxHoldsTheBarAboveTwoLines) {
    for (const char* device : {"iphone-retina", "ipad"}) {
        SCOPED_TRACE(device);
        useDevice(device);
        const bool tablet = std::string(device) == "ipad";
        // Size of the box and height of one text line. The lines start at half the height, so on a
        // phone they begin at 42 and 42 + 16 = 58, on a tablet at 84 and 84 + 21 = 105.
        const double w = tablet ? 440 : 220, h = tablet ? 168 : 84, line = tablet ? 21 : 16;
        KxStartupProgressBarView box({0, 0, w, h});
        ASSERT_TRUE(box.backgroundView()->image());
        EXPECT_EQ(box.backgroundView()->frame(), ui::Rect(0, 0, w, h));
        EXPECT_EQ(box.backgroundView()->image()->leftCapWidth(), tablet ? 40 : 20);
        EXPECT_EQ(box.firstLine()->text(), "Extracting animations...");
        EXPECT_EQ(box.firstLine()->frame(), ui::Rect(0, h / 2, w, line));
        EXPECT_EQ(box.firstLine()->font().pointSize(), tablet ? 18 : 14);
        EXPECT_EQ(box.secondLine()->text(), "(only on first launch)");
        EXPECT_EQ(box.secondLine()->frame(), ui::Rect(0, h / 2 + line, w, line));
        // The scale is relative to the font size, so the text may shrink to 8 points on either
        // device: 8 / 14 is about 0.57 and 8 / 18 about 0.44.
        EXPECT_DOUBLE_EQ(box.secondLine()->minimumScaleFactor(), 8.0 / (tablet ? 18 : 14));
        ASSERT_TRUE(box.progressBar());
        EXPECT_EQ(box.progressBar()->progressStyle(), 2);
        const ui::Rect bar = box.progressBar()->frame();
        // The bar ends where the first line begins and is centred across the box, whatever its own
        // size.
        EXPECT_DOUBLE_EQ(bar.maxY(), h / 2);
        EXPECT_DOUBLE_EQ(bar.x() + bar.width() / 2, w / 2);
        box.setProgress(0.5f);
        EXPECT_EQ(box.progressBar()->progress(), 0.5f);
    }
}

TEST_F(ProgressScreenTest, SmallStepsAreNotDrawnAndTheFigureRisesFromTheBottom) {
    useDevice("iphone-retina");
    auto view = screenView();
    const ui::Image& figure = *view->progressFigure();
    const int rows = figure.pixelHeight();

    struct Step {
        float p;
        float shown;  // the last figure drawn afterwards
    };
    // The first step is drawn though it is small. 0.04 is only 0.02 further and is left out; 0.08
    // is 0.06 past the last drawn value and counts. 0.05 would go back, so 0.08 stays.
    const Step steps[] = {{0.02f, 0.02f}, {0.04f, 0.02f}, {0.08f, 0.08f}, {0.05f, 0.08f}, {0.5f, 0.5f}, {1.0f, 1.0f}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.p);
        view->setProgress(s.p);
        EXPECT_EQ(view->lastProgress(), s.shown);
        EXPECT_EQ(view->progressView()->progressBar()->progress(), s.shown);
        auto shown = view->progressFigureView()->image();
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->pixelHeight(), rows);
        // Hidden: the top e points (e = h - p h, truncated), in pixels at scale 2.
        const double h = figure.size().height;
        // Truncated in points before scaling, so whole points are hidden. With a figure 270 points
        // high, 0.08 leaves 270 - 21.6 = 248.4, cut to 248 points or 496 rows; 0.5 hides 135
        // points or 270 rows.
        const int hiddenRows = static_cast<int>(std::trunc(h - s.shown * h) * figure.scale());
        // Below the edge the picture must match the full figure, and above it must be fully
        // transparent; together the two checks pin the edge from both sides.
        EXPECT_EQ(compareRows(*shown, figure, hiddenRows, rows).differing, 0);
        EXPECT_EQ(compareRows(*shown, figure, 0, hiddenRows).visibleInA, 0);
    }
    // The whole figure at 1.
    EXPECT_EQ(compareRows(*view->progressFigureView()->image(), figure, 0, rows).differing, 0);
}

// Unlike the figure on the progress screen, the part not yet reached is faint here and not hidden:
// at 0.5 the upper half has alpha 0.5 and the lower half is solid. At 0 there is no picture at
// all.
TEST_F(ProgressScreenTest, SingleFigureTurnsSolidFromTheBottom) {
    for (const char* device : {"iphone-retina", "ipad"}) {
        SCOPED_TRACE(device);
        useDevice(device);
        // The 1 x 1 size is a dummy; only the origin is kept once the picture is loaded.
        KxStartupCharacterProgressView view({10, 20, 1, 1});
        ASSERT_TRUE(view.figure());
        EXPECT_EQ(view.frame(), ui::Rect(10, 20, 220, 270)) << "takes the picture's size";
        view.setProgress(0);
        EXPECT_FALSE(view.imageView()->image());
        view.setProgress(0.5f);
        auto shown = view.imageView()->image();
        ASSERT_TRUE(shown);
        const ui::Image& figure = *view.figure();
        // Find an opaque pixel of the figure in each half.
        auto opaqueIn = [&](int from, int to) -> std::pair<int, int> {
            for (int y = from; y < to; ++y)
                for (int x = 0; x < figure.pixelWidth(); ++x)
                    if (figure.pixelAt(x, y).a > 0.99) return {x, y};
            // No pixel found; the checks for 0 or more below stop the test before this is used as
            // a position.
            return {-1, -1};
        };
        const int half = figure.pixelHeight() / 2;
        // Two rows on each side of the middle are left out, so rounding of the edge cannot decide
        // the result. Only opaque pixels serve, because there the alpha measured comes from the
        // view and not from the figure's soft outline.
        auto [tx, ty] = opaqueIn(0, half - 2);
        auto [bx, by] = opaqueIn(half + 2, figure.pixelHeight());
        ASSERT_GE(tx, 0);
        ASSERT_GE(bx, 0);
        EXPECT_NEAR(shown->pixelAt(tx, ty).a, 0.5, 0.02);
        EXPECT_NEAR(shown->pixelAt(bx, by).a, 1.0, 0.01);
        view.setProgress(0.52f);
        EXPECT_EQ(view.lastProgress(), 0.5f) << "steps below 0.05 are not drawn";
    }
}

// The folder is empty and the cache is cleared, so no picture can be found by name. Progress must
// still be recorded although there is nothing to draw. TearDown puts the real folder back after
// the temporary one is gone.
TEST_F(ProgressScreenTest, WithoutPicturesTheScreenStillBuilds) {
    zbtest::TempDir empty;
    foundation::AppHome::setResources(empty.path());
    ui::Image::clearNamedCache();
    useDevice("iphone-retina");
    auto view = screenView();
    view->setProgress(0.5f);
    EXPECT_EQ(view->lastProgress(), 0.5f);
    EXPECT_FALSE(view->progressFigureView()->image());
}

}  // namespace
