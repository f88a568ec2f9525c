#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Classes/voice/AQRecorder.h"
#include "platform/audio/WavFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "support/TestSupport.h"
#include "support/VoiceSignals.h"

namespace {

using namespace voicetest;
using audio::TestInput;

audio::InputConfig sourceConfig(audio::InputSource source) {
    audio::InputConfig c;
    c.source = source;
    return c;
}

class RecorderTest : public testing::Test {
protected:
    void SetUp() override {
        audio::rewindInputFile();
        audio::setInputConfig(sourceConfig(audio::InputSource::Test));
        recorder_ = std::make_unique<AQRecorder>();
        recorder_->processor().setTalkAnimation(receiver_);
    }
    void TearDown() override {
        recorder_.reset();
        audio::rewindInputFile();
    }
    // One buffer through the input callback, then the main loop's turn,
    // which works it off.
    static long pump(const std::int16_t* samples, std::uint32_t frames) {
        const long delivered = TestInput::pump(samples, frames);
        foundation::RunLoop::main().runUntilIdle();
        return delivered;
    }
    static long pump(const std::vector<std::int16_t>& samples) {
        return pump(samples.data(), static_cast<std::uint32_t>(samples.size()));
    }
    long pumpQuiet(int n = 1) {
        long last = 0;
        for (int i = 0; i < n; ++i, offset_ += kBuffer)
            last = pump(noise(kBuffer, 60, static_cast<std::uint32_t>(offset_)));
        return last;
    }
    void pumpLoud(int n = 1) {
        for (int i = 0; i < n; ++i, offset_ += kBuffer)
            pump(voice(kBuffer, 300.0, 12000, offset_));
    }
    SoundProcessing& processor() { return recorder_->processor(); }
    // The microphone plays `samples` in from a WAV file, as fast as the
    // queue has buffers.
    void playInFromFile(const std::vector<std::int16_t>& samples) {
        const auto path = micDir_.path() / "phrase.wav";
        ASSERT_TRUE(audio::writeWav16(path, samples.data(), samples.size(), 11025, 1).hasValue());
        audio::InputConfig config;
        config.source = audio::InputSource::WavFile;
        config.wavPath = path;
        config.paced = false;
        audio::setInputConfig(config);
    }

