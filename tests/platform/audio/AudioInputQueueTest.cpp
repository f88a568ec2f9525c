#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <future>
#include <latch>
#include <mutex>
#include <numbers>
#include <thread>

#include <SDL.h>

#include "support/AllocationWatch.h"
#include "platform/audio/AudioConvert.h"
#include "platform/audio/AudioInputQueue.h"
#include "platform/audio/ClockFollowers.h"
#include "platform/audio/WavFile.h"
#include "support/TestSupport.h"

namespace {

audio::InputConfig sourceConfig(audio::InputSource source) {
    audio::InputConfig c;
    c.source = source;
    return c;
}

using audio::AudioInputQueue;
using audio::AudioQueueBufferRef;
using audio::InputConfig;
using audio::InputSource;
using Clock = std::chrono::steady_clock;

const audio::StreamBasicDescription kMono11k = audio::linearPCM(11025, 1);

// Collects what the callback receives and enqueues each buffer again.
struct Collector {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::int16_t> samples;
    std::vector<std::uint32_t> packets;
    std::vector<double> sampleTimes;
    std::vector<Clock::time_point> times;
    bool reenqueue = true;

    AudioInputQueue::InputCallback callback() {
        return [this](AudioInputQueue& q, AudioQueueBufferRef b, const audio::AudioTimeStamp& t, std::uint32_t n,
                      const audio::StreamPacketDescription*) {
            {
                std::lock_guard lock(mutex);
                EXPECT_EQ(b->audioDataByteSize, n * 2);
                const auto* s = static_cast<const std::int16_t*>(b->audioData);
                samples.insert(samples.end(), s, s + n);
                packets.push_back(n);
                sampleTimes.push_back(t.sampleTime);
                times.push_back(Clock::now());
            }
            if (reenqueue)
                q.enqueueBuffer(b);
            cv.notify_all();
        };
    }
    // Waits for the input thread (a state it never brings about fails the
    // wait after two minutes).
    bool waitFor(const std::function<bool()>& done) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(120), done);
    }
    std::size_t callbacks() {
        std::lock_guard lock(mutex);
        return packets.size();
    }
};

std::unique_ptr<AudioInputQueue> makeQueue(Collector& c, int buffers, std::uint32_t bytes,
                                           const audio::StreamBasicDescription& format = kMono11k) {
    std::unique_ptr<AudioInputQueue> q;
    EXPECT_EQ(AudioInputQueue::newInput(format, c.callback(), q), audio::kNoErr);
    for (int i = 0; i < buffers; ++i) {
        AudioQueueBufferRef b = nullptr;
        EXPECT_EQ(q->allocateBuffer(bytes, &b), audio::kNoErr);
        EXPECT_EQ(q->enqueueBuffer(b), audio::kNoErr);
    }
    return q;
}

// A ramp that identifies every sample by its value.
std::vector<std::int16_t> ramp(std::size_t n, int start = 0) {
    std::vector<std::int16_t> s(n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<std::int16_t>((start + static_cast<int>(i)) % 30000);
    return s;
}

class InputQueueTest : public testing::Test {
protected:
    void SetUp() override {
        audio::rewindInputFile();
        audio::setInputConfig(sourceConfig(audio::InputSource::Test));
    }
    void TearDown() override { audio::rewindInputFile(); }
    void useWav(const std::filesystem::path& path, bool paced, std::function<double()> clock = {}) {
        InputConfig c;
        c.source = InputSource::WavFile;
        c.wavPath = path;
        c.paced = paced;
        c.clock = std::move(clock);
        audio::setInputConfig(c);
    }
    // The paced file on a clock of the test's own, which stands at 100 s
    // until the test moves it.
    std::shared_ptr<std::atomic<double>> usePacedWavOnOwnClock(const std::filesystem::path& path) {
        auto clockTime = std::make_shared<std::atomic<double>>(100.0);
        useWav(path, /*paced=*/true, [clockTime] { return clockTime->load(); });
        return clockTime;
    }
    zbtest::TempDir dir_;
};

TEST_F(InputQueueTest, TakesOnlyFormatsItCanMove) {
    struct Case {
        const char* name;
        std::function<void(audio::StreamBasicDescription&)> change;
    };
    const Case cases[] = {
        {"not pcm", [](auto& f) { f.formatID = audio::fourCC("aac "); }},
        {"8 bits", [](auto& f) { f.bitsPerChannel = 8; }},
        {"big endian", [](auto& f) { f.formatFlags |= audio::kFormatFlagIsBigEndian; }},
        {"non-interleaved", [](auto& f) { f.formatFlags |= audio::kFormatFlagIsNonInterleaved; }},
        {"unsigned", [](auto& f) { f.formatFlags = audio::kFormatFlagIsPacked; }},
        {"no channels", [](auto& f) { f.channelsPerFrame = 0; }},
        {"rate 0", [](auto& f) { f.sampleRate = 0; }},
        {"frame size", [](auto& f) { f.bytesPerFrame = 4; }},
        {"packets", [](auto& f) { f.framesPerPacket = 2; }},
    };
    Collector c;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto f = kMono11k;
        k.change(f);
        std::unique_ptr<AudioInputQueue> q;
        EXPECT_EQ(AudioInputQueue::newInput(f, c.callback(), q), audio::kErrFormatNotSupported);
        EXPECT_FALSE(q);
    }
    std::unique_ptr<AudioInputQueue> q;
    EXPECT_EQ(AudioInputQueue::newInput(kMono11k, nullptr, q), audio::kErrParam);
    EXPECT_EQ(AudioInputQueue::newInput(audio::linearPCM(48000, 2, 32, true), c.callback(), q), audio::kNoErr);
}

