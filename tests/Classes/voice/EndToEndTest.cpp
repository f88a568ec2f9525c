// A spokenPhrase from a WAV file goes in through the microphone recorder; the answer
// plays through the player into the headless speaker (a WAV file) and into
// the session recording.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "Classes/recording/AnimRecording.h"
#include "Classes/voice/AQPlayer.h"
#include "Classes/voice/AQRecorder.h"
#include "Classes/voice/SoundProcessing.h"
#include "platform/audio/AudioInputQueue.h"
#include "platform/audio/WavFile.h"
#include "platform/audio/WavSink.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "support/TestSupport.h"

namespace {

// 0.5 s of faint noise, 1.5 s of a voiced sound, 1 s of faint noise, at 11025 Hz.
std::vector<std::int16_t> spokenPhrase() {
    const int rate = 11025;
    std::vector<std::int16_t> s(static_cast<std::size_t>(rate * 3));
    // The fixed seed makes the noise, and so the whole phrase, the same on every run.
    std::uint32_t noise = 12345;
    for (std::size_t i = 0; i < s.size(); ++i) {
        noise = noise * 1103515245u + 12345u;
        // The remainder lies in 0 to 60, so the noise stays within -30 to 30. The cast to int
        // comes before the subtraction, which would otherwise wrap around in unsigned arithmetic.
        double v = static_cast<int>((noise >> 16) % 61) - 30;
        const double t = double(i) / rate;
        if (t >= 0.5 && t < 2.0) {
            // Half a sine wave: 0 at 0.5 s, 1 at 1.25 s and 0 again at 2 s, so the voice fades in
            // and out without a click. The three partials add up to at most 15000, which with the
            // noise still fits 16 bits.
            const double env = std::sin(M_PI * (t - 0.5) / 1.5);
            v += env * (9000 * std::sin(2 * M_PI * 180 * t) + 4000 * std::sin(2 * M_PI * 360 * t) +
                        2000 * std::sin(2 * M_PI * 720 * t));
        }
        s[i] = static_cast<std::int16_t>(v);
    }
    return s;
}

TEST(EndToEnd, APhraseIsAnsweredThroughThePlayerIntoTheSpeakerAndTheRecording) {
    zbtest::TempDir dir;
    const auto phrasePath = dir.path() / "spokenPhrase.wav";
    const auto speakerPath = dir.path() / "speaker.wav";
    const auto input = spokenPhrase();
    ASSERT_TRUE(audio::writeWav16(phrasePath, input.data(), input.size(), 11025, 1).hasValue());

    audio::InputConfig config;
    config.source = audio::InputSource::WavFile;
    config.wavPath = phrasePath;
    config.paced = false;
    audio::setInputConfig(config);
    audio::rewindInputFile();
    auto sink = audio::WavSink::create(speakerPath);
    // The sink is provided before any player exists, so the player's output has somewhere to go.
    foundation::Context::current().provide<audio::OutputBackend>(sink);
    // Four times 11025 Hz is the 44100 Hz expected of the speaker file, and each answer sample is
    // then heard four times in a row.
    AQPlayer::setUpsampleFactor(4);
    auto session = AnimRecording::sharedRecording();
    session->startRecording();

    AQRecorder recorder;
    ASSERT_EQ(recorder.startRecord((dir.path() / "unused.caf").string()), audio::kNoErr);
    auto& loop = foundation::RunLoop::main();
    // The recorder's finished state is awaited by running the main loop; after 30 seconds without
    // it the test fails.
    ASSERT_TRUE(loop.runUntil([&] { return recorder.state().finished; }, 30.0)) << "the utterance ends";
    recorder.stopRecord();

    SoundProcessing& processor = recorder.processor();
    std::vector<std::int16_t> answer(static_cast<std::size_t>(processor.capacity()));
    // The buffer is sized for the largest answer first, then cut to the number of samples
    // readOutput gave.
    answer.resize(static_cast<std::size_t>(processor.readOutput(answer.data(), static_cast<int>(answer.size()))));
    ASSERT_GT(answer.size(), 5000u);

    std::atomic<bool> stopped{false};
    // The flag and the token are declared outside the player's block, so they outlive the player
    // whose stop they watch for.
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        "playbackQueueStopped", nullptr, [&](const foundation::Notification&) { stopped = true; });
    {
        AQPlayer player;
        player.setRecorder(&recorder);
        ASSERT_TRUE(player.setupWithSoundProcessing(&processor).hasValue());
        ASSERT_EQ(player.startQueue(false), audio::kNoErr);
        ASSERT_TRUE(loop.runUntil([&] { return stopped.load(); }, 30.0));
    }
    // The player is already destroyed here, and the file is finished before it is read back.
    ASSERT_TRUE(sink->finish().hasValue());

    auto read = audio::readWav(speakerPath);
    ASSERT_TRUE(read.hasValue()) << read.error().message;
    const audio::WavData& played = *read;
    ASSERT_EQ(played.format.sampleRate, 44100u);
    ASSERT_EQ(played.frames(), answer.size() * 4);
    // Scaling by 32768 turns a float sample back into its 16-bit value: 0.5 becomes 16384. Played
    // frames 0 to 3 must all equal answer[0], frames 4 to 7 answer[1].
    for (std::size_t i = 0; i < played.frames(); ++i)
        ASSERT_EQ(std::lround(played.samples[i] * 32768.0), answer[i / 4]) << i;

    // The session recording holds the answer too, from where the player started.
    std::vector<std::int16_t> recorded(answer.size() * 4);
    // Reading starts at position 0, so the answer must lie at the very beginning of the recording.
    ASSERT_EQ(session->readAudioFromBuffer(recorded.data(), 0, static_cast<int>(recorded.size())),
              static_cast<int>(recorded.size()));
    for (std::size_t i = 0; i < recorded.size(); ++i) ASSERT_EQ(recorded[i], answer[i / 4]) << i;
}

}  // namespace
