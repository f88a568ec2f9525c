/*
 * Plays the character animations for set lengths of time and compares the recorded frames, the
 * sounds and the finish count with expected lists. A fixture test first makes a folder of numbered
 * frames and attaches a RecordingDelegate, then alternates play() (a tap) with run(seconds).
 * Frames land in the shared recording and sounds in delegate->events, so a test that looks at one
 * later tap must reset both. play() shows a frame at once and each further 0.1 s brings the next.
 * The counting tests work on the bare object without a folder.
 */
#include <gtest/gtest.h>

#include "AnimationFixture.h"
#include "Classes/character/CymbalAnimation.h"
#include "Classes/character/DrinkAnimation.h"
#include "Classes/character/FartAnimation.h"
#include "Classes/character/GrumboPunchAnimation.h"
#include "Classes/character/PunchAnimation.h"
#include "Classes/character/RepeatedAnimation.h"
#include "Classes/character/ScratchAnimation.h"
#include "Classes/character/SoundsAnimation.h"

using zbtest::AnimationTest;
using zbtest::RecordingDelegate;

namespace {

const nlohmann::json kSlaps = {"slap1", "slap2", "slap3", "slap4", "slap5", "slap6"};

bool isSlap(const std::string& path) { return path.find("/slap") != std::string::npos; }

// Both ends are included: range(2, 4) is {2, 3, 4}, and a start above the end gives an empty list.
std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

}  // namespace

// A first slap skips frame 0 on the way in, shows 7 twice at the turning point and ends on 0.
TEST_F(AnimationTest, ShortSlapGoesToFrame7AndBack) {
    makeFolder("knockout", 75);
    auto head = PunchAnimation::animationWithFolder("knockout", kSlaps);
    auto delegate = std::make_shared<RecordingDelegate>();
    head->setDelegate(delegate);
    head->play(nullptr);
    EXPECT_EQ(head->punchCount(), 1);
    run(2.0);
    EXPECT_EQ(recordedFrames(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0}));
    ASSERT_EQ(delegate->events.sounds.size(), 1u);
    EXPECT_TRUE(isSlap(delegate->events.sounds[0]));
    EXPECT_EQ(delegate->events.didFinish, 1);
    EXPECT_FALSE(head->didFall());
}

TEST_F(AnimationTest, ThreeQuickSlapsKnockTheCharacterOut) {
    makeFolder("knockout", 75);
    auto head = PunchAnimation::animationWithFolder("knockout", kSlaps);
    auto delegate = std::make_shared<RecordingDelegate>();
    head->setDelegate(delegate);
    head->setAnimationWillPlayFrameNumber(18);

    head->play(nullptr);
    run(1.0);
    head->play(nullptr);
    run(1.0);
    EXPECT_EQ(head->punchCount(), 2);
    // Drops the frames of the first two slaps so that the list below holds the third alone. The
    // fixture's pointer has to be fetched again after the release, and the new recording started
    // before the tap, or frame 1 would be missed.
    AnimRecording::releaseSharedRecording();
    recording = AnimRecording::sharedRecording();
    recording->startRecording();
    delegate->events = {};

    head->play(nullptr);
    EXPECT_EQ(head->punchCount(), 3);
    // The tap shows frame 1 at once, frame 14 comes at 1.3 s and frame 15 at 1.4 s, so 1.35 s
    // stops just before the fall.
    run(1.35);
    EXPECT_FALSE(head->didFall());  // frame 15 not yet reached
    run(10.0);
    EXPECT_EQ(recordedFrames(), range(1, 74));
    EXPECT_TRUE(head->didFall());
    const auto& s = delegate->events.sounds;
    ASSERT_EQ(s.size(), 3u);
    EXPECT_TRUE(isSlap(s[0]));
    EXPECT_EQ(s[1], SoundAnimation::getSoundPath("fall"));
    EXPECT_EQ(s[2], SoundAnimation::getSoundPath("p_stars2s"));
    EXPECT_EQ(delegate->events.willPlayFrame, 1);
    EXPECT_EQ(delegate->events.didFinish, 1);

    // Slow taps count on modulo 4: the fourth is a short slap again.
    run(2.0);
    head->play(nullptr);
    EXPECT_EQ(head->punchCount(), 0);
}

