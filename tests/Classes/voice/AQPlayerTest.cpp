/*
 * Drives AQPlayer against a test output backend that hands over played buffers on request, so the
 * tests can compare exact samples without a sound device. Starting a queue fills three buffers of
 * 2048 samples ahead, and each buffer played has its callback on the output thread fill another.
 * The samples come from a voice answer, from extra sources mixed together, or from a replayed
 * recording, and what is played is also appended to the shared session recording except during a
 * replay. When a fill produces nothing the queue stops, and a restart is left to the main run
 * loop, which is why some tests run that loop by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Classes/recording/AnimRecording.h"
#include "Classes/voice/AQPlayer.h"
#include "Classes/voice/AQPlayerBuffer.h"
#include "Classes/voice/AQPlayerFile.h"
#include "Classes/voice/AQPlayerSilenceLoop.h"
#include "Classes/voice/AQRecorder.h"
#include "platform/audio/AudioInputQueue.h"
#include "Classes/voice/SoundProcessing.h"
#include "platform/audio/TestOutputBackend.h"
#include "platform/audio/WavFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "support/TestSupport.h"
#include "support/VoiceSignals.h"

namespace {

using audio::kNoErr;

// The tests freeze the clock here and move it by hand. Offsets from it turn into recording
// positions at 44100 samples a second, so 0.125 s later is 5512.5, cut to sample 5512.
constexpr double kT0 = 1700000000.0;

// A processor holding an answer of exactly `samples` output samples: its
// output fills up in one receive of that size.
std::unique_ptr<SoundProcessing> makeAnswer(int samples) {
    auto p = std::make_unique<SoundProcessing>(samples, samples);
    std::vector<std::int16_t> buffer(11025);
    // A ripple between -30 and 30, far below the 12000 peak of the tone that follows, so that the
    // tone stands out from the floor.
    for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::int16_t>((i % 7) * 10 - 30);
    p->processBuffer(buffer.data(), static_cast<int>(buffer.size()));  // the noise floor
    // The bound keeps a processor that never reports its end from looping forever. Each round
    // feeds 11025 samples, one second of a 220 Hz tone at the 11025 Hz rate used in the sine.
    for (int round = 0; round < 4 && !p->ended(); ++round) {
        for (std::size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 220.0 * double(i) / 11025.0));
        p->processBuffer(buffer.data(), static_cast<int>(buffer.size()));
    }
    return p;
}

using voicetest::answerOf;

// Models the player's upsampling, which repeats samples and does not interpolate: {1, 2} with a
// factor of 4 becomes 1, 1, 1, 1, 2, 2, 2, 2.
std::vector<std::int16_t> repeated(const std::vector<std::int16_t>& v, int f) {
    std::vector<std::int16_t> out;
    for (auto s : v) out.insert(out.end(), static_cast<std::size_t>(f), s);
    return out;
}

// Joins the per-buffer lists from playAll, for checks where only the sample stream matters and not
// where the buffers were cut.
std::vector<std::int16_t> concat(const std::vector<std::vector<std::int16_t>>& parts) {
    std::vector<std::int16_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The local vector dies on return, so the tests rely on the source keeping its own samples. A
// constant value makes mixing easy to read: 100 and 50 playing together give 150.
std::shared_ptr<AQPlayerBuffer> constantSource(int count, std::int16_t value) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(count), value);
    return AQPlayerBuffer::initWithAudio(s.data(), count);
}

// A source that produces `value` while it has samples to give, and nothing
// (without being done) when it runs out, until it is given more.
class ScriptedSource : public AQPlayerSampleSource {
public:
    // Atomic because the output thread takes from it while the test thread refills it. The tests
    // set it before the source is added or after playAll has drained the queue.
    std::atomic<int> available{0};
    std::int16_t value = 77;
    std::uint32_t readSamples(std::int16_t* buffer, std::uint32_t n) override {
        const auto count = std::min<std::uint32_t>(n, static_cast<std::uint32_t>(available.load()));
        // Mixes into what the buffer already holds instead of overwriting it, as several sources
        // may share one buffer.
        for (std::uint32_t i = 0; i < count; ++i) buffer[i] = mixSamples(buffer[i], value);
        available -= static_cast<int>(count);
        return count;
    }
    // Running out of samples does not make the source done; closing it does. That difference is
    // what keeps it in the player's list when the queue stops for lack of data.
    bool isDone() const override { return done; }
    void closeFile() override { done = true; }
    void setDivAmplitudeFactor(int) override {}
    std::atomic<bool> done{false};
};

// Gives each test a new backend, a known upsampling factor and a fixed time, and records the
// player's start and stop notifications. These arrive on an audio thread, so the observer writes
// under the mutex and seen() returns a copy taken under it.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend = audio::TestOutputBackend::create();
        foundation::Context::current().provide<audio::OutputBackend>(backend);
        // The factor is static and shared by all players, so it is set again for each test. With
        // 4, a full buffer of 2048 output samples takes 512 source samples.
        AQPlayer::setUpsampleFactor(4);
        foundation::Clock::setNow(kT0);
        for (const char* name : {"playbackQueueStarted", "playbackQueueStopped"})
            tokens.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const foundation::Notification& n) {
                    std::lock_guard<std::mutex> l(mutex);
                    notes.push_back(n.name);
                    // The thread is noted along with the name so that a test can prove the
                    // notification was not posted from the main thread.
                    noteThreads.push_back(std::this_thread::get_id());
                    // Only the start notification is unpacked as a date; the any_cast throws if
                    // its payload is of another type.
                    if (n.name == "playbackQueueStarted") startDate = std::any_cast<foundation::Date>(n.payload);
                }));
    }
    // The observers use the mutex and the lists of this fixture. Members are destroyed in reverse
    // order of declaration, so without this step the tokens would outlive what their observers
    // write to.
    void TearDown() override { tokens.clear(); }
    std::vector<std::string> seen() {
        std::lock_guard<std::mutex> l(mutex);
        return notes;
    }

    std::shared_ptr<audio::TestOutputBackend> backend;
    std::vector<foundation::ObserverToken> tokens;
    std::mutex mutex;
    std::vector<std::string> notes;
    std::vector<std::thread::id> noteThreads;
    foundation::Date startDate = 0;
};

// 1000 answer samples become 4000 output samples, so one full buffer of 2048 is followed by a
// short one of 1952. The last buffer is not padded with silence.
TEST_F(PlayerTest, AnAnswerOf1000SamplesPlaysAs2048And1952ThenStops) {
    auto processor = makeAnswer(1000);
    const auto answer = answerOf(*processor);
    ASSERT_EQ(answer.size(), 1000u);

    AQPlayer player;
    EXPECT_EQ(player.bufferByteSize(), 4096u);
    EXPECT_EQ(player.dataFormat(), makePlaybackFormat());
    ASSERT_TRUE(player.setupWithSoundProcessing(processor.get()).hasValue());
    ASSERT_TRUE(player.ready());
    // Counted in output samples: 4096 bytes at 2 bytes a sample.
    EXPECT_EQ(player.packetsToRead(), 2048u);
    ASSERT_EQ(player.startQueue(false), kNoErr);
    EXPECT_TRUE(player.isActive());

    const auto buffers = backend->playAll();
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(buffers[0].size(), 2048u);
    EXPECT_EQ(buffers[1].size(), 1952u);
    EXPECT_EQ(concat(buffers), repeated(answer, 4));

    EXPECT_EQ(seen(), (std::vector<std::string>{"playbackQueueStarted", "playbackQueueStopped"}));
    for (auto id : noteThreads) EXPECT_NE(id, std::this_thread::get_id()) << "posted on the audio thread";
    EXPECT_DOUBLE_EQ(startDate, kT0);
    EXPECT_FALSE(player.isActive());
    // The play position counts output samples after upsampling, hence 1000 * 4.
    EXPECT_EQ(player.currentPacket(), 4000);

    foundation::RunLoop::main().runUntilIdle();  // the deferred restart finds nothing to play
    EXPECT_EQ(backend->streamsOpened(), 1u);
    EXPECT_FALSE(player.isActive());
    // Everything played went to the session recorder (as sound before a recording).
    EXPECT_EQ(AnimRecording::sharedRecording()->currentAudioFrame(), 4000);
}

// startQueue(false) rewinds the answer, so the same set-up can be played again without another
// call to setupWithSoundProcessing.
TEST_F(PlayerTest, AFreshStartReplaysFromTheBeginning) {
    auto processor = makeAnswer(3000);
    AQPlayer player;
    ASSERT_TRUE(player.setupWithSoundProcessing(processor.get()).hasValue());
    player.startQueue(false);
    backend->playAll();
    ASSERT_FALSE(player.isActive());
    backend->clearPlayed();
    player.startQueue(false);
    backend->playAll();
    EXPECT_EQ(backend->played(), repeated(answerOf(*processor), 4));
}

// startQueue(true) resumes where pause left off. Buffers already filled but not yet played must
// survive the pause, or the joined output would lack samples after the first 4096.
TEST_F(PlayerTest, PauseAndResumePlayEverySampleOnce) {
    auto processor = makeAnswer(5000);
    AQPlayer player;
    ASSERT_TRUE(player.setupWithSoundProcessing(processor.get()).hasValue());
    player.startQueue(false);
    ASSERT_TRUE(backend->playBuffer());
    ASSERT_TRUE(backend->playBuffer());
    player.pause();
    EXPECT_FALSE(backend->playBuffer());
    ASSERT_EQ(player.startQueue(true), kNoErr);
    backend->playAll();
    EXPECT_EQ(backend->played(), repeated(answerOf(*processor), 4));
}

// Adding to an empty list sets up a new queue, seen as a second opened stream, and drops the
// answer even though most of it was unplayed. The 3000 samples then play as 2048 and 952, already
// at the output rate and so not repeated.
TEST_F(PlayerTest, AnExtraSourceAddedToAnEmptyListRestartsWithoutThePrimarySource) {
    auto processor = makeAnswer(5000);
    AQPlayer player;
    ASSERT_TRUE(player.setupWithSoundProcessing(processor.get()).hasValue());
    player.startQueue(false);
    ASSERT_TRUE(backend->playBuffer());
    backend->clearPlayed();

    auto sound = constantSource(3000, 100);
    player.addExtraSource(sound);
    EXPECT_EQ(backend->streamsOpened(), 2u);
    const auto buffers = backend->playAll();
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(buffers[1].size(), 952u);
    EXPECT_EQ(backend->played(), std::vector<std::int16_t>(3000, 100)) << "the answer no longer plays";
    EXPECT_TRUE(sound->isDone());
    EXPECT_EQ(player.extraSourceCount(), 0u);
}

// The file is at a quarter of the output rate, so each of its samples is played four times and a
// buffer takes 512 of them. The last 276 fill 1104 output samples.
TEST_F(PlayerTest, AnAnimationSoundAt11025HzTakes512SamplesPerBuffer) {
    zbtest::TempDir dir;
    std::vector<std::int16_t> samples(1300);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 3);
    const auto path = dir.path() / "purr.wav";
    ASSERT_TRUE(audio::writeWav16(path, samples.data(), samples.size(), 11025, 1).hasValue());
    auto sound = AQPlayerFile::initWithPath(path.string());
    // The factor is a number of bits to shift right, not a divisor: 1 halves each sample, as the
    // expected values below show.
    sound->setDivAmplitudeFactor(1);
    AQPlayer player;
    player.addExtraSource(sound);
    const auto buffers = backend->playAll();
    ASSERT_EQ(buffers.size(), 3u);  // 512 + 512 + 276 file samples
    EXPECT_EQ(buffers[0].size(), 2048u);
    EXPECT_EQ(buffers[2].size(), 276u * 4);
    std::vector<std::int16_t> halved;
    for (auto s : samples) halved.push_back(static_cast<std::int16_t>(s >> 1));
    EXPECT_EQ(backend->played(), repeated(halved, 4));
    EXPECT_TRUE(sound->isDone());
}

// Starting fills buffers 1 to 3, and playing the first fills the fourth, all before the second
// source exists. The mix of 150 is therefore first heard in the fifth buffer, and lasts one buffer
// because the second source holds exactly 2048 samples.
TEST_F(PlayerTest, AnExtraSourceAddedWhileOthersPlayJoinsAtTheNextFilledBuffer) {
    AQPlayer player;
    player.addExtraSource(constantSource(20000, 100));
    for (int i = 0; i < 1; ++i) ASSERT_TRUE(backend->playBuffer());
    player.addExtraSource(constantSource(2048, 50));
    EXPECT_EQ(backend->streamsOpened(), 1u);
    // Three buffers were filled ahead before the second source came.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(*backend->playBuffer(), std::vector<std::int16_t>(2048, 100)) << i;
    EXPECT_EQ(*backend->playBuffer(), std::vector<std::int16_t>(2048, 150));
    EXPECT_EQ(*backend->playBuffer(), std::vector<std::int16_t>(2048, 100));
}

// Sources are cleared out when a whole fill yields no samples, not as each one ends. A caller must
// therefore ask isDone and not take the list count as the number of sounds still playing.
TEST_F(PlayerTest, AFinishedSourceLeavesOnlyWhenNothingAtAllWasProduced) {
    AQPlayer player;
    auto longOne = constantSource(10 * 2048, 2);
    auto shortOne = constantSource(100, 1);
    player.addExtraSource(longOne);
    player.addExtraSource(shortOne);
    // With three buffers primed and three refilled, six of the long source's ten have been
    // produced by now. The short source's 100 samples went into the fourth, so it is done yet
    // still listed.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(backend->playBuffer());
    EXPECT_TRUE(shortOne->isDone());
    EXPECT_EQ(player.extraSourceCount(), 2u);
    backend->playAll();
    EXPECT_EQ(player.extraSourceCount(), 0u);
    EXPECT_FALSE(player.isActive());
}

// Taking out one of two sources leaves the queue running, but taking out the last stops it without
// playing what was buffered ahead.
TEST_F(PlayerTest, RemovingTheLastExtraSourceStopsAtOnce) {
    AQPlayer player;
    auto a = AQPlayerSilenceLoop::create();
    auto b = AQPlayerSilenceLoop::create();
    player.addExtraSource(a);
    player.addExtraSource(b);
    ASSERT_TRUE(backend->playBuffer());
    player.removeExtraSource(a);
    EXPECT_TRUE(backend->playBuffer()) << "one source left: still playing";
    player.removeExtraSource(b);
    EXPECT_FALSE(backend->playBuffer());
    EXPECT_FALSE(player.isActive());
    EXPECT_EQ(seen().back(), "playbackQueueStopped");
}

// Closing the sources lets anyone waiting on isDone go on, even for a sound cut off with nearly
// all of its 100000 samples unplayed. Buffers filled ahead are discarded as well.
TEST_F(PlayerTest, StopQueueClosesEveryExtraSource) {
    AQPlayer player;
    auto a = constantSource(100000, 3);
    auto b = AQPlayerSilenceLoop::create();
    player.addExtraSource(a);
    player.addExtraSource(b);
    ASSERT_TRUE(backend->playBuffer());
    EXPECT_EQ(player.stopQueue(), kNoErr);
    EXPECT_TRUE(a->isDone());
    EXPECT_TRUE(b->isDone());
    EXPECT_FALSE(player.hasExtraSources());
    EXPECT_FALSE(backend->playBuffer());
}

// The first 2048 samples fill one buffer, the next fill yields nothing and the queue stops. The
// source is not done, so it stays listed, and the restart posted to the main loop picks up the
// 1000 samples that came in between.
TEST_F(PlayerTest, ASourceThatWasWaitingWhenTheQueueStoppedIsPlayedByTheDeferredRestart) {
    AQPlayer player;
    auto source = std::make_shared<ScriptedSource>();
    source->available = 2048;
    player.addExtraSource(source);
    auto first = backend->playAll();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FALSE(player.isActive());
    EXPECT_EQ(player.extraSourceCount(), 1u) << "not done: it stays";

    source->available = 1000;
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(player.isActive());
    auto second = backend->playAll();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0], std::vector<std::int16_t>(1000, 77));
    // The restart reuses the existing queue and does not open another stream.
    EXPECT_EQ(backend->streamsOpened(), 1u);
}

// The restart is still pending on the main loop when the player is destroyed, so it must not touch
// the player when it runs.
TEST_F(PlayerTest, ADeferredRestartForAPlayerThatIsGoneDoesNothing) {
    {
        AQPlayer player;
        auto source = std::make_shared<ScriptedSource>();
        source->available = 100;
        player.addExtraSource(source);
        backend->playAll();
        // Gives a restart something to play, so that the check below would notice one that went
        // ahead.
        source->available = 100;
    }
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(backend->openStreams(), 0u);
}

// Recorded audio is already at the output rate, so upsampling must not apply to it. The 44100
// samples take 21 full buffers and one of 1092, which makes 22.
TEST_F(PlayerTest, ReplayingARecordingPlaysItsSamplesUnrepeated) {
    auto rec = AnimRecording::sharedRecording();
    rec->startRecording();
    std::vector<std::int16_t> sound(5000);
    for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<std::int16_t>(i);
    rec->addAudio(sound.data(), 5000);
    foundation::Clock::setNow(kT0 + 0.2);
    rec->stopRecording();  // 1 s of audio

    AQPlayer player;
    ASSERT_TRUE(player.setupWithReplaySource(rec).hasValue());
    ASSERT_EQ(player.startQueue(false), kNoErr);
    const auto buffers = backend->playAll();
    EXPECT_EQ(buffers.size(), 22u);
    // The 5000 recorded samples are followed by silence up to the full length of the recording.
    std::vector<std::int16_t> expected(44100, 0);
    std::copy(sound.begin(), sound.end(), expected.begin());
    EXPECT_EQ(backend->played(), expected);
    EXPECT_EQ(rec->currentAudioFrame(), 44100) << "the replayed recording is not appended to";
}

// The recording runs ahead of what is heard, because samples are appended when a buffer is filled.
// After the cut, 8192 samples are recorded but only 5512 had time to sound, so the other 2680 must
// go before the second answer is appended.
TEST_F(PlayerTest, AfterASoundIsCutShortTheRecordingDropsWhatWasBufferedAhead) {
    auto rec = AnimRecording::sharedRecording();
    rec->startRecording();
    auto first = makeAnswer(8000);
    auto second = makeAnswer(3000);
    AQPlayer player;
    ASSERT_TRUE(player.setupWithSoundProcessing(first.get()).hasValue());
    player.startQueue(false);
    EXPECT_EQ(rec->currentAudioFrame(), 3 * 2048) << "three buffers filled ahead";
    ASSERT_TRUE(backend->playBuffer());
    EXPECT_EQ(rec->currentAudioFrame(), 4 * 2048);

    foundation::Clock::setNow(kT0 + 0.125);  // the sound is cut 5512 samples in
    player.stopQueue();
    ASSERT_TRUE(player.setupWithSoundProcessing(second.get()).hasValue());
    player.startQueue(false);
    backend->playAll();
    foundation::Clock::setNow(kT0 + 1.0);
    rec->markRecordingStop();
    rec->stopRecording();

    // The finished recording is 88200 samples long: 5512 of the first answer, all 12000 of the
    // second, and silence for the remaining 70688.
    std::vector<std::int16_t> audio(static_cast<std::size_t>(rec->currentAudioFrame()));
    rec->readAudioFromBuffer(audio.data(), 0, static_cast<int>(audio.size()));
    const auto a = repeated(answerOf(*first), 4);
    const auto b = repeated(answerOf(*second), 4);
    ASSERT_EQ(audio.size(), 20u * 4410);
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 5512, audio.begin()));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), audio.begin() + 5512));
    EXPECT_TRUE(std::all_of(audio.begin() + 5512 + static_cast<std::ptrdiff_t>(b.size()), audio.end(),
                            [](std::int16_t s) { return s == 0; }));
}

// While the player runs, the linked recorder is suspended and its processor is due for a reset.
// Once playing ends, the recorder is told to ignore its next five buffers, a count that stays 0
// until then.
TEST_F(PlayerTest, TheLinkedRecorderIsSuspendedWhilePlaying) {
    AQRecorder recorder;
    AQPlayer player;
    player.setRecorder(&recorder);
    auto processor = makeAnswer(1000);
    ASSERT_TRUE(player.setupWithSoundProcessing(processor.get()).hasValue());
    player.startQueue(false);
    EXPECT_TRUE(recorder.state().suspended);
    EXPECT_TRUE(recorder.processor().resetPending());
    EXPECT_EQ(recorder.buffersToIgnore(), 0);
    backend->playAll();
    EXPECT_EQ(recorder.buffersToIgnore(), 5);

    AQRecorder listening;
    AQPlayer second;
    second.setRecorder(&listening);
    // With this set, the player leaves its recorder listening through the whole playback.
    second.listenWhilePlaying = true;
    ASSERT_TRUE(second.setupWithSoundProcessing(processor.get()).hasValue());
    second.startQueue(false);
    EXPECT_FALSE(listening.state().suspended);
}

// setupWithSoundProcessing and addExtraSource catch the failure and print it, and the former also
// returns it as an error, while setupQueue lets the exception through. Each failNextOpen or
// failNextStart is armed just before the call meant to fail.
TEST_F(PlayerTest, QueueSetUpFailuresArePrintedAndAnsweredNotThrown) {
    AQPlayer player;
    auto processor = makeAnswer(1000);

    backend->failNextOpen(audio::kErrNoDevice);
    testing::internal::CaptureStderr();
    const auto set = player.setupWithSoundProcessing(processor.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: AudioQueueNew failed ('nodv')\n");
    ASSERT_TRUE(set.isError());
    EXPECT_EQ(set.error().domain, kAQPlayerErrorDomain);
    EXPECT_EQ(set.error().code, audio::kErrNoDevice);
    EXPECT_EQ(set.error().message, "AudioQueueNew failed ('nodv')");
    EXPECT_FALSE(player.ready());
    // A failed set-up leaves no usable queue, so starting must answer with an error status and not
    // crash.
    EXPECT_NE(player.startQueue(false), kNoErr);
    EXPECT_FALSE(player.isActive());

    backend->failNextOpen(audio::kErrNoDevice);
    try {
        player.setupQueue();
        ADD_FAILURE() << "setupQueue throws";
    } catch (const CAXException& e) {
        EXPECT_STREQ(e.operation(), "AudioQueueNew failed");
        EXPECT_EQ(e.status(), audio::kErrNoDevice);
    }

    backend->failNextOpen(audio::kErrNoDevice);
    auto sound = constantSource(100, 1);
    // Captured and dropped so that the expected error line does not clutter the test output.
    testing::internal::CaptureStderr();
    player.addExtraSource(sound);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(sound->isDone()) << "whoever waits for it is not left waiting";
    EXPECT_FALSE(player.hasExtraSources());

    backend->failNextStart(audio::kErrCannotStart);
    // This set-up succeeds, so the failure comes from the start alone and its status is returned
    // unchanged.
    ASSERT_TRUE(player.setupWithSoundProcessing(processor.get()).hasValue());
    EXPECT_EQ(player.startQueue(false), audio::kErrCannotStart);
    EXPECT_FALSE(player.isActive()) << "a failed start leaves nothing starting";
}

// The output thread never waits for a lock the main thread holds: the buffer
// it should fill meanwhile plays silent (and is recorded so), the play
// position stays, and the answer goes on with the next buffer.
TEST_F(PlayerTest, ALockHeldByTheMainThreadCostsOneSilentBufferNotAStall) {
    // Each case takes one of the two locks the callback needs. The mutexes are recursive, so
    // holding one here blocks the callback only because that runs on another thread.
    struct Case {
        const char* holder;
        std::function<std::unique_lock<std::recursive_mutex>(AQPlayer&, SoundProcessing&)> hold;
    };
    const Case cases[] = {
        {"the extra-source list", [](AQPlayer& p, SoundProcessing&) { return p.lockExtraSources(); }},
        {"the voice processor", [](AQPlayer&, SoundProcessing& s) { return s.tryLock(); }},
    };
    auto processor = makeAnswer(5000);
    const auto answer = repeated(answerOf(*processor), 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holder);
        // Starts each case with an empty recording, since the recorded samples are compared from
        // position 0.
        AnimRecording::releaseSharedRecording();
        backend->clearPlayed();
        AQPlayer player;
        ASSERT_TRUE(player.setupWithSoundProcessing(processor.get()).hasValue());
        ASSERT_EQ(player.startQueue(false), kNoErr);  // three buffers primed
        {
            auto held = c.hold(player, *processor);
            ASSERT_TRUE(held.owns_lock());
            // Waits for the played buffer's callback on the output thread.
            ASSERT_TRUE(backend->playBuffer());
            EXPECT_EQ(player.currentPacket(), 3 * 2048);
        }
        backend->playAll();
        // The silent buffer is the refill for the first one played, so it queues behind the two
        // other primed buffers and is heard fourth. The answer then goes on from sample 6144 with
        // nothing lost, making 22048 samples played for a position of 20000.
        std::vector<std::int16_t> expected(answer.begin(), answer.begin() + 3 * 2048);
        expected.insert(expected.end(), 2048, 0);
        expected.insert(expected.end(), answer.begin() + 3 * 2048, answer.end());
        EXPECT_EQ(backend->played(), expected);
        EXPECT_EQ(player.currentPacket(), 20000);
        EXPECT_FALSE(player.isActive());
        auto rec = AnimRecording::sharedRecording();
        std::vector<std::int16_t> recorded(static_cast<std::size_t>(rec->currentAudioFrame()));
        rec->readAudioFromBuffer(recorded.data(), 0, static_cast<int>(recorded.size()));
        EXPECT_EQ(recorded, expected);
    }
}

// Disposing under the list lock while the output thread wants the same lock
// must not hang: the callback does not wait for it.
TEST_F(PlayerTest, DisposingWhileTheOutputThreadWantsTheListLockDoesNotHang) {
    AQPlayer player;
    auto processor = makeAnswer(1000);
    std::vector<std::uint8_t> scratch(4096);
    // The hang would depend on timing, so the race is run many times. The set-up empties the list
    // each round, so the first source added always starts a queue again.
    for (int round = 0; round < 100; ++round) {
        player.addExtraSource(AQPlayerSilenceLoop::create());
        player.addExtraSource(AQPlayerSilenceLoop::create());
        // A buffer played: its callback races the set-up below for the lock.
        backend->currentQueue()->render(scratch.data(), scratch.size());
        ASSERT_TRUE(player.setupWithSoundProcessing(processor.get()).hasValue());
        EXPECT_FALSE(player.hasExtraSources());
    }
}

}  // namespace

namespace {

TEST_F(PlayerTest, ThePlayerNeverCreatesTheSessionRecorderFromItsOutputThread) {
    // A screen rebuilt after the shared recorder was released: the player
    // plays on, and the recorder (megabytes and a folder) is not made for it.
    auto processor = makeAnswer(3000);
    AQPlayer player;
    ASSERT_TRUE(player.setupWithSoundProcessing(processor.get()).hasValue());
    ASSERT_EQ(player.startQueue(false), kNoErr);
    // Released after the start, when 6144 of the 12000 samples are already filled. The other 5856
    // are filled on the output thread with no recorder present, which is the situation being
    // tested.
    AnimRecording::releaseSharedRecording();
    EXPECT_EQ(concat(backend->playAll()).size(), 12000u);
    EXPECT_FALSE(AnimRecording::sharedRecordingSlot()->existing());
}

}  // namespace

namespace {

// Covers a queue disposed between asking for the start and the report that it runs. The recorder
// was suspended at the start, so disposing has to resume it even though the queue never counted as
// running.
TEST_F(PlayerTest, AQueueDisposedWhileStartingLeavesTheMicrophoneListening) {
    audio::InputConfig config;
    config.source = audio::InputSource::Test;
    // Chosen before the recorder is made, so that it works with the test input and not a real
    // microphone.
    audio::setInputConfig(config);
    AQRecorder recorder;
    auto processor = makeAnswer(3000);
    AQPlayer player;
    player.setRecorder(&recorder);
    ASSERT_TRUE(player.setupWithSoundProcessing(processor.get()).hasValue());
    ASSERT_EQ(player.startQueue(false), kNoErr);
    EXPECT_TRUE(recorder.state().suspended) << "the player suspends the microphone while it plays";
    // The running report comes from the queue's own thread: let it arrive,
    // then put the player back to "start asked, not yet reported running".
    backend->waitForCallbacks();
    player.isRunning = 0;
    player.starting = true;
    player.disposeQueue(true);
    EXPECT_EQ(recorder.buffersToIgnore(), 5) << "listening resumes with the fifth buffer from now";
}

}  // namespace
