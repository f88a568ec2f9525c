// The listen-and-repeat loop: listening while the user speaks, then talking
// with the mouth following the answer's levels and the shifted voice in the
// speaker, then listening again.
#include "support/ScreenFixture.h"

#include <set>

namespace {

using screentest::ScreenTest;

class ListenTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        openScreen();
        run(1.5);  // the first yawn
        // The yawn's sound plays out; the player stops on its own thread and
        // listening resumes after it (four more buffers dropped). Then quiet
        // input sets the noise floor.
        auto* player = screen->audioController()->player();
        for (int i = 0; i < 30 && (player->isActive() || recorder().state().suspended || recorder().state().resetPending);
             ++i) {
            speaker->playAll();
            foundation::RunLoop::main().runUntil([&] { return !player->isActive(); }, 10.0);
            hearQuiet(1);
        }
        ASSERT_FALSE(recorder().state().suspended);
        ASSERT_TRUE(recorder().state().running);
        hearQuiet(2);
    }
};

TEST_F(ListenTest, ASpokenBurstGivesListeningThenTalkingWithTheMouthAndTheShiftedVoice) {
    hearVoice(2);
    EXPECT_EQ(current(), "listen") << "the voice started";
    for (double amplitude : {6000, 12000, 20000, 28000, 9000, 16000, 24000, 30000}) hearVoice(1, amplitude);
    EXPECT_EQ(current(), "listen");
    // Five quiet buffers end the utterance; the next poll answers.
    for (int i = 0; i < 12 && current() != "talk"; ++i) hearQuiet(1);
    ASSERT_EQ(current(), "talk");
    EXPECT_FALSE(recorder().state().running) << "the recorder stops while it talks";
    auto* player = screen->audioController()->player();
    EXPECT_TRUE(player->isActive());
    const auto levels = screen->talkAnimation()->audioChunks();
    ASSERT_GE(levels.size(), 8u) << "one mouth level per 0.1 s of the answer";

    // The mouth follows the levels while the speaker plays the answer.
    std::vector<int> mouth;
    std::vector<std::int16_t> played;
    for (int i = 0; i < 40 && player->isActive(); ++i) {
        for (auto& s : speaker->playFrames(4410)) played.push_back(s);
        run(0.1);
        mouth.push_back(shownFrame());
    }
    EXPECT_FALSE(player->isActive());
    const std::set<int> distinct(mouth.begin(), mouth.end());
    EXPECT_GE(distinct.size(), 3u) << "the mouth moves";
    std::set<int> levelMouths{0};
    for (int v : levels)
        if (v >= 4000) levelMouths.insert(TalkAnimation::getTalkAnimIndexFromAudioVal(v));
    for (int m : mouth) EXPECT_TRUE(levelMouths.count(m)) << "mouth " << m << " follows no level";

    // The voice: each processed sample four times at 44100 Hz.
    ASSERT_GT(played.size(), 44100u / 2);
    for (std::size_t i = 0; i + 4 <= played.size(); i += 4)
        for (std::size_t k = 1; k < 4; ++k) ASSERT_EQ(played[i + k], played[i]) << i;
    double energy = 0;
    for (auto s : played) energy += double(s) * s;
    EXPECT_GT(std::sqrt(energy / played.size()), 500.0) << "the answer is the voice, not silence";

    // Done talking: the mouth closes and listening starts again.
    run(0.3);
    EXPECT_TRUE(screen->talkAnimation()->animationPaused());
    EXPECT_TRUE(recorder().state().running);
}

TEST_F(ListenTest, ATapWhileListeningRestartsTheRecorderTwoSecondsLater) {
    hearVoice(3);
    ASSERT_EQ(current(), "listen");
    screen->touchStomach();
    EXPECT_EQ(current(), "stomach");
    EXPECT_FALSE(recorder().state().running) << "the utterance is dropped";
    run(1.95);
    EXPECT_FALSE(recorder().state().running);
    run(0.1);
    EXPECT_TRUE(recorder().state().running) << "2.0 s after the interruption";
}

TEST_F(ListenTest, AnInterruptionRestartIsCancelledByAPause) {
    hearVoice(3);
    screen->touchStomach();
    screen->pauseAnimations();
    run(3.0);
    EXPECT_FALSE(recorder().state().running);
}

TEST_F(ListenTest, TheVoicePlaysOnlyWhenTheTalkAnimationIsAdmitted) {
    hearVoice(6);
    ASSERT_EQ(current(), "listen");
    // The talk animation is refused, so its voice must not play either.
    auto* rec = &recorder();
    for (int i = 0; i < 6; ++i) hear(voicetest::noise(voicetest::kBuffer, 60, 77u + i));
    ASSERT_TRUE(rec->state().finished);
    // The knocked-out character lies on the floor (its fall cannot be
    // interrupted) while the utterance ends.
    screen->animHead()->play(nullptr);
    screen->animHead()->setCurrentFrame(20);
    const bool stopped = screen->playTalkAnimation();
    EXPECT_TRUE(stopped) << "the recorder was running";
    EXPECT_NE(current(), "talk");
    EXPECT_FALSE(screen->audioController()->player()->isActive()) << "no voice without its mouth";
    EXPECT_TRUE(rec->state().resetPending) << "the utterance is dropped";
}

TEST_F(ListenTest, SpeakingDuringASoundAnimationIsNotRepeated) {
    makeSound("p_foot3", 3.0);
    makeSound("p_foot4", 3.0);
    screen->touchLeftLeg();
    ASSERT_EQ(current(), "foot-right");
    hearVoice(2);
    EXPECT_EQ(current(), "foot-right") << "the listening animation is refused";
}

}  // namespace