TEST_F(AnimationTest, KnockoutResumesAfterItsFallWithoutTheSlapSound) {
    makeFolder("knockout", 45);
    auto head = PunchAnimation::animationWithFolder("knockout", kSlaps);
    auto delegate = std::make_shared<RecordingDelegate>();
    head->setDelegate(delegate);
    head->setPunchCount(3);
    head->setAnimationStartFrame(38);
    head->play(nullptr);  // long after the last slap: the count steps on modulo 4
    EXPECT_EQ(head->punchCount(), 0);
    // Stops the run begun by the first tap before the count is set by hand. The next tap comes 0.1
    // s later and so counts as quick: 2 + 1 = 3.
    head->setAnimationPaused(true);
    run(0.1);

    head->setPunchCount(2);
    head->play(nullptr);  // a quick tap after the last: 3, the knockout
    EXPECT_EQ(head->punchCount(), 3);
    run(2.0);
    const auto frames = recordedFrames();
    // With fewer than six frames, end() - 6 would point before the start of the vector. Only the
    // tail is compared, because the first tap may have recorded frames too.
    ASSERT_GE(frames.size(), 6u);
    EXPECT_EQ(std::vector<int>(frames.end() - 6, frames.end()), range(39, 44));
    EXPECT_TRUE(delegate->events.sounds.empty());
}

// The count stays within 0 to 100: 0 + 200 gives 100 and 0 - 1 gives 0. A step of zero or less
// also cuts the result to at most 1, so 5 - 1 = 4 becomes 1 and 2 + 0 becomes 1.
TEST(PunchCount, AddingAndTakingSlaps) {
    struct Case {
        std::int32_t start, add, result;
    } cases[] = {{5, -1, 1}, {0, -1, 0}, {100, 1, 100}, {1, -1, 0}, {2, 0, 1}, {1, 0, 1}, {2, 1, 3}, {0, 200, 100}};
    for (const auto& c : cases) {
        PunchAnimation p("knockout", nullptr);
        p.setPunchCount(c.start);
        p.addToPunchCount(c.add);
        EXPECT_EQ(p.punchCount(), c.result) << c.start << " + " << c.add;
    }
    PunchAnimation p("knockout", nullptr);
    EXPECT_EQ(p.lastPunchTime(), 0);
    p.addToPunchCount(1);
    // Equality with now() holds only while the clock stands still between the two calls.
    EXPECT_EQ(p.lastPunchTime(), foundation::Clock::now());
}

TEST_F(AnimationTest, ThreeQuickCymbalPressesGiveThreeClashes) {
    makeFolder("cymbal", 15);
    auto cymbal = CymbalAnimation::animationWithFolder("cymbal", "cymbal");
    cymbal->setSoundFrameStart(-1);
    auto delegate = std::make_shared<RecordingDelegate>();
    cymbal->setDelegate(delegate);
    cymbal->play(nullptr);
    run(0.45);
    cymbal->play(nullptr);
    EXPECT_TRUE(cymbal->isRepeatedAnimation());
    run(0.45);
    cymbal->play(nullptr);
    run(3.0);
    EXPECT_EQ(delegate->events.sounds.size(), 3u);
    // Three runs in a row: 0 to 4, then 9 and 2 to 5, then 9 and 2 to 14. A press in mid-play
    // enters through frame 9 instead of starting over at 0. Only the last run reaches the final
    // frame, so didFinish is 1.
    std::vector<int> expected{0, 1, 2, 3, 4, 9, 2, 3, 4, 5, 9};
    const auto tail = range(2, 14);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(recordedFrames(), expected);
    EXPECT_EQ(delegate->events.didFinish, 1);
}