TEST_F(InputQueueTest, PumpedBuffersReachTheCallbackInOrder) {
    Collector c;
    auto q = makeQueue(c, 3, 2206);
    AudioQueueBufferRef other = nullptr;
    EXPECT_EQ(q->allocateBuffer(0, &other), audio::kErrParam);

    // Nothing is delivered before the start.
    EXPECT_EQ(audio::TestInput::pump(ramp(1103)), -1);
    EXPECT_FALSE(q->isRunning());
    ASSERT_EQ(q->start(), audio::kNoErr);
    EXPECT_TRUE(q->isRunning());
    EXPECT_EQ(audio::TestInput::current(), q.get());
    EXPECT_EQ(audio::TestInput::enqueuedBuffers(), 3u);

    EXPECT_EQ(audio::TestInput::pump(ramp(1103, 0)), 1103);
    EXPECT_EQ(audio::TestInput::pump(ramp(2000, 1103)), 1103);  // one buffer's worth at most
    EXPECT_EQ(audio::TestInput::pump(nullptr, 0), 0);            // an empty buffer still calls back
    EXPECT_EQ(c.packets, (std::vector<std::uint32_t>{1103, 1103, 0}));
    EXPECT_EQ(c.samples, ramp(2206));
    EXPECT_EQ(c.sampleTimes, (std::vector<double>{0, 1103, 2206}));

    // A callback that keeps its buffer leaves the queue one short; with none
    // left the pump has nowhere to put samples.
    c.reenqueue = false;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(audio::TestInput::pump(ramp(10)), 10);
    EXPECT_EQ(audio::TestInput::enqueuedBuffers(), 0u);
    EXPECT_EQ(audio::TestInput::pump(ramp(10)), -1);

    EXPECT_EQ(q->stop(true), audio::kNoErr);
    EXPECT_FALSE(q->isRunning());
    EXPECT_EQ(audio::TestInput::current(), nullptr);
    EXPECT_EQ(q->dispose(true), audio::kNoErr);
    EXPECT_EQ(q->start(), audio::kErrDisposed);
}

TEST_F(InputQueueTest, EnqueueChecksTheBuffer) {
    Collector c;
    auto q = makeQueue(c, 1, 100);
    auto q2 = makeQueue(c, 1, 100);
    AudioQueueBufferRef foreign = nullptr;
    ASSERT_EQ(q2->allocateBuffer(100, &foreign), audio::kNoErr);
    EXPECT_EQ(q->enqueueBuffer(foreign), audio::kErrInvalidBuffer);
    EXPECT_EQ(q->enqueueBuffer(nullptr), audio::kErrInvalidBuffer);
    AudioQueueBufferRef mine = nullptr;
    ASSERT_EQ(q->allocateBuffer(100, &mine), audio::kNoErr);
    EXPECT_EQ(q->enqueueBuffer(mine), audio::kNoErr);
    EXPECT_EQ(q->enqueueBuffer(mine), audio::kErrBufferEnqueuedTwice);
    q->dispose(true);
    EXPECT_EQ(q->enqueueBuffer(mine), audio::kErrDisposed);
}