    std::shared_ptr<RecordingReceiver> receiver_ = std::make_shared<RecordingReceiver>();
    std::unique_ptr<AQRecorder> recorder_;
    long offset_ = 0;
    zbtest::TempDir micDir_;
};

TEST_F(RecorderTest, RecordFormatAndBufferSize) {
    const CAStreamBasicDescription f = makeRecordFormat();
    EXPECT_EQ(f, audio::linearPCM(11025, 1));
    EXPECT_EQ(recorder_->recordFormat(), f);
    EXPECT_EQ(recorder_->computeBufferSize(f, 0.1f), 2206);
    EXPECT_EQ(processor().capacity(), 165375);
    EXPECT_EQ(processor().receiveChunk(), 2048);

    // Without a fixed frame size: packets of the format's packet size.
    CAStreamBasicDescription packets = f;
    packets.bytesPerFrame = 0;
    packets.bytesPerPacket = 8;
    packets.framesPerPacket = 4;
    EXPECT_EQ(recorder_->computeBufferSize(packets, 0.1f), 1103 / 4 * 8);
}

TEST_F(RecorderTest, StartFeedsBuffersAndEmptyOnesAreOnlyReenqueued) {
    EXPECT_FALSE(recorder_->state().running);
    ASSERT_EQ(recorder_->startRecord("/tmp/recordedFile.caf"), audio::kNoErr);
    EXPECT_TRUE(recorder_->state().running);
    EXPECT_FALSE(recorder_->state().finished);
    EXPECT_EQ(recorder_->filePath(), "/tmp/recordedFile.caf");
    EXPECT_EQ(TestInput::enqueuedBuffers(), 3u);

    EXPECT_EQ(pump(nullptr, 0), 0);
    EXPECT_EQ(processor().bufferCount(), 0);
    EXPECT_EQ(TestInput::enqueuedBuffers(), 3u);

    EXPECT_EQ(pumpQuiet(), kBuffer);
    EXPECT_EQ(processor().bufferCount(), 1);
    EXPECT_EQ(TestInput::enqueuedBuffers(), 3u);
}

TEST_F(RecorderTest, SuspendDropsBuffersUntilResumedAndCountedDown) {
    struct Case {
        const char* name;
        bool suspend;
        bool resume;
        std::vector<bool> fed;  // whether each buffer reached the processor
    };
    const Case cases[] = {
        {"suspended without resume", true, false, {false, false, false, false, false, false, false, false}},
        // Four dropped, the fifth is fed (and the processor resets on it).
        {"suspended then resumed", true, true, {false, false, false, false, true, true, true}},
        {"resumed while not suspended", false, true, {true, true, true, true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(recorder_->startRecord("x"), audio::kNoErr);
        pumpQuiet();
        if (c.suspend)
            recorder_->suspendListening();
        if (c.resume)
            recorder_->resumeListening();
        std::vector<bool> fed;
        for (std::size_t i = 0; i < c.fed.size(); ++i) {
            const int count = processor().bufferCount();
            const bool pending = processor().resetPending();
            pumpQuiet();
            fed.push_back(processor().bufferCount() != count || (pending && !processor().resetPending()));
        }
        EXPECT_EQ(fed, c.fed);
        EXPECT_EQ(recorder_->state().suspended, c.suspend && !c.resume);
        if (c.suspend && c.resume) {
            EXPECT_EQ(processor().bufferCount(), 3);  // reset on the first buffer fed
        }
        recorder_->stopRecord();
        recorder_->setSuspended(false);
    }
}

TEST_F(RecorderTest, EndedUtteranceIsFlushedOnceAndLaterBuffersDropped) {
    ASSERT_EQ(recorder_->startRecord("x"), audio::kNoErr);
    pumpQuiet(3);
    pumpLoud(6);
    int silent = 0;
    while (!processor().ended() && silent < 10) {
        pumpQuiet();
        ++silent;
    }
    ASSERT_EQ(silent, 5);
    EXPECT_FALSE(recorder_->state().finished);
    EXPECT_EQ(receiver_->deliveryCount(), 1u);
    const int count = processor().bufferCount();
    const int before = processor().outputLength();

    pumpQuiet();  // the flush
    EXPECT_TRUE(recorder_->state().finished);
    EXPECT_GT(processor().outputLength(), before);
    EXPECT_EQ(receiver_->deliveryCount(), 2u);
    const int flushed = processor().outputLength();

    pumpLoud(3);  // dropped
    EXPECT_EQ(processor().outputLength(), flushed);
    EXPECT_EQ(processor().bufferCount(), count + 1);  // the flush's own empty pass
    EXPECT_EQ(receiver_->deliveryCount(), 2u);
    EXPECT_EQ(TestInput::enqueuedBuffers(), 3u);
}

TEST_F(RecorderTest, StopSetsFinishedEvenWithoutAnUtterance) {
    ASSERT_EQ(recorder_->startRecord("x"), audio::kNoErr);
    pumpQuiet(2);
    recorder_->stopRecord();
    EXPECT_TRUE(recorder_->state().finished);
    EXPECT_FALSE(recorder_->state().running);
    EXPECT_EQ(TestInput::current(), nullptr);
    EXPECT_EQ(pumpQuiet(), -1);
    EXPECT_TRUE(recorder_->filePath().empty());

    // Stopping a recorder that never started is harmless too.
    AQRecorder idle;
    idle.stopRecord();
    EXPECT_TRUE(idle.state().finished);

    // Starting again begins with a reset processor.
    ASSERT_EQ(recorder_->startRecord("x"), audio::kNoErr);
    EXPECT_FALSE(recorder_->state().finished);
    EXPECT_EQ(processor().bufferCount(), 0);
    pumpQuiet();
    EXPECT_EQ(processor().bufferCount(), 1);
}

TEST_F(RecorderTest, ARecordFileHoldsEverythingCapturedAndAppearsOnlyWhenComplete) {
    zbtest::TempDir dir;
    const auto path = dir.path() / "recordedFile.wav";
    zbtest::writeFile(path, "an older recording");
    recorder_->setWritesRecordFile(true);
    ASSERT_EQ(recorder_->startRecord(path.string()), audio::kNoErr);
    std::vector<std::int16_t> captured;
    for (int i = 0; i < 6; ++i, offset_ += kBuffer) {
        auto samples = i < 3 ? noise(kBuffer, 60, static_cast<std::uint32_t>(offset_)) : voice(kBuffer, 300.0, 12000, offset_);
        captured.insert(captured.end(), samples.begin(), samples.end());
        ASSERT_EQ(pump(samples), long(kBuffer));
        if (i == 1) recorder_->suspendListening();  // dropped by the processor, kept in the file
    }
    EXPECT_EQ(zbtest::readFile(path), "an older recording") << "the target changes only once complete";
    recorder_->stopRecord();

    auto read = audio::readWav(path);
    ASSERT_TRUE(read.hasValue()) << read.error().message;
    const audio::WavData& wav = *read;
    EXPECT_EQ(wav.format.sampleRate, 11025u);
    ASSERT_EQ(wav.frames(), captured.size());
    for (std::size_t i = 0; i < captured.size(); ++i)
        ASSERT_EQ(audio::floatToInt16(wav.samples[i]), captured[i]) << i;
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));

    // Without the switch nothing is written.
    AQRecorder quiet;
    ASSERT_EQ(quiet.startRecord((dir.path() / "none.wav").string()), audio::kNoErr);
    TestInput::pump(noise(kBuffer, 60, 0));
    quiet.stopRecord();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "none.wav"));
}

