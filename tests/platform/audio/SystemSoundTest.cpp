/*
 * Plays WAV files through SystemSound into a test backend and checks what comes out. The fixture
 * puts the backend into the current context before each test body runs, so the static playFile has
 * an output to find. The backend hands over frames only when a test asks for them, and the main
 * run loop must then turn before the sound counts as finished.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/SystemSound.h"
#include "platform/audio/TestOutputBackend.h"
#include "platform/audio/WavFile.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/RunLoop.h"
#include "support/TestSupport.h"

namespace {

class SystemSoundTest : public ::testing::Test {
protected:
    void SetUp() override { foundation::Context::current().provide<audio::OutputBackend>(backend); }
    std::shared_ptr<audio::TestOutputBackend> backend = audio::TestOutputBackend::create();
    zbtest::TempDir dir;
};

TEST_F(SystemSoundTest, PlaysAtOnceInThePlaybackFormatAndIsReleasedAfterwards) {
    // 22050 Hz stereo, both channels alike: 44100 Hz mono with twice the frames.
    std::vector<std::int16_t> stereo;
    for (int i = 0; i < 2000; ++i) stereo.insert(stereo.end(), 2, static_cast<std::int16_t>(1000));
    const auto path = dir.path() / "click.wav";
    ASSERT_TRUE(audio::writeWav16(path, stereo.data(), 2000, 22050, 2).hasValue());

    ASSERT_TRUE(audio::SystemSound::playFile(path).hasValue());
    EXPECT_EQ(audio::SystemSound::playingCount(), 1u);
    // Asks for far more than the sound holds, so the size that comes back is its own length: 2000
    // * 44100 / 22050 = 4000.
    const auto played = backend->playFrames(100000);
    EXPECT_NEAR(static_cast<double>(played.size()), 4000.0, 2.0);
    EXPECT_EQ(played[played.size() / 2], 1000);
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([] { return audio::SystemSound::playingCount() == 0; }));
}

TEST_F(SystemSoundTest, AFileThatCannotBePlayedIsAnErrorAndPlaysNothing) {
    // 31 seconds of mono at 44100 Hz.
    const std::vector<std::int16_t> longSound(44100 * 31, 5);
    const auto tooLong = dir.path() / "long.wav";
    ASSERT_TRUE(audio::writeWav16(tooLong, longSound.data(), longSound.size(), 44100, 1).hasValue());
    zbtest::writeFile(dir.path() / "short.wav", "RIFF\x04\x00\x00\x00WAVE");
    for (const auto& path : {dir.path() / "missing.wav", dir.path() / "short.wav", tooLong}) {
        EXPECT_TRUE(audio::SystemSound::playFile(path).isError()) << path;
        EXPECT_EQ(backend->streamsOpened(), 0u) << path;
    }
}

}  // namespace
