/*
 * Checks how voice levels become mouth frames: first the rule for a single level, then the storing
 * of a list of levels, then both together while the animation plays. Levels go in through
 * setAudioChunks and come out as one mouth frame per 0.1 s, ending in the closed mouth, frame 0.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "AnimationFixture.h"
#include "Classes/character/TalkAnimation.h"

using zbtest::AnimationTest;

// The fixed cases agree with value / 1024 from 4000 on (5119 gives 4) and 10 + (value - 10024) /
// 4400 from 10024 on (14424 gives 11), capped at 15.
TEST(TalkAnimationRule, MouthFrameForEachLevel) {
    struct Case {
        std::int32_t value;
        int frame;  // 0: a random frame from 1 to 4
    } cases[] = {{3999, 0},  {4000, 3},   {5119, 4},   {10023, 9}, {10024, 10}, {14423, 10},
                 {14424, 11}, {32024, 15}, {31744, 14}, {99999, 15}, {-5, 0},    {0, 0}};
    for (const auto& c : cases) {
        if (c.frame != 0) {
            EXPECT_EQ(TalkAnimation::getTalkAnimIndexFromAudioVal(c.value), c.frame) << c.value;
            continue;
        }
        std::set<int> seen;
        for (int i = 0; i < 400; ++i) seen.insert(TalkAnimation::getTalkAnimIndexFromAudioVal(c.value));
        EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4})) << c.value;
    }
}

// The last repeat values are appended once more, at most count of them: 3 values with repeat 5
// give six, not eight. A count of 0 still stores one value, and a negative repeat adds nothing.
TEST(TalkAnimationRule, StoredValuesRepeatTheEndOfTheUtterance) {
    const std::int32_t v[] = {1, 2, 3};
    struct Case {
        int count, repeat;
        std::vector<std::int32_t> stored;
    } cases[] = {{3, 0, {1, 2, 3}}, {3, 2, {1, 2, 3, 2, 3}}, {3, 5, {1, 2, 3, 1, 2, 3}},
                 {0, 0, {1}},       {0, 3, {1, 1}},          {2, -1, {1, 2}}};
    for (const auto& c : cases) {
        TalkAnimation talk;
        talk.setAudioChunks(v, c.count, c.repeat);
        EXPECT_EQ(talk.audioChunks(), c.stored) << c.count << " " << c.repeat;
    }
}

TEST_F(AnimationTest, TalkShowsTheMouthOfEachLevelThenTheClosedMouth) {
    makeFolder("talk", 16);
    auto talk = std::make_shared<TalkAnimation>();
    EXPECT_EQ(talk->images().size(), 16u);
    EXPECT_EQ(talk->repeatCount(), 0);
    EXPECT_TRUE(talk->soundFilenames().is_null());

    // The voice processor hands the levels over from its own thread, through
    // the receiver interface, holding the monitor.
    std::shared_ptr<TalkBinsReceiver> receiver = talk;
    std::thread input([receiver] {
        const std::int32_t levels[] = {4000, 10024, 32024, 6200};
        std::lock_guard<std::recursive_mutex> lock(receiver->monitor());
        receiver->setAudioChunks(levels, 4, 1);
    });
    input.join();

    auto view = std::make_shared<ui::ImageView>();
    // The second pass shows that play() starts again from the first stored level without new
    // input.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        std::vector<int> shown;
        talk->play(view);
        shown.push_back(frameOf(view->image()));
        for (int i = 0; i < 7; ++i) {
            run(0.1);
            shown.push_back(frameOf(view->image()));
        }
        // 3, 10, 15, 6 and 6 again (repeated at the end), then closed.
        EXPECT_EQ(shown, (std::vector<int>{3, 10, 15, 6, 6, 0, 0, 0}));
        EXPECT_TRUE(talk->isTalkAnimationOutOfSoundBins());
        EXPECT_FALSE(talk->animationPaused());  // it loops until stopped
        talk->setAnimationPaused(true);
        run(0.1);
    }
}
