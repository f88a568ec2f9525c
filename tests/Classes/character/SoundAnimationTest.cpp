/*
 * Checks the frame animation engine: how it lists frames, paces them against a clock, starts
 * sounds, reports to its delegate and feeds the recorder. The fixture makes folders of numbered
 * frame files and moves time forward with run(), so timing is exact and needs no real waiting.
 * Frames are due every 0.1 s counted from the start of a run, and play() takes the first one
 * itself. What was shown is read from the image view, what was taken from the shared recording,
 * and what was announced from a recording delegate. The later tests cover the image cache, the
 * editing of frame lists and system sounds.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "AnimationFixture.h"
#include "Classes/character/MemImageCache.h"
#include "Classes/character/SoundAnimation.h"
#include "KxMarketing/Utils/KxStorageUtil.h"
#include "platform/audio/TestOutputBackend.h"
#include "platform/audio/WavFile.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"

using zbtest::AnimationTest;
using zbtest::RecordingDelegate;

namespace {

// Reduces each path to the number in its file name, so 0007.jpg becomes 7. The folder is lost on
// the way, so equal numbers from two folders look the same, and a file name that does not start
// with a number throws.
std::vector<int> framesOf(const SoundAnimation& a) {
    std::vector<int> frames;
    for (const auto& p : a.images()) frames.push_back(std::stoi(std::filesystem::path(p).stem().string()));
    return frames;
}

}  // namespace

TEST_F(AnimationTest, FrameStoreListsTheFolderInFileNameOrderAndOnlyItsType) {
    // Twelve frames reach past 9, so the zero-padded names have to keep 10 and 11 behind 9 when
    // sorted as text.
    const auto dir = makeFolder("blink", 12);
    zbtest::writeFile(dir / "0100.png", "not a frame of a jpg animation");
    zbtest::writeFile(dir / "notes.txt", "x");
    auto anim = SoundAnimation::animationWithFolder("blink", nullptr);
    EXPECT_EQ(framesOf(*anim), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(anim->imagesFolderName(), "blink");
    EXPECT_EQ(std::filesystem::path(anim->images()[0]).parent_path(), dir);
    EXPECT_TRUE(SoundAnimation::isRetinaAnimationGraphics());  // the high-resolution phone folder was chosen

    // The listening still: one frame only.
    makeFolder("listen", 3);
    EXPECT_EQ(framesOf(*SoundAnimation::animationWithFolder("listen", nullptr)), (std::vector<int>{0}));
    // A missing folder gives no frames.
    EXPECT_TRUE(SoundAnimation::animationWithFolder("nothing", nullptr)->images().empty());
}

TEST_F(AnimationTest, DeviceFamilyFolders) {
    // Both tablet presets share one folder, and so do both high-resolution phones; the
    // low-resolution phone has its own.
    struct Case {
        const char* preset;
        const char* folder;
    } cases[] = {{"ipad", "AnimationsZibboIpad/"},
                 {"ipad-retina", "AnimationsZibboIpad/"},
                 {"iphone-retina", "AnimationsZibbo/"},
                 {"iphone5", "AnimationsZibbo/"},
                 {"iphone-low", "AnimationsZibboLow/"}};
    for (const auto& c : cases) {
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(c.preset));
        EXPECT_EQ(SoundAnimation::getAnimationsFolder(), c.folder) << c.preset;
        EXPECT_EQ(SoundAnimation::getAnimationsFolderFullPath(),
                  (std::filesystem::path(base.path()) / c.folder).string())
            << c.preset;
    }
}

TEST_F(AnimationTest, FrameSelectionConstructors) {
    makeFolder("happy", 6);
    // The folder holds frames 0 to 5. Indices outside it (9 and -1) are dropped, while order and
    // duplicates are kept.
    EXPECT_EQ(framesOf(SoundAnimation("happy", SoundAnimation::FrameIndices{{4, 0, 4, 9, -1}}, nullptr)),
              (std::vector<int>{4, 0, 4}));
    // With the flag set the indices count from 1: 1 becomes 0, 6 becomes 5, and 0 becomes -1 and
    // is dropped.
    EXPECT_EQ(framesOf(SoundAnimation("happy", SoundAnimation::FrameIndices{{1, 6, 6, 0}, true}, nullptr)),
              (std::vector<int>{0, 5, 5}));
    // The end of the range is included here, unlike in the composition operations further down. An
    // end beyond the folder is cut to the last frame, so 3 to 99 gives 3, 4, 5.
    EXPECT_EQ(framesOf(*SoundAnimation::animationWithFolder("happy", 2, 4, nullptr)), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(framesOf(*SoundAnimation::animationWithFolder("happy", 3, 99, nullptr)), (std::vector<int>{3, 4, 5}));
    EXPECT_TRUE(SoundAnimation("happy", nullptr, false, false).images().empty());
    EXPECT_TRUE(SoundAnimation("happy", nullptr, true).images().empty());  // no PNG frames there
    EXPECT_TRUE(SoundAnimation("happy", nullptr, false, true, SoundAnimation::InDocs{true}).useDocsFolder());
}

TEST_F(AnimationTest, SoundNamesResolveToWavFilesOfTheSoundsFolder) {
    const std::string sounds = KxStorageUtil::storegePath("Sounds");
    EXPECT_EQ(SoundAnimation::getSoundPath("purr"), sounds + "/purr.wav");
    EXPECT_EQ(SoundAnimation::getPathForUncompressedSound(std::nullopt), sounds);
    // An entry that is not text becomes null instead of being left out, so each path keeps the
    // index of its name.
    EXPECT_EQ(SoundAnimation::getSoundPathsFromNames({"a", 3, "b"}),
              (nlohmann::json{sounds + "/a.wav", nullptr, sounds + "/b.wav"}));
    EXPECT_TRUE(SoundAnimation::getSoundPathsFromNames(nullptr).is_null());

    // A single name is wrapped into a list of one, so names and paths have the same list form in
    // both cases. Null stays null.
    SoundAnimation one("x", "meow");
    EXPECT_EQ(one.soundFilenames(), nlohmann::json::array({"meow"}));
    EXPECT_EQ(one.soundIDs(), nlohmann::json::array({sounds + "/meow.wav"}));
    EXPECT_TRUE(SoundAnimation("x", nullptr).soundFilenames().is_null());

    EXPECT_EQ(SoundAnimation::getShortPath("/a/b/c.jpg"), "b/c.jpg");
    EXPECT_EQ(SoundAnimation::getShortPath("b/c.jpg"), "b/c.jpg");
}

TEST_F(AnimationTest, FiveFramesShowOnePerTenthOfASecondAndAreRecorded) {
    makeFolder("blink", 5);
    auto anim = SoundAnimation::animationWithFolder("blink", nullptr);
    auto delegate = std::make_shared<RecordingDelegate>();
    anim->setDelegate(delegate);
    auto view = std::make_shared<ui::ImageView>();

    anim->play(view);
    EXPECT_EQ(frameOf(view->image()), 0);  // at once, before the first tick
    EXPECT_FALSE(anim->animationPaused());
    // The tick at 0.1 * k shows frame k, so the last of the five frames appears at 0.4 s and stays
    // for its full tenth of a second before the run ends at 0.5 s.
    for (int k = 1; k < 5; ++k) {
        run(0.1);
        EXPECT_EQ(frameOf(view->image()), k) << "at " << elapsed();
    }
    EXPECT_EQ(delegate->events.didFinish, 0);
    run(0.1);  // frame 6 is due: the run ends
    EXPECT_EQ(delegate->events.didFinish, 1);
    EXPECT_TRUE(anim->animationPaused());
    EXPECT_FALSE(anim->isTimerRunning());
    EXPECT_EQ(frameOf(view->image()), 4);

    const auto entries = recorded();
    ASSERT_EQ(entries.size(), 5u);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(frameOfPath(*entries[k].imagePath), k);
        EXPECT_NEAR(entries[k].time, 0.1 * k, 1e-6);
    }
    // More time after the end must bring neither a second finish call nor further frames.
    run(1.0);
    EXPECT_EQ(delegate->events.didFinish, 1);
    EXPECT_EQ(recorded().size(), 5u);
}

TEST_F(AnimationTest, LateTickSkipsFramesButHandsThemToTheRecorderWithNegativeCorrections) {
    makeFolder("stomach", 12);
    auto anim = SoundAnimation::animationWithFolder("stomach", nullptr);
    auto delegate = std::make_shared<RecordingDelegate>();
    anim->setDelegate(delegate);
    // This flag belongs to the class and not to one animation; it switches on the per-frame
    // announcement counted at the end.
    SoundAnimation::setCallWillPlayNextFrame(true);
    auto view = std::make_shared<ui::ImageView>();

    anim->play(view);
    run(0.1);
    ASSERT_EQ(frameOf(view->image()), 1);
    const std::size_t before = recorded().size();

    // Moves the clock without letting the timer fire, so the next tick finds several frames
    // overdue at once.
    foundation::Clock::advance(0.35);  // the main thread is busy
    run(0.1);                          // the tick comes 0.35 s late
    const double late = elapsed();
    // Rounds the time to the nearest frame and adds one, because frame 0 counts as well. At 0.55
    // s, 5.5 rounds to 6 and gives 7 frames, numbers 0 to 6; a value just below the half gives 6.
    const int due = static_cast<int>(std::round(late * 10)) + 1;
    ASSERT_GE(due, 6);  // 0.55 s: frame 6 or 7 (the half may round either way in binary)
    EXPECT_EQ(frameOf(view->image()), due - 1);  // only the frame due now is shown

    const auto entries = recorded();
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(due));
    // Frames 0 and 1 were recorded before the delay, so the loop starts at 2. With 7 frames due, 2
    // to 5 were skipped on screen and 6 was shown, yet all of them are in the recording in order.
    for (std::size_t i = before; i < entries.size(); ++i) {
        EXPECT_EQ(frameOfPath(*entries[i].imagePath), static_cast<int>(i));
        EXPECT_NEAR(entries[i].time, 0.1 * static_cast<double>(i), 1e-6);  // stamped at its own time
        if (static_cast<int>(i) < due - 1) {
            EXPECT_LT(entries[i].time, late) << "frame " << i << " is late";
        }
    }
    // Every frame taken, skipped or shown, was announced.
    EXPECT_EQ(delegate->events.willPlayNextFrame, due);
}

TEST_F(AnimationTest, ListeningStillIsShownOnceAndNeverRecorded) {
    makeFolder("listen", 3);
    auto anim = SoundAnimation::animationWithFolder("listen", nullptr);
    // A repeat count of 0 means looping without end.
    anim->setRepeatCount(0);
    auto view = std::make_shared<ui::ImageView>();
    anim->play(view);
    EXPECT_EQ(frameOf(view->image()), 0);
    // Clears the view, so that a second display of the frame during the next second would be
    // noticed.
    view->setImage(nullptr);
    run(1.0);
    // A looping one-frame animation does not put its frame up again.
    EXPECT_EQ(view->image(), nullptr);
    EXPECT_FALSE(anim->animationPaused());
    EXPECT_TRUE(recorded().empty());
}

TEST_F(AnimationTest, DoNotRecordKeepsFramesFromTheRecorder) {
    makeFolder("blink", 3);
    auto anim = SoundAnimation::animationWithFolder("blink", nullptr);
    anim->setDoNotRecord(true);
    // An animation runs without a view too; the frames are then taken but shown nowhere.
    anim->play(nullptr);
    run(0.5);
    EXPECT_TRUE(anim->animationPaused());
    EXPECT_TRUE(recorded().empty());
}

TEST_F(AnimationTest, SoundStartsInTheTickThatTakesItsFrame) {
    makeFolder("purr", 5);
    auto anim = SoundAnimation::animationWithFolder("purr", "purr");
    // Frame 2 is taken at 0.2 s, so the first tick must stay silent and the second must start the
    // sound together with showing the frame.
    anim->setSoundFrameStart(2);
    auto delegate = std::make_shared<RecordingDelegate>();
    anim->setDelegate(delegate);
    auto view = std::make_shared<ui::ImageView>();
    anim->play(view);
    run(0.1);
    EXPECT_TRUE(delegate->events.sounds.empty());
    run(0.1);
    ASSERT_EQ(delegate->events.sounds, (std::vector<std::string>{SoundAnimation::getSoundPath("purr")}));
    EXPECT_EQ(frameOf(view->image()), 2);
    // Runs past the end, to show that the sound is started once in a run and not by every later
    // frame.
    run(1.0);
    EXPECT_EQ(delegate->events.sounds.size(), 1u);

    // -1: the engine never starts it.
    anim->setSoundFrameStart(-1);
    delegate->events = {};
    anim->play(view);
    run(1.0);
    EXPECT_TRUE(delegate->events.sounds.empty());
    EXPECT_EQ(delegate->events.didFinish, 1);
}

TEST_F(AnimationTest, ShuffledSoundsGoThroughEveryNameBeforeRepeating) {
    makeFolder("angry", 2);
    auto anim = SoundAnimation::animationWithFolder("angry", nlohmann::json{"a", "b", "c"});
    anim->setUsePermutationForSounds(true);
    auto delegate = std::make_shared<RecordingDelegate>();
    anim->setDelegate(delegate);
    // Calls playSound() directly, so the order of the names is checked without any frame timing.
    for (int i = 0; i < 6; ++i) anim->playSound();
    const auto& s = delegate->events.sounds;
    ASSERT_EQ(s.size(), 6u);
    std::set<std::string> round(s.begin(), s.begin() + 3);
    EXPECT_EQ(round.size(), 3u);
    // The second round has the same order as the first: the names are shuffled once and the
    // sequence is then repeated. A shuffle giving b, c, a continues with b, c, a.
    EXPECT_EQ(std::vector<std::string>(s.begin(), s.begin() + 3), std::vector<std::string>(s.begin() + 3, s.end()));

    // A name that is not text never starts a sound.
    auto marker = SoundAnimation::animationWithFolder("angry", nlohmann::json::array({nullptr}));
    marker->setDelegate(delegate);
    delegate->events = {};
    marker->playSound();
    EXPECT_TRUE(delegate->events.sounds.empty());
}

TEST_F(AnimationTest, SoundSyncHoldsTheFramesUntilThePlayerStarts) {
    makeFolder("pie", 8);
    auto anim = SoundAnimation::animationWithFolder("pie", "pie");
    // Has to be set before play(), which starts the sound, uses up this request and goes into the
    // waiting state.
    anim->setWaitForSoundSync(true);
    auto delegate = std::make_shared<RecordingDelegate>();
    anim->setDelegate(delegate);
    auto view = std::make_shared<ui::ImageView>();

    anim->play(view);
    EXPECT_EQ(delegate->events.sounds.size(), 1u);
    EXPECT_TRUE(anim->waitingForSoundSync());
    EXPECT_FALSE(anim->waitForSoundSync());  // one-shot
    EXPECT_EQ(frameOf(view->image()), 0);
    // Five ticks fall into this time and none may move the frames on. It stops 0.01 s short of the
    // tick at 0.6 s, which is the first to run after the sync.
    run(0.59);
    EXPECT_EQ(frameOf(view->image()), 0);  // held
    EXPECT_EQ(recorded().size(), 1u);

    // The player reports its start from its own thread.
    const double started = foundation::Clock::now();
    // The join ends the thread before anything is checked, so the test sees the finished sync
    // without a race.
    std::thread audio([&] { anim->doSoundSyncWithTimeInterval(started); });
    audio.join();
    EXPECT_FALSE(anim->waitingForSoundSync());
    // The start time is set one frame before the sound's start: frame 0 then belongs to that
    // earlier moment and frame 1 to the sound's start. The long constant is 0.1 held as a float
    // and widened to double.
    EXPECT_NEAR(anim->animationStartTime(), started - 0.10000000149011612, 1e-6);

    // The frame after the sound's frame is due at the moment the sound
    // starts: the next tick (0.01 s later) shows it.
    run(0.01);
    EXPECT_EQ(frameOf(view->image()), 1);
    run(0.1);
    EXPECT_EQ(frameOf(view->image()), 2);
}

TEST_F(AnimationTest, SoundsGoOnlyToADelegateThatPlaysThem) {
    makeFolder("pie", 3);
    auto anim = SoundAnimation::animationWithFolder("pie", "pie");
    anim->setWaitForSoundSync(true);
    auto delegate = std::make_shared<RecordingDelegate>();
    // The delegate declines sounds, so no player will ever report a start. Waiting for one would
    // hold the frames forever; the run therefore goes on at once and the sync request stays
    // unused.
    delegate->handlesSounds = false;
    anim->setDelegate(delegate);
    anim->play(nullptr);
    EXPECT_TRUE(delegate->events.sounds.empty());
    EXPECT_FALSE(anim->waitingForSoundSync());
    EXPECT_TRUE(anim->waitForSoundSync());
    run(0.5);
    EXPECT_EQ(delegate->events.didFinish, 1);
}

TEST_F(AnimationTest, PausingFromOutsideEndsTheRunSilently) {
    makeFolder("blink", 10);
    auto anim = SoundAnimation::animationWithFolder("blink", nullptr);
    auto delegate = std::make_shared<RecordingDelegate>();
    anim->setDelegate(delegate);
    anim->play(nullptr);
    run(0.2);
    // Setting the flag does not need to stop the timer at once; one more tick may pass, and after
    // it the timer has to be gone.
    anim->setAnimationPaused(true);
    run(0.1);
    EXPECT_FALSE(anim->isTimerRunning());
    run(2.0);
    EXPECT_EQ(delegate->events.didFinish, 0);
    // Frames 0, 1 and 2 were taken at 0, 0.1 and 0.2 s, and the pause lets no further one through.
    EXPECT_EQ(recorded().size(), 3u);
}

TEST_F(AnimationTest, FrozenAnimationTakesNoFrames) {
    makeFolder("blink", 10);
    auto anim = SoundAnimation::animationWithFolder("blink", nullptr);
    auto view = std::make_shared<ui::ImageView>();
    anim->play(view);
    // Freezing differs from pausing: the timer goes on and the start time is kept, so at 0.6 s the
    // animation continues with frame 6 and not with frame 1.
    anim->setAnimationFrozen(true);
    run(0.5);
    EXPECT_EQ(frameOf(view->image()), 0);
    EXPECT_TRUE(anim->isTimerRunning());
    anim->setAnimationFrozen(false);
    run(0.1);
    // Time went on meanwhile: the frames due now are taken.
    EXPECT_EQ(frameOf(view->image()), 6);
}

TEST_F(AnimationTest, FrameOrderRules) {
    makeFolder("idle", 4);
    struct Case {
        const char* name;
        // A repeat count of 0 loops and a stop frame of 0 means none. The stop frame itself is not
        // taken: stopping at 3 gives 0, 1, 2.
        std::int32_t startFrame, repeatCount, stopAtFrame;
        std::vector<int> frames;  // the first 8 frames taken (or all, when fewer)
        bool ends;
    } cases[] = {
        {"plays once", 0, 1, 0, {0, 1, 2, 3}, true},
        {"starts at animationStartFrame", 2, 1, 0, {2, 3}, true},
        {"loops from 0, not from the start frame", 2, 0, 0, {2, 3, 0, 1, 2, 3, 0, 1}, false},
        {"stops at a frame", 0, 1, 3, {0, 1, 2}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the shared recording, so each case starts with an empty one.
        AnimRecording::releaseSharedRecording();
        recording = AnimRecording::sharedRecording();
        recording->startRecording();
        auto anim = SoundAnimation::animationWithFolder("idle", nullptr);
        auto delegate = std::make_shared<RecordingDelegate>();
        anim->setDelegate(delegate);
        anim->setAnimationStartFrame(c.startFrame);
        anim->setRepeatCount(c.repeatCount);
        anim->setStopAtFrame(c.stopAtFrame);
        anim->play(nullptr);
        // Ticks up to 0.7 s fit in, and with the frame taken by play() that makes 8 frames, enough
        // to show the loop coming back to 0 twice.
        run(0.75);
        auto frames = recordedFrames();
        if (frames.size() > 8) frames.resize(8);
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(delegate->events.didFinish, c.ends ? 1 : 0);
        // Ends the looping case and lets its timer stop, or it would go on adding frames to the
        // next case's recording.
        anim->setAnimationPaused(true);
        run(0.1);
    }
}

TEST_F(AnimationTest, FrameMarkerAndContinueFromCurrentFrame) {
    makeFolder("happy", 6);
    auto anim = SoundAnimation::animationWithFolder("happy", nullptr);
    auto delegate = std::make_shared<RecordingDelegate>();
    anim->setDelegate(delegate);
    // Asks for one announcement when frame 3 comes up, independent of the per-frame announcement.
    anim->setAnimationWillPlayFrameNumber(3);
    anim->play(nullptr);
    run(1.0);
    EXPECT_EQ(delegate->events.willPlayFrame, 1);
    EXPECT_EQ(delegate->events.willPlayNextFrame, 0);  // the per-frame flag is off

    // Continuing starts with the frame after the current one, so 3 leads to 4 and 5. The request
    // is used up by play(), and a later run starts normally.
    anim->setCurrentFrame(3);
    anim->setContinueFromCurrentFrame(true);
    AnimRecording::releaseSharedRecording();
    recording = AnimRecording::sharedRecording();
    recording->startRecording();
    anim->play(nullptr);
    EXPECT_FALSE(anim->continueFromCurrentFrame());
    run(1.0);
    EXPECT_EQ(recordedFrames(), (std::vector<int>{4, 5}));
}

TEST_F(AnimationTest, EmptyFolderShowsNothingAndEndsAtTheNextTick) {
    auto anim = SoundAnimation::animationWithFolder("missing", nullptr);
    // An empty run still has to report its end exactly once, or a delegate waiting for it would
    // never go on.
    auto delegate = std::make_shared<RecordingDelegate>();
    anim->setDelegate(delegate);
    auto view = std::make_shared<ui::ImageView>();
    anim->play(view);
    EXPECT_EQ(view->image(), nullptr);
    run(0.1);
    EXPECT_EQ(delegate->events.didFinish, 1);
    EXPECT_TRUE(recorded().empty());
}

TEST_F(AnimationTest, UnreadableFrameShowsNoImageButIsRecorded) {
    const auto dir = makeFolder("eat", 2);
    // Overwrites the second frame with bytes that are no image. The frame list goes by file names,
    // so the frame stays in the run, clears the view and is recorded by its path.
    zbtest::writeFile(dir / "0001.jpg", "damaged");
    auto anim = SoundAnimation::animationWithFolder("eat", nullptr);
    auto view = std::make_shared<ui::ImageView>();
    anim->play(view);
    run(0.1);
    EXPECT_EQ(view->image(), nullptr);
    EXPECT_EQ(recordedFrames(), (std::vector<int>{0, 1}));
}

TEST_F(AnimationTest, DelegateMayDropTheAnimationWhenItEnds) {
    makeFolder("blink", 2);
    auto anim = SoundAnimation::animationWithFolder("blink", nullptr);
    auto delegate = std::make_shared<RecordingDelegate>();
    std::weak_ptr<SoundAnimation> weak = anim;
    // Drops the test's own pointer from inside the finish call. Whatever the engine does after
    // that call has to cope with having lost this owner, and the weak pointer shows that nothing
    // keeps the animation alive afterwards.
    delegate->onFinish = [&anim](SoundAnimation&) { anim.reset(); };
    anim->setDelegate(delegate);
    anim->play(nullptr);
    run(0.5);
    EXPECT_EQ(delegate->events.didFinish, 1);
    EXPECT_TRUE(weak.expired());
}

TEST_F(AnimationTest, DelegateMayDropTheAnimationWhenItEndsOnItsFirstTick) {
    // A run whose stop frame is its start frame ends inside play() itself.
    makeFolder("blink", 4);
    auto anim = SoundAnimation::animationWithFolder("blink", nullptr);
    auto delegate = std::make_shared<RecordingDelegate>();
    std::weak_ptr<SoundAnimation> weak = anim;
    delegate->onFinish = [&anim](SoundAnimation&) { anim.reset(); };
    anim->setDelegate(delegate);
    anim->setAnimationStartFrame(2);
    // Start and stop at frame 2 leave no frame to take, so the finish call comes while play() is
    // still running and no timer tick is needed.
    anim->setStopAtFrame(2);
    anim->play(nullptr);
    EXPECT_EQ(delegate->events.didFinish, 1);
    EXPECT_TRUE(weak.expired());
    run(0.3);
    EXPECT_EQ(delegate->events.didFinish, 1);
}

TEST_F(AnimationTest, DelegateMayRestartTheAnimationWhenItEnds) {
    makeFolder("blink", 2);
    auto anim = SoundAnimation::animationWithFolder("blink", nullptr);
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->onFinish = [](SoundAnimation& a) {
        // The tag allows one restart; without it each end would start another run. Two runs give
        // two finish calls and the frames 0, 1, 0, 1.
        if (a.tag() == 0) {
            a.setTag(1);
            a.play(nullptr);
        }
    };
    anim->setDelegate(delegate);
    anim->play(nullptr);
    run(1.0);
    EXPECT_EQ(delegate->events.didFinish, 2);
    EXPECT_EQ(recordedFrames(), (std::vector<int>{0, 1, 0, 1}));
}

TEST_F(AnimationTest, OverlayLayersRecordTheViewPosition) {
    makeFolder("toy", 2, true);
    // The y value is the recorded position of a view at y = 20, which depends on the device: 20 +
    // 32 = 52 on the first phone, 20 - 32 = -12 on the second, and unchanged on the other two.
    struct Case {
        const char* preset;
        float y;
    } cases[] = {{"iphone-retina", 20 + 32.0f}, {"iphone5", 20 - 32.0f}, {"iphone-low", 20}, {"ipad", 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(c.preset));
        SoundAnimation::setAnimationsBasePathOverride(base.path().string());
        const auto dir = std::filesystem::path(SoundAnimation::getAnimationsFolderFullPath()) / "toy";
        // The last argument leaves the frame list empty, so the single frame is set by hand from
        // the folder of the selected device.
        auto anim = std::make_shared<SoundAnimation>("toy", nullptr, true, false);
        anim->setImages({(dir / "0000.png").string()});
        anim->setLayerIndex(3);
        // Without a view there would be no position or size to record, so this case plays into a
        // view with a known frame.
        anim->setRecordWithSize(true);
        auto view = std::make_shared<ui::ImageView>(ui::Rect{10, 20, 30, 40});
        anim->play(view);
        const auto layer = recording->getAnimationLayer(3, false);
        ASSERT_FALSE(layer.empty());
        EXPECT_EQ(layer.back().imagePosition, (AnimPoint{10, c.y}));
        EXPECT_EQ(layer.back().imageSize, (AnimSize{30, 40}));
        anim->setAnimationPaused(true);
        run(0.1);
    }
}

TEST_F(AnimationTest, FrameCacheKeysByFolderAndFileAndIsDroppedOnRequest) {
    const auto dir = makeFolder("talk", 3);
    const std::string path = (dir / "0001.jpg").string();
    EXPECT_EQ(SoundAnimation::imageCache(), nullptr);
    auto first = SoundAnimation::loadCachedImageWithPath(path);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(SoundAnimation::imageCache(), nullptr);
    EXPECT_EQ(SoundAnimation::imageCache()->maxBytesLimit(), 36700160);
    // The key joins folder name and file name without a separator: talk and 0001.jpg give
    // talk0001.jpg. The rest of the path is not part of it.
    EXPECT_EQ(SoundAnimation::imageCache()->keys(), (std::list<std::string>{"talk0001.jpg"}));
    EXPECT_EQ(SoundAnimation::loadCachedImageWithPath(path), first);  // decoded once
    EXPECT_EQ(first->scale(), 2.0);                                     // high-resolution phone frames

    // Drops the cache before the device changes, so the next load builds a new one with the
    // tablet's limit: 104857600 bytes (100 MiB) instead of the phone's 36700160 (35 MiB).
    SoundAnimation::clearStaticContent();
    EXPECT_EQ(SoundAnimation::imageCache(), nullptr);
    foundation::DeviceProfile::select(foundation::DeviceProfile::preset("ipad"));
    auto again = SoundAnimation::loadCachedImageWithPath(path);
    EXPECT_NE(again, first);
    EXPECT_EQ(SoundAnimation::imageCache()->maxBytesLimit(), 104857600);

    SoundAnimation::enableImageCache(false);
    // With the cache switched off the same path is decoded anew, so a different image comes back
    // although the cached one exists.
    EXPECT_NE(SoundAnimation::loadCachedImageWithPath(path), again);
    EXPECT_EQ(SoundAnimation::loadCachedImageWithPath(dir / "none.jpg"), nullptr);
    SoundAnimation::enableImageCache(true);
    // An unreadable frame is not cached.
    EXPECT_EQ(SoundAnimation::loadCachedImageWithPath((dir / "none.jpg").string()), nullptr);
    // The one entry is the tablet image from before: switching the cache off and on kept it, and
    // neither the uncached load nor the failed one added another.
    EXPECT_EQ(SoundAnimation::imageCache()->count(), 1u);
}

TEST_F(AnimationTest, CachedAnimationsShowFramesThroughTheCache) {
    makeFolder("cymbal", 3);
    auto anim = SoundAnimation::animationWithFolder("cymbal", nullptr);
    anim->setIsCachedAnimation(true);
    // Fills the cache before playing, with one entry for each of the three frames.
    anim->loadAllImagesIntoCacheNow();
    ASSERT_NE(SoundAnimation::imageCache(), nullptr);
    EXPECT_EQ(SoundAnimation::imageCache()->count(), 3u);
    auto view = std::make_shared<ui::ImageView>();
    anim->play(view);
    // Compares image pointers, so the view has to show the cached object itself and not a second
    // decoding of the same file.
    EXPECT_EQ(view->image(), SoundAnimation::imageCache()->getImage("cymbal0000.jpg"));
}

TEST_F(AnimationTest, RestFrameAndResetAnimation) {
    const auto dir = makeFolder("talk", 2);
    // The rest frame is held by the class, so any animation can go back to it.
    SoundAnimation::setAnimationStartImagePath((dir / "0000.jpg").string());
    EXPECT_EQ(SoundAnimation::animationStartImagePath(), (dir / "0000.jpg").string());
    ASSERT_NE(SoundAnimation::animationStartImage(), nullptr);
    EXPECT_EQ(SoundAnimation::animationStartImage()->scale(), 2.0);

    auto anim = SoundAnimation::animationWithFolder("talk", nullptr);
    anim->resetAnimation();  // no view of its own: nothing happens
    auto own = std::make_shared<ui::ImageView>();
    // resetAnimation() works on the animation's own view, which is set here and is separate from a
    // view passed to play().
    anim->setImageView(own);
    anim->resetAnimation();
    EXPECT_EQ(frameOf(own->image()), 0);
}

TEST_F(AnimationTest, CompositionOperations) {
    makeFolder("a", 4);
    makeFolder("b", 3);
    auto b = SoundAnimation::animationWithFolder("b", nullptr);
    const std::string b0 = b->images()[0];
    using Op = std::function<void(SoundAnimation&)>;
    // Each case edits a fresh copy of the frames 0 to 3 and lists the numbers expected afterwards;
    // b contributes its own 0 to 2, told apart by position.
    struct Case {
        const char* name;
        Op op;
        // Part ranges leave out their end and are cut to the list: inserting b from 1 to 9 at
        // position 1 adds its frames 1 and 2 and gives 0, 1, 2, 1, 2, 3. Position 4 equals the
        // length and appends, while 5 lies past the end and changes nothing.
        std::vector<int> frames;
    } cases[] = {
        {"delete from 2", [](SoundAnimation& a) { a.deleteAnimationFramesFrom(2); }, {0, 1}},
        {"delete from 9", [](SoundAnimation& a) { a.deleteAnimationFramesFrom(9); }, {0, 1, 2, 3}},
        {"frame at beginning", [&](SoundAnimation& a) { a.extendAnimationAtBeginningWithFrame(b0, 2); }, {0, 0, 0, 1, 2, 3}},
        {"frame at end", [&](SoundAnimation& a) { a.extendAnimationAtEndWithFrame(b0, 1); }, {0, 1, 2, 3, 0}},
        {"animation at beginning", [&](SoundAnimation& a) { a.extendAnimationAtBeginningWithAnimation(*b); }, {0, 1, 2, 0, 1, 2, 3}},
        {"animation at end", [&](SoundAnimation& a) { a.extendAnimationAtEndWithAnimation(*b); }, {0, 1, 2, 3, 0, 1, 2}},
        {"reverse at end", [&](SoundAnimation& a) { a.extendAnimationAtEndWithReverseAnimation(*b); }, {0, 1, 2, 3, 2, 1, 0}},
        {"repeat frame 1", [](SoundAnimation& a) { a.extendFrameAtIndex(1, 2); }, {0, 1, 1, 1, 2, 3}},
        {"last frames", [](SoundAnimation& a) { a.extendAnimationAtEndWithLastFrames(2, 2); }, {0, 1, 2, 3, 2, 3, 2, 3}},
        {"part inserted", [&](SoundAnimation& a) { a.extendAnimationAtFrame(1, *b, 1, 9); }, {0, 1, 2, 1, 2, 3}},
        {"part appended", [&](SoundAnimation& a) { a.extendAnimationAtFrame(4, *b, 0, 1); }, {0, 1, 2, 3, 0}},
        {"part past the end", [&](SoundAnimation& a) { a.extendAnimationAtFrame(5, *b, 0, 1); }, {0, 1, 2, 3}},
        {"part at beginning", [&](SoundAnimation& a) { a.extendAnimationAtBeginningWithAnimation(*b, 2, 3); }, {2, 0, 1, 2, 3}},
        {"part at end", [&](SoundAnimation& a) { a.extendAnimationAtEndWithAnimation(*b, 0, 2); }, {0, 1, 2, 3, 0, 1}},
        {"frame n times", [&](SoundAnimation& a) { a.extendAnimationAtFrameWithAnimationFrame(2, *b, 2, 2); }, {0, 1, 2, 2, 2, 3}},
        {"frame before the last", [&](SoundAnimation& a) { a.extendAnimationAtEndWithAnimationFrame(*b, 1, 2); }, {0, 1, 2, 1, 1, 3}},
    };
    for (const auto& c : cases) {
        // The operations change the animation in place, so each case needs a new one.
        auto a = SoundAnimation::animationWithFolder("a", nullptr);
        c.op(*a);
        EXPECT_EQ(framesOf(*a), c.frames) << c.name;
    }
    auto a = SoundAnimation::animationWithFolder("a", nullptr);
    // The call returns the removed frames: cutting four frames from index 1 hands back three.
    EXPECT_EQ(a->deleteAnimationFramesFrom(1).size(), 3u);

    // An empty list takes the part at 0.
    SoundAnimation empty;
    empty.extendAnimationAtFrame(0, *b, 0, 2);
    EXPECT_EQ(framesOf(empty), (std::vector<int>{0, 1}));
}

namespace {

TEST_F(AnimationTest, ASystemSoundIsHeardButNotRecorded) {
    auto backend = audio::TestOutputBackend::create();
    // The test backend has to be in the context before the sound is played, so the samples arrive
    // there and can be read back.
    foundation::Context::current().provide<audio::OutputBackend>(backend);
    // 2205 samples at 44100 per second are a click of 0.05 s in one channel, all at the same
    // level.
    const std::vector<std::int16_t> click(2205, 4000);
    const auto path = base.path() / "click.wav";
    ASSERT_TRUE(audio::writeWav16(path, click.data(), click.size(), 44100, 1).hasValue());

    ASSERT_TRUE(SoundAnimation::systemSoundPlayFile(path.string()).hasValue());
    // Asks for far more frames than the click has and expects exactly its samples back, neither
    // changed nor padded.
    EXPECT_EQ(backend->playFrames(10000), click);
    // The recording's audio position must not move, since a system sound goes past the recorder.
    EXPECT_EQ(recording->currentAudioFrame(), 0);
    EXPECT_TRUE(SoundAnimation::systemSoundPlayFile((base.path() / "none.wav").string()).isError());
}

}  // namespace
