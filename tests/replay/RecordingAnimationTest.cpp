/*
 * Checks that a recording made of image changes plays back frame by frame, with its overlay
 * layers, and ends cleanly. The fixture writes images whose grey level encodes a number, and
 * makeRecording stamps them into a recording by setting the clock by hand. The tests play that
 * recording into an image view, advance the main run loop and decode the pixels to learn which
 * frame is on show. Two further tests need no playback: they check the start time per device model
 * and the overlay rectangle per device.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Classes/character/replay/RecordingAnimation.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/GraphicsContext.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// A PNG whose grey level tells which frame it is.
std::string greyPng(int grey) {
    const double g = grey / 255.0;
    return ui::drawImage({8, 8}, true, 1.0, [g](ui::GraphicsContext& ctx) {
               ctx.setFillColor(ui::Color::rgb(g, g, g));
               ctx.fillRect({0, 0, 8, 8});
           })
        ->pngData();
}

// Reverses greyPng(5 * k): grey 35 reads back as 35 / 5 = 7. Rounding absorbs small colour errors,
// and -1 marks a view without an image, which no frame number can equal.
int frameOf(const ui::ImagePtr& image) {
    if (!image) return -1;
    return static_cast<int>(std::lround(image->pixelAt(0, 0).r * 255.0 / 5.0));
}

// Counts the calls rather than setting a flag, so a second finish message would show up too.
class Finishes : public SoundAnimationDelegate {
public:
    void animationDidFinish(SoundAnimation&) override { ++count; }
    int count = 0;
};

class RecordingAnimationTest : public testing::Test {
protected:
    void SetUp() override {
        SoundAnimation::clearStaticContent();
        // Base greys run from 0 to 145 and decode to 0..29. The overlay's 250 decodes to 50, so it
        // can't be mistaken for a base frame.
        for (int k = 0; k < 30; ++k) {
            const auto p = dir.path() / ("base" + std::to_string(k) + ".png");
            zbtest::writeFile(p, greyPng(5 * k));
            bases.push_back(p.string());
        }
        overlay = (dir.path() / "overlay.png").string();
        zbtest::writeFile(overlay, greyPng(250));
    }
    void TearDown() override {
        // One test fills the shared recorder; releasing it here keeps that content out of the next
        // test.
        AnimRecording::releaseSharedRecording();
        SoundAnimation::clearStaticContent();
    }

    // 3 s of base frames 0..29 with an overlay on layer 3 from 0.5 s that is
    // removed at 1.5 s.
    std::shared_ptr<AnimRecording> makeRecording() {
        auto rec = std::make_shared<AnimRecording>();
        const double t0 = foundation::Clock::now();
        rec->startRecording();
        for (int k = 0; k < 30; ++k) {
            // The extra 0.01 keeps each stamp just past its tenth of a second, so that rounding
            // can't put it in the slot before: k = 5 is stamped at 0.51 s.
            foundation::Clock::setNow(t0 + k / 10.0 + 0.01);
            rec->addImage(bases[static_cast<std::size_t>(k)]);
            if (k == 5) rec->addImage(overlay, 3, AnimPoint{40, 60}, 0.5f);
            if (k == 15) rec->addImage(std::nullopt, 3, AnimPoint{}, 1.0f);
        }
        // The clock goes back here, from 2.91 s to 2.3 s after the start, yet the recording is
        // still expected to hold all 30 frames.
        foundation::Clock::setNow(t0 + 2.3);
        rec->markRecordingStop();
        rec->stopRecording();  // 30 frames
        return rec;
    }

    zbtest::TempDir dir;
    // The index is also the frame number that frameOf reads from the file.
    std::vector<std::string> bases;
    std::string overlay;
};

TEST_F(RecordingAnimationTest, ReplaysEveryFrameWithItsOverlaysThenFinishesAndHidesThem) {
    auto rec = makeRecording();
    ASSERT_EQ(rec->imagePaths().size(), 30u);
    auto anim = std::make_shared<RecordingAnimation>(rec);
    auto delegate = std::make_shared<Finishes>();
    anim->setDelegate(delegate);
    auto view = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 320, 480));

    anim->play(view);
    EXPECT_EQ(anim->frameCount(), 30) << "the engine's own frame list holds the recording";
    EXPECT_EQ(anim->layerViews().size(), 2u);
    // The first frame is read before the run loop turns, so play itself must show it. The loop
    // below then adds the other 29.
    std::vector<int> shown{frameOf(view->image())};
    std::string overlayShown;
    // Holds its own reference, because layerViews is empty once the animation finishes and the
    // view is still checked after that.
    auto overlayView = anim->layerViews().at("3");
    // Adds one character per frame, so a position in the string is a frame number: the overlay
    // shows at 5 to 14 and is gone from 15.
    auto note = [&] {
        overlayShown += overlayView->isHidden() ? '-' : 'o';
    };
    note();
    for (int k = 1; k < 30; ++k) {
        foundation::RunLoop::main().runFor(0.1);
        shown.push_back(frameOf(view->image()));
        note();
        if (k == 7) {
            EXPECT_EQ(frameOf(overlayView->image()), 50);
            EXPECT_DOUBLE_EQ(overlayView->alpha(), 0.5);
            // A high-resolution phone of 480 points: shifted 32 points up and left.
            EXPECT_EQ(overlayView->frame(), ui::Rect(8, 28, 8, 8));
        }
    }
    std::vector<int> expected;
    for (int k = 0; k < 30; ++k) expected.push_back(k);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(overlayShown, "-----oooooooooo---------------");
    // At 2.9 s the last frame is on show but not yet over; the finish is due within the next 0.2
    // s.
    EXPECT_EQ(delegate->count, 0);

    foundation::RunLoop::main().runFor(0.2);
    EXPECT_EQ(delegate->count, 1);
    EXPECT_EQ(anim->totalFramesPlayed(), 30);
    EXPECT_TRUE(anim->layerViews().empty());
    EXPECT_TRUE(overlayView->isHidden());
    EXPECT_TRUE(view->subviews().empty());
}

TEST_F(RecordingAnimationTest, ReplayingAgainStartsOverWithFreshLayerViews) {
    auto anim = std::make_shared<RecordingAnimation>(makeRecording());
    auto view = std::make_shared<ui::ImageView>();
    anim->play(view);
    foundation::RunLoop::main().runFor(1.0);
    const auto first = anim->layerViews().at("3");
    anim->play(view);
    // The count starts again at 1, the frame that play shows at once, instead of adding to the
    // first run.
    EXPECT_EQ(anim->totalFramesPlayed(), 1);
    EXPECT_EQ(frameOf(view->image()), 0);
    EXPECT_NE(anim->layerViews().at("3"), first);
    EXPECT_EQ(first->superview(), nullptr);
    // Two layers, not four: the views of the interrupted run have left the parent.
    EXPECT_EQ(view->subviews().size(), 2u);
}

// The layers come from the recording being replayed, not from whatever the
// shared recorder holds now.
TEST_F(RecordingAnimationTest, LayerViewsComeFromTheReplayedRecording) {
    auto shared = AnimRecording::sharedRecording();
    shared->startRecording();
    shared->addImage(bases[0]);
    // Layer 7 exists only in the shared recorder, so a key "7" below would show that the wrong
    // recording was read.
    shared->addImage(overlay, 7, AnimPoint{}, 1.0f);
    auto anim = std::make_shared<RecordingAnimation>(makeRecording());
    anim->play(std::make_shared<ui::ImageView>());
    std::set<std::string> keys;
    for (const auto& [key, view] : anim->layerViews()) keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"0", "3"}));
}

TEST_F(RecordingAnimationTest, OlderDeviceModelsStartTheFramesLaterBehindTheSound) {
    struct Case {
        const char* model;
        double correction;
    };
    const Case cases[] = {{"iPod4,1", 0.3}, {"iPhone2,1", 0.3}, {"iPhone4,1", 0.1}, {"iPad2,1", 0.1}};
    for (const auto& c : cases) {
        auto profile = foundation::DeviceProfile::current();
        profile.model = c.model;
        foundation::DeviceProfile::select(profile);
        // An empty recording is enough, as nothing is played here.
        RecordingAnimation anim(std::make_shared<AnimRecording>());
        EXPECT_NEAR(anim.getSoundSyncFixedCorrection(), c.correction, 1e-6) << c.model;
        const double t = foundation::Clock::now() + 5.0;
        anim.doSoundSyncWithTimeInterval(t);
        // The correction is taken off the given time: for iPhone4,1 the frames' start time is t -
        // 0.1.
        EXPECT_NEAR(anim.animationStartTime(), t - c.correction, 1e-6) << c.model;
        EXPECT_EQ(anim.imagesFolderName(), "Purrvo_Recording");
        EXPECT_EQ(anim.repeatCount(), 1);
    }
}

TEST(RecordingAnimationLayout, OverlayRectanglesPerDevice) {
    struct Case {
        const char* device;
        ui::Rect rect;
    };
    const Case cases[] = {
        {"ipad", ui::Rect(40, 60, 10, 20)},
        {"iphone5", ui::Rect(1.109375 * 40 - 53, 1.109375 * 60, 1.109375 * 10, 1.109375 * 20)},
        {"iphone-retina", ui::Rect(8, 28, 10, 20)},
        {"iphone-low", ui::Rect(40, 60, 10, 20)},
    };
    for (const auto& c : cases) {
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(c.device));
        EXPECT_EQ(RecordingAnimation::overlayRect(AnimPoint{40, 60}, ui::Size{10, 20}), c.rect) << c.device;
    }
}

}  // namespace