TEST_F(RecorderTest, FailedStartIsReportedAndLeavesTheRecorderStopped) {
    zbtest::TempDir dir;
    audio::InputConfig c;
    c.source = audio::InputSource::WavFile;
    c.wavPath = dir.path() / "missing.wav";
    audio::setInputConfig(c);

    testing::internal::CaptureStderr();
    const audio::Status status = recorder_->startRecord("x");
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, audio::kErrFile);
    EXPECT_EQ(printed, "Error: AudioQueueStart failed ('file')\n");
    EXPECT_FALSE(recorder_->state().running);
    recorder_->stopRecord();
    EXPECT_TRUE(recorder_->state().finished);
}

// The phrase: faint noise, three voiced syllables with short gaps, and a long
// quiet tail, at 11025 Hz. The voice starts exactly at buffer `kLead`.
constexpr int kLead = 8;
constexpr int kSyllable = 4 * kBuffer;
constexpr int kGap = kBuffer;
constexpr int kPhrase = 3 * kSyllable + 2 * kGap;  // 14 buffers
constexpr double kPitch = 220.0;

std::vector<std::int16_t> phrase() {
    std::vector<std::int16_t> s;
    auto append = [&](const std::vector<std::int16_t>& v) { s.insert(s.end(), v.begin(), v.end()); };
    append(noise(kLead * kBuffer, 60, 7));
    for (int k = 0; k < 3; ++k) {
        append(voice(kSyllable, kPitch, 14000, static_cast<long>(s.size())));
        if (k < 2)
            append(noise(kGap, 60, 8 + k));
    }
    append(noise(40 * kBuffer, 60, 11));
    return s;
}

TEST_F(RecorderTest, UtteranceStartsOnTheFirstLoudBuffer) {
    const auto s = phrase();
    ASSERT_EQ(recorder_->startRecord("x"), audio::kNoErr);
    int startedAt = -1;
    for (int i = 0; i * kBuffer < static_cast<int>(s.size()) && startedAt < 0; ++i) {
        pump(s.data() + i * kBuffer, kBuffer);
        if (processor().voiceStarted())
            startedAt = i;
    }
    EXPECT_EQ(startedAt, kLead);
    EXPECT_EQ(processor().preRollLength(), kBuffer);
}

// Holds a lock on a thread of its own, as the main thread would, until it
// goes out of scope.
class LockHolder {
public:
    explicit LockHolder(std::function<std::unique_lock<std::recursive_mutex>()> take)
        : thread_([this, take] {
              auto lock = take();
              owned_ = lock.owns_lock();
              held_.count_down();
              release_.wait();
          }) {
        held_.wait();
    }
    ~LockHolder() {
        release_.count_down();
        thread_.join();
    }
    bool owned() const { return owned_; }

private:
    std::latch held_{1};
    std::latch release_{1};
    std::atomic<bool> owned_{false};
    std::thread thread_;
};