TEST_F(InputQueueTest, CallbackMayStopItsQueue) {
    Collector c;
    std::unique_ptr<AudioInputQueue> q;
    int calls = 0;
    ASSERT_EQ(AudioInputQueue::newInput(
                  kMono11k,
                  [&](AudioInputQueue& queue, AudioQueueBufferRef b, const audio::AudioTimeStamp&, std::uint32_t,
                      const audio::StreamPacketDescription*) {
                      ++calls;
                      EXPECT_EQ(queue.stop(true), audio::kNoErr);
                      EXPECT_EQ(queue.dispose(true), audio::kErrParam);  // not from its own callback
                      queue.enqueueBuffer(b);
                  },
                  q),
              audio::kNoErr);
    AudioQueueBufferRef b = nullptr;
    q->allocateBuffer(64, &b);
    q->enqueueBuffer(b);
    q->start();
    EXPECT_EQ(audio::TestInput::pump(ramp(8)), 8);
    EXPECT_EQ(audio::TestInput::pump(ramp(8)), -1);
    EXPECT_EQ(calls, 1);
    // Restarting continues with the buffer it kept.
    q->start();
    EXPECT_EQ(audio::TestInput::pump(ramp(8)), 8);
    EXPECT_EQ(calls, 2);
}

void writeTone(const std::filesystem::path& path, std::size_t frames, std::uint32_t rate, std::uint16_t channels,
               double freq, float amp) {
    std::vector<float> s(frames * channels);
    for (std::size_t f = 0; f < frames; ++f)
        for (std::uint16_t c = 0; c < channels; ++c)
            s[f * channels + c] = amp * static_cast<float>(std::sin(2 * std::numbers::pi * freq * f / rate));
    const std::string bytes = audio::encodeWav(s.data(), frames, audio::WavFormat{rate, channels, 16, false});
    zbtest::writeFile(path, bytes);
}

TEST_F(InputQueueTest, WavFileIsConvertedToTheQueueFormat) {
    // One second of a 44.1 kHz stereo 500 Hz tone comes in as 11025 Hz mono.
    const auto path = dir_.path() / "stereo44k.wav";
    writeTone(path, 44100, 44100, 2, 500.0, 0.5f);
    useWav(path, /*paced=*/false);

    Collector c;
    auto q = makeQueue(c, 3, 2206);
    ASSERT_EQ(q->start(), audio::kNoErr);
    ASSERT_TRUE(c.waitFor([&] { return c.samples.size() >= 11025; }));
    ASSERT_TRUE(zbtest::waitUntil([&] { return q->inputEnded(); }));
    EXPECT_TRUE(audio::inputFileFinished());
    EXPECT_TRUE(q->isRunning());  // the file ran out; the queue still runs until stopped
    q->dispose(true);

    ASSERT_EQ(c.samples.size(), 11025u);
    // Ten full buffers of 1103 frames and the rest.
    ASSERT_EQ(c.packets.size(), 10u);
    EXPECT_EQ(c.packets.back(), 11025u - 9 * 1103);
    // 500 Hz at 11025 Hz: 22.05 samples per period, amplitude kept.
    int peak = 0, crossings = 0;
    for (std::size_t i = 200; i < 10800; ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(c.samples[i])));
        if (c.samples[i - 1] < 0 && c.samples[i] >= 0)
            ++crossings;
    }
    EXPECT_NEAR(peak, 16384, 200);
    EXPECT_NEAR(crossings, 500.0 * 10600 / 11025, 2);
}

TEST_F(InputQueueTest, WavFileCarriesOnAcrossQueues) {
    const auto path = dir_.path() / "ramp.wav";
    const auto data = ramp(5000);
    ASSERT_TRUE(audio::writeWav16(path, data.data(), data.size(), 11025, 1).hasValue());
    useWav(path, /*paced=*/false);

    std::vector<std::int16_t> heard;
    for (int round = 0; round < 3; ++round) {
        Collector c;
        auto q = makeQueue(c, 1, 4000);
        c.reenqueue = false;  // one buffer per queue
        ASSERT_EQ(q->start(), audio::kNoErr);
        ASSERT_TRUE(c.waitFor([&] { return c.packets.size() == 1; }));
        q->dispose(true);
        heard.insert(heard.end(), c.samples.begin(), c.samples.end());
    }
    EXPECT_EQ(heard, data);
    EXPECT_TRUE(audio::inputFileFinished());
    audio::rewindInputFile();
    EXPECT_FALSE(audio::inputFileFinished());
}

