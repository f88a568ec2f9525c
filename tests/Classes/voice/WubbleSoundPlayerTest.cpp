/*
 * Drives the sound player against a test audio backend that plays its buffers only when told to. A
 * test starts a code, lets the backend play what is queued, waits for its callbacks and then
 * serves the main loop, where the player handles the end of a queue. That order matters: the
 * current code changes and a follow-up code starts only once the loop has run. The player is
 * reached through static calls, while the backend is new for each test.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Classes/voice/WubbleBeep.h"
#include "Classes/voice/WubbleSoundPlayer.h"
#include "platform/audio/TestOutputBackend.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/RunLoop.h"

namespace {

using foundation::RunLoop;

class WubbleSoundPlayerTest : public testing::Test {
protected:
    void SetUp() override {
        backend = audio::TestOutputBackend::create();
        // The same object is kept in the fixture and provided to the context, so a test steers and
        // counts the very streams the player opens. This has to happen before the first playSound.
        foundation::Context::current().provide<audio::OutputBackend>(backend);
    }

    // Plays everything queued and serves the main loop until the finish of
    // the queue has been handled.
    std::vector<std::int16_t> playToEnd() {
        std::vector<std::int16_t> played;
        for (auto& b : backend->playAll()) played.insert(played.end(), b.begin(), b.end());
        // The callbacks must have run before the loop is served, or the finish might not be
        // waiting there yet.
        backend->waitForCallbacks();
        RunLoop::main().runUntil([] { return !WubbleSoundPlayer::isPlaying(); }, 10.0);
        // isPlaying can turn false before the finish is handled, so the wait above may end at
        // once. This call then handles the finish, which resets the current code.
        RunLoop::main().runUntilIdle();
        return played;
    }

    // Dereferences the result unchecked, so it is only for codes that have data.
    static std::vector<std::int16_t> block(int code) { return *WubbleSoundPlayer::getWubbleFileData(code); }

    std::shared_ptr<audio::TestOutputBackend> backend;
};

TEST_F(WubbleSoundPlayerTest, PlaysTheCodeFollowedBySilenceThenCleansUp) {
    WubbleSoundPlayer::playSound(38);
    EXPECT_TRUE(WubbleSoundPlayer::isPlaying());
    EXPECT_EQ(WubbleSoundPlayer::getCurrentBeep(), 38);

    std::vector<std::int16_t> played = playToEnd();
    EXPECT_EQ(played, block(38));
    // The 48069 samples of the code are followed by 7056 more, 1.25 s in all at 44100 Hz.
    ASSERT_EQ(played.size(), 55125u);
    std::vector<std::int16_t> code(48069);
    synthesizeWubbleBeep(38, code.data(), code.size(), 44100);
    EXPECT_TRUE(std::equal(code.begin(), code.end(), played.begin()));

    EXPECT_FALSE(WubbleSoundPlayer::isPlaying());
    EXPECT_EQ(WubbleSoundPlayer::getCurrentBeep(), -1);
    EXPECT_EQ(backend->openStreams(), 0u);
}

TEST_F(WubbleSoundPlayerTest, ARequestWhileACodePlaysIsDroppedAndTheNextOnePlaysAfterwards) {
    WubbleSoundPlayer::playSound(1);
    WubbleSoundPlayer::playSound(2);
    EXPECT_EQ(WubbleSoundPlayer::getCurrentBeep(), 1);
    EXPECT_EQ(playToEnd(), block(1));

    WubbleSoundPlayer::playSound(2);
    EXPECT_EQ(WubbleSoundPlayer::getCurrentBeep(), 2);
    EXPECT_EQ(playToEnd(), block(2));
    // Three requests but two streams: the dropped request for code 2 was not kept for later.
    EXPECT_EQ(backend->streamsOpened(), 2u);
}

TEST_F(WubbleSoundPlayerTest, TheStartCodeAliasPlays218ThenTheCodeSetForAfterIt) {
    WubbleSoundPlayer::setWubbleBeepAfterInitOnStartup(38);
    WubbleSoundPlayer::playSound(WubbleSoundPlayer::kStartCodeAlias);
    // While the start code sounds, the alias itself is reported, not 218, although the samples are
    // those of 218.
    EXPECT_EQ(WubbleSoundPlayer::getCurrentBeep(), -42);
    std::vector<std::int16_t> first;
    // playToEnd would serve the loop until idle; here the wait has to stop when the follow-up
    // becomes current. That first equals block(218) alone shows that the follow-up is not queued
    // early.
    for (auto& b : backend->playAll()) first.insert(first.end(), b.begin(), b.end());
    backend->waitForCallbacks();
    RunLoop::main().runUntil([] { return WubbleSoundPlayer::getCurrentBeep() == 38; }, 10.0);
    EXPECT_EQ(first, block(218));
    EXPECT_EQ(WubbleSoundPlayer::getCurrentBeep(), 38);
    EXPECT_EQ(playToEnd(), block(38));
}

TEST_F(WubbleSoundPlayerTest, TheNextCodeFollowsOnceAndIsThenCleared) {
    WubbleSoundPlayer::setWubbleNextBeep(255);
    WubbleSoundPlayer::playSound(0);
    std::vector<std::int16_t> first;
    for (auto& b : backend->playAll()) first.insert(first.end(), b.begin(), b.end());
    backend->waitForCallbacks();
    RunLoop::main().runUntil([] { return WubbleSoundPlayer::getCurrentBeep() == 255; }, 10.0);
    EXPECT_EQ(first, block(0));
    EXPECT_EQ(playToEnd(), block(255));
    // Ending on -1 after two streams shows that 255 was used up and does not follow itself.
    EXPECT_EQ(WubbleSoundPlayer::getCurrentBeep(), -1);
    EXPECT_EQ(backend->streamsOpened(), 2u);
}

TEST_F(WubbleSoundPlayerTest, StopAndInterruptionEndTheCodeAtOnce) {
    WubbleSoundPlayer::playSound(5);
    // One buffer is played first, so that the stop comes in the middle of the code.
    backend->playBuffer();
    WubbleSoundPlayer::stopSound();
    // Read without serving the main loop: a stop takes effect within the call.
    EXPECT_FALSE(WubbleSoundPlayer::isPlaying());
    EXPECT_EQ(WubbleSoundPlayer::getCurrentBeep(), -1);
    EXPECT_EQ(backend->openStreams(), 0u);

    WubbleSoundPlayer::playSound(6);
    WubbleSoundPlayer::shared()->audioPlayerBeginInterruption();
    EXPECT_FALSE(WubbleSoundPlayer::isPlaying());
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(WubbleSoundPlayer::getCurrentBeep(), -1);
}

TEST_F(WubbleSoundPlayerTest, ALateFinishOfAnOlderCodeDoesNotStopTheNewOne) {
    WubbleSoundPlayer::playSound(10);
    backend->playAll();
    backend->waitForCallbacks();
    // The finish of code 10 is waiting on the main loop; its queue no longer runs.
    EXPECT_FALSE(WubbleSoundPlayer::isPlaying());
    // Code 11 is accepted because the queue of code 10 has ended, though its finish is still
    // waiting. Serving that finish must not be taken for the end of 11.
    WubbleSoundPlayer::playSound(11);
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(WubbleSoundPlayer::isPlaying());
    EXPECT_EQ(WubbleSoundPlayer::getCurrentBeep(), 11);
}

TEST_F(WubbleSoundPlayerTest, NothingPlaysForABadCodeOrAFailedStart) {
    // One past the last code, 255; it is refused before a stream is opened.
    WubbleSoundPlayer::playSound(256);
    EXPECT_FALSE(WubbleSoundPlayer::isPlaying());
    EXPECT_EQ(WubbleSoundPlayer::getCurrentBeep(), -1);
    EXPECT_EQ(backend->streamsOpened(), 0u);

    // A failed start must close its stream and leave the player free, so that the same code can be
    // played right afterwards.
    backend->failNextStart(audio::kErrCannotStart);
    WubbleSoundPlayer::playSound(3);
    EXPECT_FALSE(WubbleSoundPlayer::isPlaying());
    EXPECT_EQ(backend->openStreams(), 0u);

    WubbleSoundPlayer::playSound(3);
    EXPECT_TRUE(WubbleSoundPlayer::isPlaying());
}

TEST_F(WubbleSoundPlayerTest, AStartTimeDelaysTheStartOnTheMainLoop) {
    // The player counts as playing from the request on, but has no buffer to give until the start
    // time. The clock is checked at 0.79 s, just before it, and passes it at 0.81 s.
    WubbleSoundPlayer::playSound(38, RunLoop::main().now() + 0.8);
    EXPECT_TRUE(WubbleSoundPlayer::isPlaying());
    EXPECT_FALSE(backend->playBuffer());
    RunLoop::main().runFor(0.79);
    EXPECT_FALSE(backend->playBuffer());
    RunLoop::main().runFor(0.02);
    EXPECT_EQ(playToEnd(), block(38));
}

}  // namespace