// The input callback never takes the talk animation's monitor or the
// processor's lock: buffers that come while another thread holds one wait in
// the FIFO and are worked off in order by the main run loop, so the answer is
// the same as if nothing had been held.
TEST_F(RecorderTest, BuffersComingWhileALockIsHeldWaitAndAreWorkedOffInOrder) {
    const auto s = phrase();
    const int buffers = static_cast<int>(s.size()) / kBuffer;
    std::vector<std::int16_t> reference;
    {
        AQRecorder r;
        r.processor().setTalkAnimation(receiver_);
        ASSERT_EQ(r.startRecord("x"), audio::kNoErr);
        for (int i = 0; i < buffers && !r.state().finished; ++i)
            pump(s.data() + i * kBuffer, kBuffer);
        ASSERT_TRUE(r.state().finished);
        r.stopRecord();
        reference = answerOf(r.processor());
        ASSERT_FALSE(reference.empty());
    }

    struct Case {
        const char* holder;
        std::function<std::unique_lock<std::recursive_mutex>(AQRecorder&)> take;
    };
    const Case cases[] = {
        {"the talk animation's monitor", [&](AQRecorder&) { return std::unique_lock(receiver_->monitor()); }},
        {"the processor's lock", [](AQRecorder& r) { return r.processor().tryLock(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holder);
        AQRecorder r;
        r.processor().setTalkAnimation(receiver_);
        ASSERT_EQ(r.startRecord("x"), audio::kNoErr);
        int i = 0;
        while (i < kLead + 2)
            pump(s.data() + i++ * kBuffer, kBuffer);
        {
            LockHolder holder([&] { return c.take(r); });
            ASSERT_TRUE(holder.owned());
            for (int k = 0; k < 2; ++k)
                ASSERT_EQ(TestInput::pump(s.data() + i++ * kBuffer, kBuffer), long(kBuffer));
        }
        EXPECT_EQ(r.processor().bufferCount(), kLead + 2) << "two buffers wait";
        foundation::RunLoop::main().runUntilIdle();
        EXPECT_EQ(r.processor().bufferCount(), kLead + 4) << "worked off by the main run loop";
        while (i < buffers && !r.state().finished)
            pump(s.data() + i++ * kBuffer, kBuffer);
        ASSERT_TRUE(r.state().finished);
        r.stopRecord();
        EXPECT_EQ(answerOf(r.processor()), reference);
        EXPECT_EQ(r.droppedBuffers(), 0u);
    }
}

// A buffer the queue refuses to take back on the input thread is logged by
// the main thread, when it next takes its turn: the input thread builds no
// text and writes no line.
TEST_F(RecorderTest, AQueueRefusalOnTheInputThreadIsLoggedByTheMainThread) {
    struct Line {
        std::string text;
        bool onMain;
    };
    std::mutex mutex;
    std::vector<Line> logged;
    foundation::Log::setSink([&](const std::string& line) {
        std::lock_guard lock(mutex);
        logged.push_back({line, foundation::isMainThread()});
    });
    ASSERT_EQ(recorder_->startRecord("x"), audio::kNoErr);
    const auto quiet = noise(kBuffer, 60, 5);
    auto input = std::async(std::launch::async, [&] {
        TestInput::failNextEnqueue(audio::kErrDisposed);
        return TestInput::pump(quiet);
    });
    ASSERT_EQ(input.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the input thread waited";
    EXPECT_EQ(input.get(), long(kBuffer));
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(logged.empty()) << "nothing logged before the main thread's turn";
    }
    foundation::RunLoop::main().runUntilIdle();
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].text, "Error: AudioQueueEnqueueBuffer failed ('dspd')");
        EXPECT_TRUE(logged[0].onMain);
    }
    EXPECT_EQ(processor().bufferCount(), 1) << "the buffer itself was taken in";
    recorder_->stopRecord();
}