TEST_F(AnimationTest, ScratchLoopsBackToFrame20) {
    makeFolder("scratch", 30);
    auto scratch = ScratchAnimation::animationWithFolder("scratch", "scratch_kratzen");
    scratch->setSoundFrameStart(-1);
    auto delegate = std::make_shared<RecordingDelegate>();
    scratch->setDelegate(delegate);

    scratch->play(nullptr);
    run(1.05);  // frames 0..10
    EXPECT_TRUE(delegate->events.sounds.empty());
    scratch->play(nullptr);  // before frame 21: from 0 again, silent
    EXPECT_FALSE(scratch->isRepeatedAnimation());
    run(2.25);  // frames 0..22
    ASSERT_EQ(delegate->events.sounds.size(), 1u);
    scratch->play(nullptr);  // past frame 20: back to 20 with the sound
    run(1.0);
    EXPECT_EQ(delegate->events.sounds.size(), 2u);
    auto frames = recordedFrames();
    // Frame 10 is followed by 0 and frame 22 by 20: the two kinds of restart side by side.
    std::vector<int> expected = range(0, 10);
    for (int f : range(0, 22)) expected.push_back(f);
    for (int f : range(20, 29)) expected.push_back(f);
    EXPECT_EQ(frames, expected);
}

TEST_F(AnimationTest, LongFartLoopsFrames4And5SixTimes) {
    makeFolder("fart", 10);
    auto fart = FartAnimation::animationWithFolder("fart", nlohmann::json{"fart001_11025", "fart002_11025", "fart003_11025"});
    fart->setSoundFrameStart(-1);
    auto delegate = std::make_shared<RecordingDelegate>();
    fart->setDelegate(delegate);

    // Presses until the long (third) sound comes up; each restarts from frame 0.
    bool sawShort = false;
    // The loop presses until index 2 turns up; 200 is only a bound, and the ASSERT below ends the
    // test if it never did. A short sound leaves the counter at 0, the long one sets it to 5.
    for (int press = 0; press < 200; ++press) {
        fart->play(nullptr);
        if (fart->fartSoundIndex() == 2) break;
        sawShort = true;
        EXPECT_EQ(fart->fartCounter(), 0);
    }
    ASSERT_EQ(fart->fartSoundIndex(), 2);
    EXPECT_EQ(fart->fartCounter(), 5);
    AnimRecording::releaseSharedRecording();
    recording = AnimRecording::sharedRecording();
    recording->startRecording();
    // The press above already took frame 0.
    delegate->events = {};
    run(3.0);
    // Frames 4 and 5 are shown once and then repeated five times, as the counter says. That makes
    // 3 + 12 + 4 = 19 frames, about 1.9 s of the 3.0 s run.
    std::vector<int> expected{1, 2, 3};
    for (int i = 0; i < 6; ++i) {
        expected.push_back(4);
        expected.push_back(5);
    }
    for (int f : range(6, 9)) expected.push_back(f);
    EXPECT_EQ(recordedFrames(), expected);
    EXPECT_EQ(delegate->events.sounds, (std::vector<std::string>{SoundAnimation::getSoundPath("fart003_11025")}));
    EXPECT_EQ(delegate->events.didFinish, 1);
    (void)sawShort;
}

TEST_F(AnimationTest, ShortFartPlaysStraightThroughWithItsSoundAtFrame3) {
    makeFolder("fart", 10);
    auto fart = FartAnimation::animationWithFolder("fart", nlohmann::json{"fart001_11025"});
    fart->setSoundFrameStart(-1);
    auto delegate = std::make_shared<RecordingDelegate>();
    fart->setDelegate(delegate);
    fart->play(nullptr);
    // Frame 2 is on show at 0.25 s and frame 3 follows at 0.3 s, so the sound has to start between
    // the two checks.
    run(0.25);
    EXPECT_TRUE(delegate->events.sounds.empty());
    run(0.1);
    EXPECT_EQ(delegate->events.sounds.size(), 1u);
    run(1.0);
    EXPECT_EQ(recordedFrames(), range(0, 9));
    EXPECT_EQ(delegate->events.sounds.size(), 1u);
}