// The file is opened once per run: removed or replaced between two queues
// (two listening turns), it goes on from where the last queue stopped, with
// what it held when the run began.
TEST_F(InputQueueTest, WavFileGoesOnWhenRemovedOrReplacedBetweenQueues) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> change;
    };
    const Case cases[] = {
        {"removed", [](const std::filesystem::path& p) { std::filesystem::remove(p); }},
        {"replaced",
         [](const std::filesystem::path& p) {
             const auto other = ramp(5000, 20000);
             const auto next = p.parent_path() / "next.wav";
             ASSERT_TRUE(audio::writeWav16(next, other.data(), other.size(), 11025, 1).hasValue());
             std::filesystem::rename(next, p);
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        audio::rewindInputFile();
        const auto path = dir_.path() / "ramp.wav";
        const auto data = ramp(5000);
        ASSERT_TRUE(audio::writeWav16(path, data.data(), data.size(), 11025, 1).hasValue());
        useWav(path, /*paced=*/false);

        std::vector<std::int16_t> heard;
        for (int round = 0; round < 2; ++round) {
            Collector c;
            auto q = makeQueue(c, 1, 4000);
            c.reenqueue = false;  // one buffer per queue
            ASSERT_EQ(q->start(), audio::kNoErr) << q->lastError().value_or(foundation::Error{}).message;
            ASSERT_TRUE(c.waitFor([&] { return c.packets.size() == 1; }));
            q->dispose(true);
            heard.insert(heard.end(), c.samples.begin(), c.samples.end());
            if (round == 0)
                k.change(path);
        }
        EXPECT_EQ(heard, ramp(4000));
        EXPECT_EQ(audio::inputFileError(), std::nullopt);
    }
}

TEST_F(InputQueueTest, ALowRateFileIsConvertedOnlyAsFarAsItIsRead) {
    // Two minutes at 1 kHz: 240 KB of file, but well over a million frames
    // once converted to the queue's 11025 Hz. Reading a few buffers converts
    // only what they hold.
    const auto path = dir_.path() / "slow.wav";
    const std::size_t frames = 120000;
    writeTone(path, frames, 1000, 1, 60.0, 0.5f);
    useWav(path, /*paced=*/false);

    Collector c;
    auto q = makeQueue(c, 3, 2206);
    c.reenqueue = false;
    alloc_watch::startLargest();
    ASSERT_EQ(q->start(), audio::kNoErr);
    ASSERT_TRUE(c.waitFor([&] { return c.packets.size() == 3; }));
    q->dispose(true);
    const std::size_t largest = alloc_watch::stopLargest();
    EXPECT_LT(largest, 1u << 20) << "bytes in one allocation";

    // The frames are those of the whole conversion (its first second is
    // enough for the first 3309 frames).
    auto read = audio::readWav(path);
    ASSERT_TRUE(read.hasValue()) << read.error().message;
    const audio::WavData& source = *read;
    const auto expected = audio::convertSamples(source.samples.data(), 1000, 1, 1000, 1, 11025);
    ASSERT_EQ(c.samples.size(), 3u * 1103u);
    for (std::size_t i = 0; i < c.samples.size(); ++i)
        ASSERT_EQ(c.samples[i], audio::floatToInt16(expected[i])) << "frame " << i;
}

// A long file is read as it plays: no allocation comes near what the file
// would take whole (100 s: 2.2 MB of file, 4.4 MB of floats), and every
// frame arrives once, in order, up to the last.
TEST_F(InputQueueTest, ALongFileIsPlayedWholeAndInOrderWithoutBeingHeldInMemory) {
    const auto path = dir_.path() / "long.wav";
    constexpr std::size_t kFrames = 11025 * 100;
    {
        audio::WavWriter writer;
        ASSERT_TRUE(writer.open(path, 11025, 1).hasValue());
        for (std::size_t at = 0; at < kFrames; at += 11025) {
            const auto block = ramp(11025, static_cast<int>(at % 30000));
            ASSERT_TRUE(writer.append(block.data(), block.size()).hasValue());
        }
        ASSERT_TRUE(writer.close().hasValue());
    }
    useWav(path, /*paced=*/false);

    // Checked as it comes, keeping nothing.
    std::size_t frames = 0;
    std::size_t wrong = 0;
    std::promise<void> done;
    std::unique_ptr<AudioInputQueue> q;
    ASSERT_EQ(AudioInputQueue::newInput(
                  kMono11k,
                  [&](AudioInputQueue& queue, AudioQueueBufferRef b, const audio::AudioTimeStamp&, std::uint32_t n,
                      const audio::StreamPacketDescription*) {
                      const auto* s = static_cast<const std::int16_t*>(b->audioData);
                      for (std::uint32_t i = 0; i < n; ++i, ++frames)
                          wrong += s[i] != static_cast<std::int16_t>(frames % 30000);
                      queue.enqueueBuffer(b);
                      if (frames == kFrames)
                          done.set_value();
                  },
                  q),
              audio::kNoErr);
    for (int i = 0; i < 3; ++i) {
        AudioQueueBufferRef b = nullptr;
        ASSERT_EQ(q->allocateBuffer(2206, &b), audio::kNoErr);
        ASSERT_EQ(q->enqueueBuffer(b), audio::kNoErr);
    }
    alloc_watch::startLargest();
    ASSERT_EQ(q->start(), audio::kNoErr);
    const bool whole = done.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    q->dispose(true);
    const std::size_t largest = alloc_watch::stopLargest();
    EXPECT_TRUE(whole);
    EXPECT_EQ(frames, kFrames);
    EXPECT_EQ(wrong, 0u);
    EXPECT_TRUE(audio::inputFileFinished());
    EXPECT_LT(largest, 256u * 1024) << "bytes in one allocation";
}

// The paced file starts at its first frame however late the starting thread
// runs, and its end comes in whole: 3308 frames are 1103 + 1103 + 1102.
TEST_F(InputQueueTest, PacedWavFileKeepsTime) {
    const auto path = dir_.path() / "short.wav";
    const auto data = ramp(3308);  // 0.3 s
    ASSERT_TRUE(audio::writeWav16(path, data.data(), data.size(), 11025, 1).hasValue());
    useWav(path, /*paced=*/true);

    Collector c;
    auto q = makeQueue(c, 3, 2206);
    const auto start = Clock::now();
    ASSERT_EQ(q->start(), audio::kNoErr);
    ASSERT_TRUE(c.waitFor([&] { return c.samples.size() >= 3308; }));
    q->dispose(true);
    EXPECT_EQ(c.samples, data);
    EXPECT_EQ(c.packets, (std::vector<std::uint32_t>{1103, 1103, 1102}));
    // A buffer arrives once its last frame has been "spoken".
    for (std::size_t i = 0; i < c.times.size(); ++i) {
        const double due = 1103.0 * static_cast<double>(i + 1) / 11025.0;
        EXPECT_GE(std::chrono::duration<double>(c.times[i] - start).count(), due - 0.002) << "buffer " << i;
    }
}

// Paced on another clock (the app's, which may run faster or slower than
// real time): a buffer comes only once that clock has passed its last frame.
TEST_F(InputQueueTest, PacedWavFileFollowsTheGivenClock) {
    const auto path = dir_.path() / "short.wav";
    const auto data = ramp(3308);  // 0.3 s
    ASSERT_TRUE(audio::writeWav16(path, data.data(), data.size(), 11025, 1).hasValue());
    auto appTime = usePacedWavOnOwnClock(path);

    Collector c;
    auto q = makeQueue(c, 3, 2206);
    ASSERT_EQ(q->start(), audio::kNoErr);
    struct Step {
        double to;             // the clock, seconds after the start
        std::size_t samples;   // what has come by then
    };
    for (const Step& step : {Step{0.0, 0}, Step{0.09, 0}, Step{0.1001, 1103}, Step{0.2001, 2206}, Step{0.31, 3308}}) {
        appTime->store(100.0 + step.to);
        if (step.samples > 0) ASSERT_TRUE(c.waitFor([&] { return c.samples.size() >= step.samples; })) << step.to;
        // No more than the clock has passed: the next buffer is due later.
        std::lock_guard lock(c.mutex);
        EXPECT_EQ(c.samples.size(), step.samples) << "at " << step.to << " s of the clock";
    }
    q->dispose(true);
    EXPECT_EQ(c.samples, data);
}

// A driver of that clock waits until the file has delivered all that is due
// by the time it set: then, at once, the callback has had exactly that.
TEST_F(InputQueueTest, AClockDriverWaitsUntilThePacedFileHasDeliveredWhatIsDue) {
    const auto path = dir_.path() / "second.wav";
    const auto data = ramp(11025);  // 1 s
    ASSERT_TRUE(audio::writeWav16(path, data.data(), data.size(), 11025, 1).hasValue());
    auto appTime = usePacedWavOnOwnClock(path);

    Collector c;
    auto q = makeQueue(c, 3, 2206);
    ASSERT_EQ(q->start(), audio::kNoErr);
    for (int tick = 0; tick <= 12; ++tick) {
        appTime->store(100.0 + 0.1 * tick + 0.01);
        ASSERT_TRUE(audio::clockfollowers::waitUntilCaughtUp(appTime->load(), 10)) << tick;
        std::lock_guard lock(c.mutex);
        EXPECT_EQ(c.samples.size(), std::min<std::size_t>(1103u * tick, data.size())) << "at tick " << tick;
    }
    q->dispose(true);
    EXPECT_TRUE(audio::clockfollowers::caughtUpWith(1e9)) << "a disposed queue follows nothing";
    EXPECT_EQ(c.samples, data);
}

// Paced, the file plays only while the app takes it: what was due while the
// app kept the queue's buffer, then stopped the queue, and while no queue ran
// at all, waits for the next queue, which goes on from there. (A machine too
// busy to take the microphone, or a question over the screen that closes it,
// loses nothing of the file.)
TEST_F(InputQueueTest, APacedFileWaitsWhileTheAppDoesNotTakeIt) {
    const auto path = dir_.path() / "long.wav";
    const auto data = ramp(11025 * 12);
    ASSERT_TRUE(audio::writeWav16(path, data.data(), data.size(), 11025, 1).hasValue());
    auto appTime = usePacedWavOnOwnClock(path);
    {
        // One buffer, which the app keeps once it has it, for 5 s.
        Collector c;
        c.reenqueue = false;
        auto q = makeQueue(c, 1, 2206);
        ASSERT_EQ(q->start(), audio::kNoErr);
        appTime->store(100.1001);
        ASSERT_TRUE(c.waitFor([&] { return c.samples.size() >= 1103; }));
        appTime->store(105.0);
        ASSERT_EQ(q->stop(true), audio::kNoErr);
        q->dispose(true);
        EXPECT_EQ(c.samples, ramp(1103));
    }
    // 5 s more without a queue.
    appTime->store(110.0);
    Collector c;
    auto q = makeQueue(c, 3, 2206);
    ASSERT_EQ(q->start(), audio::kNoErr);
    appTime->store(110.2001);
    ASSERT_TRUE(c.waitFor([&] { return c.samples.size() >= 2206; }));
    q->dispose(true);
    EXPECT_EQ(c.samples, ramp(2206, 1103)) << "the file goes on where the app left it";
}

// The file counts as finished only once its last buffer has been through the
// callback, so a job that stops the microphone when the file is finished
// cannot cut off that buffer.
TEST_F(InputQueueTest, WavFileIsFinishedOnlyOnceItsEndWasDelivered) {
    const auto path = dir_.path() / "end.wav";
    const auto data = ramp(2500);
    ASSERT_TRUE(audio::writeWav16(path, data.data(), data.size(), 11025, 1).hasValue());
    for (bool paced : {false, true}) {
        SCOPED_TRACE(paced ? "paced" : "as fast as taken");
        audio::rewindInputFile();
        useWav(path, paced);
        std::mutex m;
        std::vector<bool> finishedInCallback;
        std::latch lastDone(1);
        std::unique_ptr<AudioInputQueue> q;
        std::uint32_t got = 0;
        ASSERT_EQ(AudioInputQueue::newInput(
                      kMono11k,
                      [&](AudioInputQueue& queue, AudioQueueBufferRef b, const audio::AudioTimeStamp&,
                          std::uint32_t n, const audio::StreamPacketDescription*) {
                          {
                              std::lock_guard lock(m);
                              finishedInCallback.push_back(audio::inputFileFinished());
                          }
                          queue.enqueueBuffer(b);
                          if ((got += n) == data.size())
                              lastDone.count_down();
                      },
                      q),
                  audio::kNoErr);
        for (int i = 0; i < 2; ++i) {
            AudioQueueBufferRef b = nullptr;
            q->allocateBuffer(2206, &b);
            q->enqueueBuffer(b);
        }
        ASSERT_EQ(q->start(), audio::kNoErr);
        lastDone.wait();
        q->dispose(true);  // joins the input thread once the last callback has returned
        EXPECT_EQ(finishedInCallback, (std::vector<bool>{false, false, false}));
        EXPECT_TRUE(audio::inputFileFinished());
    }
}

TEST_F(InputQueueTest, StopDeliversWhatWasCapturedOrDropsItAtOnce) {
    const auto path = dir_.path() / "long.wav";
    writeTone(path, 11025 * 5, 11025, 1, 300.0, 0.3f);

    {
        // Stopping after the queued buffers: capture ends, what was heard up
        // to the stop still comes in (less than one more buffer), then the
        // queue stops by itself. The file is paced by a clock of the test's
        // own, which stands 30 ms into the second buffer at the stop.
        auto appTime = usePacedWavOnOwnClock(path);
        Collector c;
        auto q = makeQueue(c, 3, 2206);
        ASSERT_EQ(q->start(), audio::kNoErr);
        appTime->store(100.0 + 1103.0 / 11025 + 0.03);
        ASSERT_TRUE(c.waitFor([&] { return c.packets.size() >= 1; }));
        ASSERT_EQ(q->stop(false), audio::kNoErr);
        ASSERT_TRUE(zbtest::waitUntil([&] { return !q->isRunning(); }));
        std::lock_guard lock(c.mutex);
        ASSERT_GE(c.packets.size(), 2u);
        EXPECT_LT(c.packets.back(), 1103u);
        EXPECT_GT(c.packets.back(), 0u);
        q->dispose(true);
    }
    audio::rewindInputFile();
    useWav(path, /*paced=*/true);
    {
        // Immediate: no callback runs once stop() has returned.
        std::atomic<bool> stopped{false};
        std::atomic<int> late{0};
        std::atomic<int> calls{0};
        std::unique_ptr<AudioInputQueue> q;
        ASSERT_EQ(AudioInputQueue::newInput(
                      kMono11k,
                      [&](AudioInputQueue& queue, AudioQueueBufferRef b, const audio::AudioTimeStamp&,
                          std::uint32_t, const audio::StreamPacketDescription*) {
                          if (stopped)
                              ++late;
                          ++calls;
                          calls.notify_all();
                          queue.enqueueBuffer(b);
                      },
                      q),
                  audio::kNoErr);
        for (int i = 0; i < 3; ++i) {
            AudioQueueBufferRef b = nullptr;
            q->allocateBuffer(2206, &b);
            q->enqueueBuffer(b);
        }
        ASSERT_EQ(q->start(), audio::kNoErr);
        calls.wait(0);
        ASSERT_EQ(q->stop(true), audio::kNoErr);
        stopped = true;
        EXPECT_FALSE(q->isRunning());
        q->dispose(true);  // joins the input thread
        EXPECT_EQ(late, 0);
    }
}

TEST_F(InputQueueTest, UnreadableWavFileFailsTheStart) {
    zbtest::writeFile(dir_.path() / "bad.wav", "RIFF\x04\0\0\0WAVE");
    for (const auto& name : {"bad.wav", "missing.wav"}) {
        SCOPED_TRACE(name);
        audio::rewindInputFile();
        useWav(dir_.path() / name, false);
        Collector c;
        auto q = makeQueue(c, 3, 2206);
        EXPECT_EQ(q->start(), audio::kErrFile);
        EXPECT_FALSE(q->isRunning());
        const auto failed = q->lastError();
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->domain, audio::kInputStartErrorDomain);
        EXPECT_EQ(failed->code, audio::kErrFile);
        EXPECT_NE(failed->message.find(".wav"), std::string::npos) << failed->message;
        // The reason stays readable once the queue is gone.
        q.reset();
        const auto fileError = audio::inputFileError();
        ASSERT_TRUE(fileError);
        EXPECT_EQ(fileError->domain, audio::kWavErrorDomain);
        EXPECT_NE(fileError->message.find(name), std::string::npos) << fileError->message;
    }
    ASSERT_TRUE(audio::inputFileError());
    EXPECT_NE(audio::inputFileError()->message.find("cannot open"), std::string::npos);
    // A start that reads the file clears it.
    const auto good = dir_.path() / "good.wav";
    writeTone(good, 2000, 11025, 1, 300.0, 0.3f);
    useWav(good, false);
    Collector c;
    auto q = makeQueue(c, 1, 2206);
    EXPECT_EQ(q->start(), audio::kNoErr);
    EXPECT_EQ(audio::inputFileError(), std::nullopt);
    q->dispose(true);
}