// A device's input thread that finds the FIFO full (the main thread has not
// taken its turn for 0.8 s) drops the buffer and counts it instead of
// waiting; the stop reports the loss in the log. What waited is worked off.
TEST_F(RecorderTest, ADeviceBufferThatFindsTheFifoFullIsDroppedAndCounted) {
    std::vector<std::string> logged;
    foundation::Log::setSink([&](const std::string& line) { logged.push_back(line); });
    ASSERT_EQ(recorder_->startRecord("x"), audio::kNoErr);
    constexpr int kOver = 3;
    const auto quiet = noise(kBuffer, 60, 5);
    // The input thread of its own, as a device's; the main loop is not served
    // meanwhile. A callback that waited would never let it end.
    auto input = std::async(std::launch::async, [&] {
        for (std::size_t i = 0; i < AQRecorder::kBacklogBuffers + kOver; ++i)
            if (TestInput::pump(quiet) != long(kBuffer))
                return false;
        return true;
    });
    ASSERT_EQ(input.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the input thread waited";
    EXPECT_TRUE(input.get());
    EXPECT_EQ(recorder_->droppedBuffers(), std::uint64_t(kOver));
    EXPECT_EQ(processor().bufferCount(), 0);
    foundation::RunLoop::main().runUntilIdle();
    EXPECT_EQ(processor().bufferCount(), int(AQRecorder::kBacklogBuffers)) << "what waited is worked off";
    recorder_->stopRecord();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("lost 3 input buffers"), std::string::npos) << logged[0];

    ASSERT_EQ(recorder_->startRecord("x"), audio::kNoErr);
    EXPECT_EQ(recorder_->droppedBuffers(), 0u) << "counted per start";
    EXPECT_EQ(recorder_->inputFramesLost(), std::uint64_t(kOver) * kBuffer) << "the loss stays counted for the run";
    recorder_->stopRecord();
    EXPECT_EQ(recorder_->inputFramesLost(), std::uint64_t(kOver) * kBuffer);
}

// The read end of a pipe put where the record file's writer writes, read by
// nobody until the recorder stops (also when a test ends early): then it is
// read to its end while the writer finishes.
class StalledRecordFile {
public:
    StalledRecordFile(AQRecorder& recorder, const std::filesystem::path& part) : recorder_(recorder) {
        if (::mkfifo(part.c_str(), 0600) == 0)
            reader_ = ::open(part.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader_ >= 0)
            ::fcntl(reader_, F_SETPIPE_SZ, 4096);  // the smallest pipe: the writer stalls soon
    }
    ~StalledRecordFile() { stop(); }
    bool ready() const { return reader_ >= 0; }
    void stop() {
        if (reader_ < 0)
            return;
        ::fcntl(reader_, F_SETFL, ::fcntl(reader_, F_GETFL) & ~O_NONBLOCK);
        std::thread drain([fd = reader_] {
            char bytes[4096];
            while (::read(fd, bytes, sizeof bytes) > 0) {
            }
        });
        recorder_.stopRecord();
        drain.join();
        ::close(reader_);
        reader_ = -1;
    }

private:
    AQRecorder& recorder_;
    int reader_ = -1;
};

// A buffer that both the record file and the feed drop is one loss: the
// record file's writer stalls until its ring is full, then the main thread
// leaves its turn while the device goes on delivering.
TEST_F(RecorderTest, ABufferLostToTheRecordFileAndTheFeedIsCountedOnce) {
    zbtest::TempDir dir;
    const auto path = dir.path() / "recordedFile.wav";
    StalledRecordFile stalled(*recorder_, path.string() + ".part");
    ASSERT_TRUE(stalled.ready());
    recorder_->setWritesRecordFile(true);
    ASSERT_EQ(recorder_->startRecord(path.string()), audio::kNoErr);
    const auto quiet = noise(kBuffer, 60, 5);
    // The main thread takes every buffer until the record file's ring is full.
    for (int i = 0; i < 1000 && recorder_->inputFramesLost() == 0; ++i)
        ASSERT_EQ(pump(quiet), long(kBuffer));
    ASSERT_GT(recorder_->inputFramesLost(), 0u) << "the record file never lost a sample";
    ASSERT_EQ(recorder_->droppedBuffers(), 0u);

    // Whatever the stalled writer still takes in, the feed drops the last
    // kOver buffers whole and the record file most of them too.
    const std::uint64_t before = recorder_->inputFramesLost();
    constexpr int kOver = 40;
    constexpr int kDelivered = int(AQRecorder::kBacklogBuffers) + kOver;
    for (int i = 0; i < kDelivered; ++i)
        ASSERT_EQ(TestInput::pump(quiet), long(kBuffer));
    EXPECT_EQ(recorder_->droppedBuffers(), std::uint64_t(kOver));
    const std::uint64_t lost = recorder_->inputFramesLost() - before;
    EXPECT_LE(lost, std::uint64_t(kDelivered) * kBuffer) << "no more lost than delivered";
    EXPECT_GE(lost, std::uint64_t(kOver) * kBuffer) << "the buffers the feed dropped";

    stalled.stop();
    EXPECT_EQ(recorder_->inputFramesLost() - before, lost) << "the same once the run is over";
}