TEST_F(AnimationTest, DrinkPoursAtFrame17AndDrinksThroughTheEngine) {
    makeFolder("drink", 40);
    auto drink = DrinkAnimation::animationWithFolder("drink", "p_drink_milk");
    drink->setSoundFrameStart(37);
    auto delegate = std::make_shared<RecordingDelegate>();
    drink->setDelegate(delegate);
    drink->play(nullptr);
    run(5.0);
    // The test never names pour_milk to the animation, which brings it along itself. The list pins
    // the order of the two sounds, not their frames.
    EXPECT_EQ(delegate->events.sounds, (std::vector<std::string>{SoundAnimation::getSoundPath("pour_milk"),
                                                                  SoundAnimation::getSoundPath("p_drink_milk")}));
    EXPECT_EQ(recordedFrames(), range(0, 39));
}

TEST_F(AnimationTest, RepeatedAnimationLoopsToItsStartFrameWithItsSounds) {
    makeFolder("loop", 12);
    auto loop = std::make_shared<RepeatedAnimation>("loop", "main");
    EXPECT_EQ(loop->soundFrameStart(), -1);
    loop->setRepeatStartFrame(4);
    loop->setRepeatSoundStartFrame(4);
    loop->setBeforeRepeatSoundStart(2);
    loop->setBeforeRepeatSoundPath("/before.wav");
    loop->setAfterRepeatSoundStart(8);
    loop->setAfterRepeatSoundPath("/after.wav");
    loop->setRepeatEndFrame(6);
    auto delegate = std::make_shared<RecordingDelegate>();
    loop->setDelegate(delegate);

    loop->play(nullptr);
    run(0.65);  // frames 0..6
    EXPECT_TRUE(loop->isPastRepeatEndingFrame());  // index 7
    loop->play(nullptr);                           // past the start frame: back to it
    EXPECT_FALSE(loop->isPastRepeatEndingFrame());
    run(2.0);
    std::vector<int> expected = range(0, 6);
    for (int f : range(4, 11)) expected.push_back(f);
    EXPECT_EQ(recordedFrames(), expected);
    // The sound before the loop (frame 2) is heard once, because the second pass begins at 4. The
    // main sound starts at 4 in both passes. The one after the loop (frame 8) is heard once,
    // because the first pass was cut off after frame 6.
    EXPECT_EQ(delegate->events.sounds,
              (std::vector<std::string>{"/before.wav", SoundAnimation::getSoundPath("main"), SoundAnimation::getSoundPath("main"),
                                        "/after.wav"}));
}

TEST_F(AnimationTest, SoundsAnimationPlaysTheSoundsOfItsFrames) {
    makeFolder("toys", 6);
    auto toys = std::make_shared<SoundsAnimation>("toys");
    toys->setSoundsForFrame(1, nlohmann::json{"a"}, false);
    toys->setSoundsForFrame(3, nlohmann::json{"b", "c"}, true);
    toys->setSoundsForFrame(4, nlohmann::json{7}, false);  // nothing usable
    EXPECT_FALSE(toys->hasSoundsForFrame(4));
    auto delegate = std::make_shared<RecordingDelegate>();
    toys->setDelegate(delegate);
    toys->play(nullptr);
    run(1.0);
    toys->play(nullptr);
    run(1.0);
    const auto& s = delegate->events.sounds;
    // Two runs give two sounds each: a, then b or c, then a, then the other one. If play() began a
    // new shuffle, s[1] and s[3] could be the same.
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0], SoundAnimation::getSoundPath("a"));
    EXPECT_EQ(s[2], SoundAnimation::getSoundPath("a"));
    EXPECT_NE(s[1], s[3]);  // the shuffled cycle goes on to the other sound
}

// The time of the last punch starts at the moment of construction, where PunchAnimation starts at
// 0. Gaps of two seconds do not reset the count, and 3 + 1 wraps to 0.
TEST(GrumboPunch, CountsLikeTheKnockout) {
    GrumboPunchAnimation g("knockout", nullptr);
    EXPECT_EQ(g.lastPunchTime(), foundation::Clock::now());
    EXPECT_EQ(g.nextPunchCount(), 1);
    EXPECT_EQ(g.nextPunchCount(), 2);
    foundation::Clock::advance(2.0);
    EXPECT_EQ(g.nextPunchCount(), 3);
    foundation::Clock::advance(2.0);
    EXPECT_EQ(g.nextPunchCount(), 0);
}
