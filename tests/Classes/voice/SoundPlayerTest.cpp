/*
 * Plays WAV files through AQSoundPlayer into a test backend that keeps the output for comparison,
 * so no audio device is involved. The fixture provides the backend through the shared Context and
 * then initialises the audio session; a test starts a file and lets playAll run the player to its
 * end. The results are the exact samples, the number of streams opened and whether the player is
 * still active.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/voice/AQSoundPlayer.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/TestOutputBackend.h"
#include "platform/audio/WavFile.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Context.h"
#include "support/TestSupport.h"

namespace {

class SoundPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A new backend for each test starts with no streams opened and nothing played, which the
        // count of zero streams relies on.
        backend = audio::TestOutputBackend::create();
        foundation::Context::current().provide<audio::OutputBackend>(backend);
        audio::AudioSession::shared().initialize([](std::uint32_t) {});
    }
    std::string wav(const std::string& name, const std::vector<std::int16_t>& samples, std::uint32_t rate) {
        const auto path = (dir.path() / name).string();
        EXPECT_TRUE(audio::writeWav16(path, samples.data(), samples.size(), rate, 1).hasValue());
        return path;
    }
    // Joins the played buffers into one run of samples, so that comparisons do not depend on how
    // the player divides its output.
    static std::vector<std::int16_t> concat(const std::vector<std::vector<std::int16_t>>& parts) {
        std::vector<std::int16_t> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }

    zbtest::TempDir dir;
    std::shared_ptr<audio::TestOutputBackend> backend;
};

TEST_F(SoundPlayerTest, FilesBelow44100HzPlayAtTheirOwnSpeed) {
    for (const std::uint32_t rate : {11025u, 22050u, 44100u}) {
        std::vector<std::int16_t> samples(3000);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i % 1000 - 500);
        const int factor = static_cast<int>(44100 / rate);
        std::vector<std::int16_t> expected;
        // Each sample is expected factor times in a row: 3000 samples at 11025 Hz become 12000.
        // Equality with the whole output also rules out padding after the last sample.
        for (auto s : samples) expected.insert(expected.end(), static_cast<std::size_t>(factor), s);

        // The three rates share one backend, so the previous round's output has to go first.
        backend->clearPlayed();
        AQSoundPlayer player;
        ASSERT_TRUE(player.playSoundFromFile(wav("s" + std::to_string(rate) + ".wav", samples, rate)).hasValue());
        EXPECT_EQ(concat(backend->playAll()), expected) << rate << " Hz";
        EXPECT_FALSE(player.player().isActive()) << rate << " Hz: the player stops at the file's end";
    }
}

TEST_F(SoundPlayerTest, AFileThatCannotBePlayedStartsNothing) {
    AQSoundPlayer player;
    const std::vector<std::int16_t> samples(500, 100);
    // 44100 / 7000 is 6.3, not a whole number, so this rate cannot be reached by repeating
    // samples. Both paths must fail before an output stream is opened.
    for (const std::string& path : {(dir.path() / "missing.wav").string(), wav("odd.wav", samples, 7000)}) {
        EXPECT_TRUE(player.playSoundFromFile(path).isError()) << path;
        EXPECT_EQ(backend->streamsOpened(), 0u) << path;
        EXPECT_FALSE(player.player().isActive()) << path;
    }
    // A good file after a bad one plays.
    ASSERT_TRUE(player.playSoundFromFile(wav("good.wav", samples, 44100)).hasValue());
    EXPECT_EQ(concat(backend->playAll()).size(), samples.size());
}

TEST_F(SoundPlayerTest, DataFilePathTakesOnlyAPlainName) {
    EXPECT_EQ(AQSoundPlayer::dataFilePath("purr.wav"), (foundation::AppHome::documents() / "purr.wav").string());
    // Refused are the empty name, the two dot names and anything with a slash. That includes
    // sounds/purr.wav, which would still lie below the documents folder.
    for (const std::string name : {"", ".", "..", "../purr.wav", "sounds/purr.wav", "/etc/passwd"})
        EXPECT_FALSE(AQSoundPlayer::dataFilePath(name)) << name;
}

}  // namespace