// A file played in as the microphone loses nothing: its queue gets a buffer
// back only while the FIFO has room for every buffer the queue may fill, so
// a main thread that does not take its turn holds the file back.
TEST_F(RecorderTest, AFileIsHeldBackWhileTheFifoIsFullAndLosesNothing) {
    const auto s = phrase();
    ASSERT_NO_FATAL_FAILURE(playInFromFile(s));

    ASSERT_EQ(recorder_->startRecord("x"), audio::kNoErr);
    ASSERT_TRUE(zbtest::waitUntil([&] { return recorder_->buffersWaiting() >= AQRecorder::kBacklogBuffers; }));
    ASSERT_EQ(recorder_->buffersWaiting(), AQRecorder::kBacklogBuffers);
    EXPECT_EQ(processor().bufferCount(), 0);
    // The main thread takes its turns again, woken by the feed's doorbell.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return recorder_->state().finished; }, 120));
    recorder_->stopRecord();
    EXPECT_EQ(recorder_->droppedBuffers(), 0u);
    // Every buffer from the start of the file to the end of the utterance,
    // then the flush's empty pass.
    EXPECT_EQ(processor().bufferCount(), kLead + kPhrase / kBuffer + processor().silenceLimit() + 1);
}

struct EndToEnd {
    bool longer;
    int limit;
    int trailing;
};

class RecorderFromWav : public RecorderTest, public testing::WithParamInterface<EndToEnd> {};

TEST_P(RecorderFromWav, PhraseComesBackHigherFasterAndNormalised) {
    const auto& c = GetParam();
    const auto s = phrase();
    ASSERT_NO_FATAL_FAILURE(playInFromFile(s));
    processor().setLongerSilence(c.longer);

    ASSERT_EQ(recorder_->startRecord("x"), audio::kNoErr);
    // The input thread runs through the file; meanwhile the main thread takes
    // the talk monitor and reads the flags as the character screen does, and
    // serves its run loop, where buffers that met a held lock are worked off.
    ASSERT_TRUE(foundation::RunLoop::main().runUntil(
        [&] {
            processor().deliverTalkBins();
            return recorder_->state().finished;
        },
        120));
    recorder_->stopRecord();
    EXPECT_EQ(recorder_->droppedBuffers(), 0u);

    SoundProcessing& p = processor();
    EXPECT_EQ(p.trailingSamples(), c.trailing);
    // Every buffer from the start of the file to the end of the utterance,
    // then the flush's empty pass.
    EXPECT_EQ(p.bufferCount(), kLead + kPhrase / kBuffer + c.limit + 1);

    const int answer = p.outputLength() - p.trailingSamples();
    std::vector<std::int16_t> out(static_cast<std::size_t>(answer));
    ASSERT_EQ(p.readOutput(out.data(), answer), answer);
    int peak = 0;
    for (auto v : out)
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GE(peak, 24999);
    EXPECT_LE(peak, 25000);

    // Lead-in, phrase and silent buffers went in; the answer is about 1/1.15
    // of that, less the trailing cut.
    const double in = static_cast<double>((1 + kPhrase / kBuffer + c.limit) * kBuffer);
    EXPECT_NEAR(answer, in / 1.15 - c.trailing, in * 0.03);

    // Pitch of the first syllable: up six semitones and 15 %.
    const double inPitch = zeroCrossingFrequency(s.data(), kLead * kBuffer + 500, kLead * kBuffer + 4000, kRate);
    const double outPitch = zeroCrossingFrequency(out.data(), 2000, 4200, kRate);
    EXPECT_NEAR(inPitch, kPitch, 1.0);
    EXPECT_NEAR(outPitch / inPitch, 1.63, 0.04);
}

INSTANTIATE_TEST_SUITE_P(Limits, RecorderFromWav,
                         testing::Values(EndToEnd{false, 5, 2397}, EndToEnd{true, 30, 25896}),
                         [](const auto& info) { return info.param.longer ? "Longer" : "Default"; });

}  // namespace