TEST_F(InputQueueTest, DeviceCaptureThroughSdl) {
    // SDL's disk driver reads raw samples from a file as its capture device.
    // SDL drops what the device captures before the queue starts, so the
    // buffers hold an unbroken stretch of the ramp, not always its start.
    // The driver delivers about nine times faster than real time, so the
    // hand-over's two seconds fill in about a fifth of a second: a queue
    // thread held up that long on a loaded machine rightly drops frames, so
    // the turns check what reached their buffers, not a loss count of zero
    // (the counting itself is the device threads' test).
    const auto raw = dir_.path() / "capture.raw";
    const auto data = ramp(20000, 7);
    zbtest::writeFile(raw, std::string(reinterpret_cast<const char*>(data.data()), data.size() * 2));
    // SDL takes the driver when its audio system comes up: nothing of the
    // process may hold it up already (a session's watch of the devices does).
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "SDL's audio system is up on " << SDL_GetCurrentAudioDriver();
    struct Environment {
        explicit Environment(const std::filesystem::path& raw) {
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILEIN", raw.c_str(), 1);
            setenv("SDL_DISKAUDIODELAY", "5", 1);
        }
        ~Environment() {
            unsetenv("SDL_AUDIODRIVER");
            unsetenv("SDL_DISKAUDIOFILEIN");
            unsetenv("SDL_DISKAUDIODELAY");
        }
    } environment(raw);
    audio::setInputConfig(sourceConfig(audio::InputSource::Device));

    {
        // Each listening turn opens the device again, while the audio system
        // stays up between them (as the session's watch of the devices keeps it).
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        struct Held {
            ~Held() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
        } held;
        ASSERT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
        for (int turn = 0; turn < 2; ++turn) {
            SCOPED_TRACE(turn);
            Collector c;
            auto q = makeQueue(c, 3, 2206);
            const audio::Status status = q->start();
            ASSERT_EQ(status, audio::kNoErr) << q->lastError().value_or(foundation::Error{}).message;
            ASSERT_TRUE(c.waitFor([&] { return c.samples.size() >= 3309; }));
            q->dispose(true);
            EXPECT_EQ(c.packets[0], 1103u);
            const int first = c.samples[0];
            ASSERT_GE(first, 7);
            ASSERT_LE(first + 3309, 20007);
            for (int i = 0; i < 3309; ++i)
                ASSERT_EQ(c.samples[static_cast<std::size_t>(i)], first + i) << "sample " << i;
        }

        // A callback that keeps its buffers: the queue's thread takes no more
        // input, and what the device goes on capturing is dropped and counted,
        // also once the queue is gone.
        Collector c;
        c.reenqueue = false;
        auto q = makeQueue(c, 1, 2206);
        ASSERT_EQ(q->start(), audio::kNoErr) << q->lastError().value_or(foundation::Error{}).message;
        ASSERT_TRUE(zbtest::waitUntil([&] { return q->droppedFrames() > 0; }));
        q->dispose(true);
        EXPECT_GT(q->droppedFrames(), 0u);
    }

    // A driver that does not exist: the start fails and says why.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Collector c2;
    auto q2 = makeQueue(c2, 1, 2206);
    EXPECT_EQ(q2->start(), audio::kErrNoDevice);
    EXPECT_FALSE(q2->isRunning());
    ASSERT_TRUE(q2->lastError());
    EXPECT_EQ(q2->lastError()->code, audio::kErrNoDevice);
    EXPECT_FALSE(q2->lastError()->message.empty());
}

}  // namespace
