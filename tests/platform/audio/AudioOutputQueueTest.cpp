#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/AudioOutputQueue.h"
#include "platform/audio/ClockFollowers.h"
#include "platform/audio/NullOutputBackend.h"
#include "platform/audio/SdlOutputBackend.h"
#include "platform/audio/TestOutputBackend.h"
#include "platform/audio/WavFile.h"
#include "platform/audio/WavSink.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Context.h"
#include "support/ChildTest.h"
#include "support/TestSupport.h"

using namespace audio;

namespace {

// Events seen on the queue's callback thread.
struct Events {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> log;
    std::vector<std::thread::id> threads;

    void add(std::string e) {
        std::lock_guard<std::mutex> l(m);
        log.push_back(std::move(e));
        threads.push_back(std::this_thread::get_id());
        cv.notify_all();
    }
    bool waitFor(const std::string& e, double seconds = 10.0) {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::duration<double>(seconds),
                           [&] { return std::find(log.begin(), log.end(), e) != log.end(); });
    }
    std::vector<std::string> snapshot() {
        std::lock_guard<std::mutex> l(m);
        return log;
    }
};

const StreamBasicDescription kMono16 = linearPCM(44100, 1, 16);

// Fills `buffer` with `frames` samples counting up from `first`.
void fillRamp(AudioQueueBufferRef buffer, int first, int frames) {
    auto* s = static_cast<std::int16_t*>(buffer->audioData);
    for (int i = 0; i < frames; ++i) s[i] = static_cast<std::int16_t>(first + i);
    buffer->audioDataByteSize = static_cast<std::uint32_t>(frames * 2);
}

// The names in `folder`, in order.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::int16_t> ramp(int first, int frames) {
    std::vector<std::int16_t> v(static_cast<std::size_t>(frames));
    std::iota(v.begin(), v.end(), static_cast<std::int16_t>(first));
    return v;
}

class OutputQueueTest : public ::testing::Test {
protected:
    std::shared_ptr<TestOutputBackend> backend = TestOutputBackend::create();
    Events events;
    std::unique_ptr<AudioOutputQueue> queue;
    std::vector<AudioQueueBufferRef> buffers;

    // A queue whose callback logs "cb<index>" and refills nothing.
    void makeQueue(AudioOutputQueue::OutputCallback cb = nullptr) {
        if (!cb)
            cb = [this](AudioOutputQueue&, AudioQueueBufferRef b) {
                auto it = std::find(buffers.begin(), buffers.end(), b);
                events.add("cb" + std::to_string(it - buffers.begin()));
            };
        ASSERT_EQ(AudioOutputQueue::create(kMono16, cb, queue, backend), kNoErr);
        queue->setRunningListener(
            [this](AudioOutputQueue&, bool running) { events.add(running ? "running" : "stopped"); });
        for (int i = 0; i < 3; ++i) {
            AudioQueueBufferRef b = nullptr;
            ASSERT_EQ(queue->allocateBuffer(4096, &b), kNoErr);
            buffers.push_back(b);
        }
    }
};

TEST_F(OutputQueueTest, PlaysPrimedBuffersInOrderAndStopsAfterThemWhenAskedBeforeStart) {
    makeQueue();
    fillRamp(buffers[0], 0, 2048);
    fillRamp(buffers[1], 2048, 100);
    ASSERT_EQ(queue->enqueueBuffer(buffers[0]), kNoErr);
    ASSERT_EQ(queue->enqueueBuffer(buffers[1]), kNoErr);
    ASSERT_EQ(queue->stop(false), kNoErr);  // requested before start
    EXPECT_FALSE(queue->isRunning());
    EXPECT_FALSE(backend->playBuffer().has_value()) << "nothing plays before start";

    ASSERT_EQ(queue->start(), kNoErr);
    auto first = backend->playBuffer();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, ramp(0, 2048));
    EXPECT_TRUE(queue->isRunning());
    auto second = backend->playBuffer();
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, ramp(2048, 100));
    EXPECT_FALSE(queue->isRunning());
    EXPECT_FALSE(backend->playBuffer());

    EXPECT_EQ(events.snapshot(), (std::vector<std::string>{"running", "cb0", "cb1", "stopped"}));
    for (auto id : events.threads) EXPECT_NE(id, std::this_thread::get_id()) << "callbacks run on the queue's thread";
}

TEST_F(OutputQueueTest, CallbackRefillsKeepPlayingUntilAStopAfterQueuedBuffers) {
    int next = 0;
    int refills = 0;
    makeQueue([&](AudioOutputQueue& q, AudioQueueBufferRef b) {
        if (++refills > 4) {
            q.stop(false);
            return;
        }
        fillRamp(b, next, 512);
        next += 512;
        q.enqueueBuffer(b);
    });
    for (auto* b : buffers) {
        fillRamp(b, next, 512);
        next += 512;
        queue->enqueueBuffer(b);
    }
    queue->start();
    auto played = backend->playAll();
    EXPECT_EQ(played.size(), 7u);  // 3 primed + 4 refills
    EXPECT_EQ(backend->played(), ramp(0, 7 * 512));
    EXPECT_TRUE(events.waitFor("stopped"));
}

TEST_F(OutputQueueTest, StopNowDropsQueuedBuffersWithoutCallingBack) {
    makeQueue();
    for (int i = 0; i < 3; ++i) {
        fillRamp(buffers[i], i * 10, 10);
        queue->enqueueBuffer(buffers[i]);
    }
    queue->start();
    ASSERT_TRUE(backend->playBuffer());
    ASSERT_EQ(queue->stop(true), kNoErr);
    EXPECT_FALSE(queue->isRunning());
    EXPECT_FALSE(queue->isEnqueued(buffers[1]));
    EXPECT_FALSE(backend->playBuffer());
    backend->waitForCallbacks();
    EXPECT_EQ(events.snapshot(), (std::vector<std::string>{"running", "cb0", "stopped"}));
    // Free buffers can be primed again and played after a new start.
    fillRamp(buffers[1], 500, 10);
    EXPECT_EQ(queue->enqueueBuffer(buffers[1]), kNoErr);
    queue->start();
    EXPECT_EQ(*backend->playBuffer(), ramp(500, 10));
}

TEST_F(OutputQueueTest, PauseHoldsPlaybackAndStartResumesWithoutNewRunningReport) {
    makeQueue();
    for (int i = 0; i < 2; ++i) {
        fillRamp(buffers[i], i * 10, 10);
        queue->enqueueBuffer(buffers[i]);
    }
    queue->start();
    ASSERT_TRUE(backend->playBuffer());
    queue->pause();
    EXPECT_TRUE(queue->isPaused());
    EXPECT_TRUE(queue->isRunning());
    EXPECT_FALSE(backend->playBuffer());
    queue->start();
    EXPECT_EQ(*backend->playBuffer(), ramp(10, 10));
    backend->waitForCallbacks();
    EXPECT_EQ(events.snapshot(), (std::vector<std::string>{"running", "cb0", "cb1"}));
}

TEST_F(OutputQueueTest, VolumeScalesTheSamplesPlayed) {
    makeQueue();
    auto* s = static_cast<std::int16_t*>(buffers[0]->audioData);
    s[0] = 1000;
    s[1] = -1000;
    s[2] = 32767;
    buffers[0]->audioDataByteSize = 6;
    queue->enqueueBuffer(buffers[0]);
    EXPECT_EQ(queue->setVolume(0.5f), kNoErr);
    EXPECT_FLOAT_EQ(queue->volume(), 0.5f);
    queue->start();
    EXPECT_EQ(*backend->playBuffer(), (std::vector<std::int16_t>{500, -500, 16384}));
}

TEST_F(OutputQueueTest, EnqueueRejectsWhatIsNotAPlayableBufferOfThisQueue) {
    makeQueue();
    AudioQueueBuffer foreign;
    fillRamp(buffers[0], 0, 4);
    struct Case {
        const char* what;
        AudioQueueBufferRef buffer;
        std::uint32_t bytes;
        Status expected;
    };
    const Case cases[] = {
        {"first enqueue", buffers[0], 8, kNoErr},
        {"same buffer again", buffers[0], 8, kErrBufferEnqueuedTwice},
        {"foreign buffer", &foreign, 8, kErrInvalidBuffer},
        {"null", nullptr, 0, kErrInvalidBuffer},
        {"larger than capacity", buffers[1], 8192, kErrParam},
        {"half a frame", buffers[2], 3, kErrParam},
    };
    for (const auto& c : cases) {
        if (c.buffer) c.buffer->audioDataByteSize = c.bytes;
        EXPECT_EQ(queue->enqueueBuffer(c.buffer), c.expected) << c.what;
    }
    queue->dispose();
    EXPECT_EQ(queue->enqueueBuffer(buffers[1]), kErrDisposed);
    EXPECT_EQ(queue->start(), kErrDisposed);
}

TEST(OutputQueueCreate, ReportsFormatBackendAndStartFailures) {
    auto backend = TestOutputBackend::create();
    auto cb = [](AudioOutputQueue&, AudioQueueBufferRef) {};
    std::unique_ptr<AudioOutputQueue> q;

    StreamBasicDescription bad = kMono16;
    bad.framesPerPacket = 2;
    EXPECT_EQ(AudioOutputQueue::create(bad, cb, q, backend), kErrFormatNotSupported);
    EXPECT_EQ(AudioOutputQueue::create(kMono16, nullptr, q, backend), kErrParam);

    // No back end installed in the app context.
    EXPECT_EQ(AudioOutputQueue::create(kMono16, cb, q), kErrNoDevice);
    EXPECT_FALSE(q);

    backend->failNextOpen(kErrNoDevice);
    EXPECT_EQ(AudioOutputQueue::create(kMono16, cb, q, backend), kErrNoDevice);

    foundation::Context::current().provide<OutputBackend>(backend);
    ASSERT_EQ(AudioOutputQueue::create(kMono16, cb, q), kNoErr);
    EXPECT_EQ(q->backendName(), "test");
    backend->failNextStart(kErrCannotStart);
    EXPECT_EQ(q->start(), kErrCannotStart);
    EXPECT_FALSE(q->isRunning());
}

// A callback waiting for a lock that the disposing thread holds gives up once
// it sees the queue being disposed, so dispose() does not hang.
TEST_F(OutputQueueTest, DisposeWhileTheCallbackWaitsForALockTheDisposerHolds) {
    std::recursive_mutex appLock;
    std::atomic<bool> gaveUp{false};
    std::atomic<bool> entered{false};
    makeQueue([&](AudioOutputQueue& q, AudioQueueBufferRef) {
        entered = true;
        entered.notify_all();
        while (!appLock.try_lock()) {
            if (q.isDisposing()) {
                gaveUp = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        appLock.unlock();
    });
    fillRamp(buffers[0], 0, 10);
    queue->enqueueBuffer(buffers[0]);
    queue->start();
    std::unique_lock<std::recursive_mutex> hold(appLock);
    std::vector<std::uint8_t> out(20);
    ASSERT_EQ(queue->render(out.data(), out.size()), 20u);  // hands the buffer to the callback
    entered.wait(false);
    queue->dispose();
    EXPECT_TRUE(gaveUp);
}

// A device that pulls audio on a thread of its own for as long as it is
// started, with no pause between calls, and counts what it got. Its start
// returns once its thread has begun to pull, and its pause once no pull is
// under way, as a real device's do: the queue's calls overlap the device's
// own thread for as long as the device takes to change state, at any speed.
class FreeRunningDevice : public OutputBackend {
public:
    std::string name() const override { return "free-running"; }
    Status open(const StreamBasicDescription&, AudioOutputQueue& queue,
                std::unique_ptr<OutputStream>& stream) override {
        stream = std::make_unique<Stream>(queue, rendered_);
        return kNoErr;
    }
    // Waits until the device has got at least `bytes` in all (false when
    // `seconds` pass first).
    bool waitUntilRendered(std::uint64_t bytes, double seconds) { return rendered_.waitFor(bytes, seconds); }
    std::uint64_t bytesRendered() { return rendered_.get(); }

private:
    // What every stream of the device got, with a condition to wait on.
    struct Rendered {
        std::mutex m;
        std::condition_variable cv;
        std::uint64_t bytes = 0;

        void add(std::size_t n) {
            if (!n) return;
            std::lock_guard<std::mutex> lock(m);
            bytes += n;
            cv.notify_all();
        }
        std::uint64_t get() {
            std::lock_guard<std::mutex> lock(m);
            return bytes;
        }
        bool waitFor(std::uint64_t atLeast, double seconds) {
            std::unique_lock<std::mutex> lock(m);
            return cv.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return bytes >= atLeast; });
        }
    };

    class Stream : public OutputStream {
    public:
        Stream(AudioOutputQueue& queue, Rendered& rendered)
            : queue_(queue), rendered_(rendered), thread_([this] { run(); }) {}
        ~Stream() override { close(); }
        Status start() override {
            std::unique_lock<std::mutex> lock(m_);
            started_ = true;
            const std::uint64_t from = pulls_, pausesFrom = pauses_;
            cv_.notify_all();
            // Until its thread pulls, or a pause or close ends the start.
            cv_.wait(lock, [&] { return closed_ || pulls_ != from || pauses_ != pausesFrom; });
            return kNoErr;
        }
        void pause() override {
            std::unique_lock<std::mutex> lock(m_);
            started_ = false;
            ++pauses_;
            cv_.notify_all();
            cv_.wait(lock, [&] { return !rendering_; });
        }
        void close() override {
            {
                std::lock_guard<std::mutex> lock(m_);
                if (closed_) return;
                closed_ = true;
                started_ = false;
                cv_.notify_all();
            }
            thread_.join();
        }

    private:
        void run() {
            std::vector<std::uint8_t> out(256);
            std::unique_lock<std::mutex> lock(m_);
            for (;;) {
                cv_.wait(lock, [&] { return closed_ || started_; });
                if (closed_) return;
                rendering_ = true;
                ++pulls_;
                cv_.notify_all();
                lock.unlock();
                rendered_.add(queue_.render(out.data(), out.size()));
                lock.lock();
                rendering_ = false;
                cv_.notify_all();
            }
        }

        AudioOutputQueue& queue_;
        Rendered& rendered_;
        std::mutex m_;
        std::condition_variable cv_;
        bool started_ = false;
        bool rendering_ = false;
        bool closed_ = false;
        std::uint64_t pulls_ = 0;   // render calls begun
        std::uint64_t pauses_ = 0;  // pause calls made
        std::thread thread_;
    };
    Rendered rendered_;
};

// Two threads' calls on one queue and how far they got. The test's thread
// waits while they make progress; should they make none for a long time (a
// call that never returns), the program ends with the message, as no thread
// stuck in a call can be joined.
struct TwoThreads {
    std::mutex m;
    std::condition_variable cv;
    std::uint64_t progress = 0;  // calls returned by either thread
    std::uint64_t stops = 0;     // rounds of the stopping thread
    int done = 0;                // threads ended

    void step(bool stopped) {
        std::lock_guard<std::mutex> lock(m);
        ++progress;
        if (stopped) ++stops;
        cv.notify_all();
    }
    void finished() {
        std::lock_guard<std::mutex> lock(m);
        ++done;
        cv.notify_all();
    }
    // Waits until both threads have ended.
    void waitUntilBothEnd(const char* stuck) {
        std::unique_lock<std::mutex> lock(m);
        while (done < 2) {
            const std::uint64_t seen = progress;
            if (!cv.wait_for(lock, std::chrono::seconds(120), [&] { return done == 2 || progress != seen; })) {
                std::fprintf(stderr, "%s: no call returned in two minutes\n", stuck);
                std::fflush(stderr);
                std::_Exit(EXIT_FAILURE);
            }
        }
    }
};

// One thread stops the queue at once and primes it again, round after round,
// while another starts it again after every stop, with the device pulling on
// its own thread all along: the queue's buffers are never read from two
// threads, every call returns, and afterwards the queue plays when it says
// it runs.
TEST(OutputQueueThreadsTest, StartAndStopNowFromTwoThreadsWhileTheDeviceRenders) {
    constexpr int kRounds = 1000;
    auto device = std::make_shared<FreeRunningDevice>();
    std::unique_ptr<AudioOutputQueue> owned;
    // The buffers are filled once; after that they are only queued again.
    auto refill = [](AudioOutputQueue& q, AudioQueueBufferRef b) {
        q.enqueueBuffer(b);  // may meet a stop: then it stays free
    };
    ASSERT_EQ(AudioOutputQueue::create(kMono16, refill, owned, device), kNoErr);
    AudioOutputQueue& queue = *owned;
    std::vector<AudioQueueBufferRef> buffers;
    for (int i = 0; i < 4; ++i) {
        AudioQueueBufferRef b = nullptr;
        ASSERT_EQ(queue.allocateBuffer(128, &b), kNoErr);
        fillRamp(b, 0, 64);
        buffers.push_back(b);
    }
    auto prime = [&] {
        for (auto* b : buffers) queue.enqueueBuffer(b);  // one still queued says so
    };
    prime();
    TwoThreads threads;
    // Starts the queue once after each stop, while the other thread primes
    // it and stops it again.
    std::thread starter([&] {
        std::uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(threads.m);
                threads.cv.wait(lock, [&] { return threads.stops != seen || threads.done > 0; });
                if (threads.stops == seen) break;  // the stopping thread has ended
                seen = threads.stops;
            }
            queue.start();
            threads.step(false);
        }
        threads.finished();
    });
    std::thread stopper([&] {
        for (int i = 0; i < kRounds; ++i) {
            queue.stop(true);
            prime();
            threads.step(true);
        }
        threads.finished();
    });
    threads.waitUntilBothEnd("start() or stop(true)");
    starter.join();
    stopper.join();

    ASSERT_EQ(queue.start(), kNoErr);
    prime();
    EXPECT_TRUE(queue.isRunning());
    const std::uint64_t before = device->bytesRendered();
    EXPECT_TRUE(device->waitUntilRendered(before + 4096, 60)) << "the queue says it runs, but nothing plays";

    ASSERT_EQ(queue.stop(true), kNoErr);
    EXPECT_FALSE(queue.isRunning());
}

TEST(WavSinkTest, WritesEverythingPlayedInOrderAndStopsAfterQueuedBuffers) {
    zbtest::TempDir dir;
    const auto path = dir.path() / "speaker.wav";
    Events events;
    {
        auto sink = WavSink::create(path);
        std::unique_ptr<AudioOutputQueue> q;
        int next = 0, refills = 0;
        ASSERT_EQ(AudioOutputQueue::create(
                      kMono16,
                      [&](AudioOutputQueue& queue, AudioQueueBufferRef b) {
                          if (++refills > 5) {
                              queue.stop(false);
                              return;
                          }
                          fillRamp(b, next, 1000);
                          next += 1000;
                          queue.enqueueBuffer(b);
                      },
                      q, sink),
                  kNoErr);
        q->setRunningListener([&](AudioOutputQueue&, bool r) { events.add(r ? "running" : "stopped"); });
        for (int i = 0; i < 3; ++i) {
            AudioQueueBufferRef b;
            q->allocateBuffer(2000, &b);
            fillRamp(b, next, 1000);
            next += 1000;
            q->enqueueBuffer(b);
        }
        ASSERT_EQ(q->start(), kNoErr);
        ASSERT_TRUE(events.waitFor("stopped"));
        q.reset();
        EXPECT_EQ(sink->framesWritten(), 8000u);
        EXPECT_FALSE(std::filesystem::exists(path)) << "the file takes its name only when it is whole";
        EXPECT_TRUE(sink->finish().hasValue());
    }
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"speaker.wav"}) << "nothing left beside it";
    auto read = readWav(path);
    ASSERT_TRUE(read.hasValue()) << read.error().message;
    const WavData& data = *read;
    EXPECT_EQ(data.format.sampleRate, 44100u);
    EXPECT_EQ(data.format.channels, 1u);
    ASSERT_EQ(data.frames(), 8000u);
    for (int i = 0; i < 8000; i += 997) EXPECT_EQ(std::lround(data.samples[i] * 32768.0), i) << i;
}

// The disk fills up while the speaker file is written (a file-size limit,
// the signal that would end the process ignored, in a child process of its
// own so that the limit ends with it): the failure names the file and the
// system's reason, and nothing is left, neither under the file's name with
// a header that claims more than it holds nor beside it.
TEST(WavSinkTest, AFileCutShortByAFullDiskIsNotLeft) {
    namespace fs = std::filesystem;
    const bool inChild = zbtest::childPart().has_value();  // the parent's home then
    const fs::path folder = foundation::AppHome::home() / "full";
    const fs::path path = folder / "speaker.wav";
    const fs::path said = foundation::AppHome::home() / "said.txt";
    if (inChild) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto sink = WavSink::create(path);
        Events events;
        std::unique_ptr<AudioOutputQueue> q;
        int refills = 0;
        // 40 buffers of 4000 frames: 320 kB, five times the limit.
        const auto refill = [&](AudioOutputQueue& queue, AudioQueueBufferRef b) {
            if (++refills > 40) {
                queue.stop(false);
                return;
            }
            fillRamp(b, 0, 4000);
            queue.enqueueBuffer(b);
        };
        if (AudioOutputQueue::create(kMono16, refill, q, sink) != kNoErr) zbtest::endChild(2);
        q->setRunningListener([&](AudioOutputQueue&, bool r) { events.add(r ? "running" : "stopped"); });
        AudioQueueBufferRef b;
        q->allocateBuffer(8000, &b);
        fillRamp(b, 0, 4000);
        q->enqueueBuffer(b);
        if (q->start() != kNoErr || !events.waitFor("stopped", 60)) zbtest::endChild(3);
        q.reset();
        const auto finished = sink->finish();
        std::ofstream(said) << (finished.isError() ? finished.error().message : "finished");
        zbtest::endChild(0);
    }
    fs::create_directories(folder);
    ASSERT_EQ(zbtest::runChild("full disk"), 0);
    EXPECT_EQ(zbtest::readFile(said), "cannot write WAV file " + path.string() + ": File too large");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{});
}

TEST(WavSinkTest, PacedLikeADeviceAndConvertsFloatQueues) {
    zbtest::TempDir dir;
    const auto path = dir.path() / "paced.wav";
    auto sink = WavSink::create(path, WavSink::Pacing::RealTime);
    Events events;
    std::unique_ptr<AudioOutputQueue> q;
    const auto format = linearPCM(44100, 1, 32, true);
    ASSERT_EQ(AudioOutputQueue::create(format, [](AudioOutputQueue&, AudioQueueBufferRef) {}, q, sink), kNoErr);
    q->setRunningListener([&](AudioOutputQueue&, bool r) { events.add(r ? "running" : "stopped"); });
    AudioQueueBufferRef b;
    q->allocateBuffer(441 * 4 * 2, &b);  // 20 ms
    auto* f = static_cast<float*>(b->audioData);
    for (int i = 0; i < 882; ++i) f[i] = 0.5f;
    b->audioDataByteSize = 882 * 4;
    q->enqueueBuffer(b);
    q->stop(false);
    const auto t0 = std::chrono::steady_clock::now();
    q->start();
    ASSERT_TRUE(events.waitFor("stopped"));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(5));
    q.reset();

    // A second queue of another rate cannot share the file.
    std::unique_ptr<AudioOutputQueue> other;
    EXPECT_EQ(AudioOutputQueue::create(linearPCM(22050, 1), [](AudioOutputQueue&, AudioQueueBufferRef) {}, other,
                                       sink),
              kErrFormatNotSupported);
    ASSERT_TRUE(sink->finish().hasValue());
    auto read = readWav(path);
    ASSERT_TRUE(read.hasValue()) << read.error().message;
    const WavData& data = *read;
    ASSERT_EQ(data.frames(), 882u);
    EXPECT_NEAR(data.samples[0], 0.5f, 1e-3);
}

TEST(SdlOutputTest, PlaysOnTheDummyDevice) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto backend = std::make_shared<SdlOutputBackend>();
    Events events;
    std::unique_ptr<AudioOutputQueue> q;
    Status st = AudioOutputQueue::create(kMono16, [&](AudioOutputQueue&, AudioQueueBufferRef) { events.add("cb"); },
                                         q, backend);
    if (st == kErrNoDevice) GTEST_SKIP() << "SDL has no audio driver here";
    ASSERT_EQ(st, kNoErr);
    EXPECT_EQ(q->backendName(), "sdl");
    EXPECT_EQ(backend->playedOnDriver(), "dummy") << "the driver that plays to nothing, for the summary to say";
    q->setRunningListener([&](AudioOutputQueue&, bool r) { events.add(r ? "running" : "stopped"); });
    AudioQueueBufferRef b;
    q->allocateBuffer(2048, &b);
    fillRamp(b, 0, 1024);
    q->enqueueBuffer(b);
    q->stop(false);
    ASSERT_EQ(q->start(), kNoErr);
    EXPECT_TRUE(events.waitFor("stopped"));
    EXPECT_EQ(events.snapshot(), (std::vector<std::string>{"running", "cb", "stopped"}));
    q.reset();
}

// Where SDL finds no sound device, a queue plays to the back end given for
// that, paced on its clock: it runs, calls back and stops as on a device
// (here once the clock has passed its sound), and the SDL back end says
// that it played to no device. Without such a back end the queue cannot
// be made.
TEST(SdlOutputTest, WithoutADeviceAQueuePlaysToNoneOnTheGivenClock) {
    ::setenv("SDL_AUDIODRIVER", "none-at-all", 1);
    std::unique_ptr<AudioOutputQueue> q;
    EXPECT_EQ(AudioOutputQueue::create(kMono16, [](AudioOutputQueue&, AudioQueueBufferRef) {}, q,
                                       std::make_shared<SdlOutputBackend>()),
              kErrNoDevice);

    std::atomic<double> clock{0};
    auto backend = std::make_shared<SdlOutputBackend>(std::string(),
                                                      NullOutputBackend::create([&clock] { return clock.load(); }));
    EXPECT_FALSE(backend->playedWithoutDevice());
    EXPECT_EQ(backend->playedOnDriver(), "");
    Events events;
    ASSERT_EQ(AudioOutputQueue::create(kMono16, [&](AudioOutputQueue&, AudioQueueBufferRef) { events.add("cb"); },
                                       q, backend),
              kNoErr);
    EXPECT_TRUE(backend->playedWithoutDevice());
    q->setRunningListener([&](AudioOutputQueue&, bool r) { events.add(r ? "running" : "stopped"); });
    // 0.1 s of sound, the queue to stop after it.
    AudioQueueBufferRef b;
    ASSERT_EQ(q->allocateBuffer(4410 * 2, &b), kNoErr);
    fillRamp(b, 0, 4410);
    q->enqueueBuffer(b);
    q->stop(false);
    ASSERT_EQ(q->start(), kNoErr);
    // The clock stands at 0: the queue plays a device's first period and
    // waits for the clock to pass it.
    ASSERT_TRUE(clockfollowers::waitUntilCaughtUp(0, 60));
    EXPECT_TRUE(q->isRunning());
    EXPECT_GT(q->queuedBytes(), 0u);
    clock = 1.0;
    ASSERT_TRUE(events.waitFor("stopped", 60));
    EXPECT_EQ(events.snapshot(), (std::vector<std::string>{"running", "cb", "stopped"}));
    q.reset();
    ::unsetenv("SDL_AUDIODRIVER");
}

// Paced on a clock, a queue is not caught up with it while its callback
// thread still has to refill what was played or to tell that the queue
// stopped: whoever moves the clock waits for both, so that a callback that
// is late on a busy machine never lets the clock run past the sound.
TEST(PacedOutputTest, TheClockWaitsForTheRefillAndTheStopReport) {
    std::atomic<double> clock{0};
    auto backend = NullOutputBackend::create([&clock] { return clock.load(); });
    // Each step the callback thread takes waits until the test lets it go.
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> begun;
    int letGo = 0;
    auto step = [&](std::string what) {
        std::unique_lock<std::mutex> l(m);
        begun.push_back(std::move(what));
        cv.notify_all();
        const std::size_t mine = begun.size();
        cv.wait(l, [&] { return letGo >= static_cast<int>(mine); });
    };
    auto waitBegun = [&](std::size_t n) {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(60), [&] { return begun.size() >= n; });
    };
    auto release = [&] {
        std::lock_guard<std::mutex> l(m);
        ++letGo;
        cv.notify_all();
    };
    std::unique_ptr<AudioOutputQueue> q;
    ASSERT_EQ(AudioOutputQueue::create(kMono16,
                                       [&](AudioOutputQueue& queue, AudioQueueBufferRef) {
                                           step("cb");
                                           queue.stop(false);
                                       },
                                       q, backend),
              kNoErr);
    q->setRunningListener([&](AudioOutputQueue&, bool running) { step(running ? "running" : "stopped"); });
    // 10 ms of sound, played by 0.1 s on the clock.
    AudioQueueBufferRef b;
    ASSERT_EQ(q->allocateBuffer(441 * 2, &b), kNoErr);
    fillRamp(b, 0, 441);
    ASSERT_EQ(q->enqueueBuffer(b), kNoErr);
    ASSERT_EQ(q->start(), kNoErr);
    // The stream has played the buffer and, once it sees the clock past it,
    // has nothing to play: only the callback thread has work left, which a
    // wait of half a second does not see done.
    clock = 0.1;
    ASSERT_TRUE(waitBegun(1));
    EXPECT_FALSE(clockfollowers::waitUntilCaughtUp(0.1, 0.5)) << "the start is told";
    release();
    ASSERT_TRUE(waitBegun(2));
    EXPECT_FALSE(clockfollowers::waitUntilCaughtUp(0.1, 0.5)) << "the played buffer's callback runs";
    release();
    ASSERT_TRUE(waitBegun(3));
    EXPECT_FALSE(clockfollowers::waitUntilCaughtUp(0.1, 0.5)) << "the stop is told";
    release();
    EXPECT_TRUE(clockfollowers::waitUntilCaughtUp(0.1, 60));
    {
        std::lock_guard<std::mutex> l(m);
        EXPECT_EQ(begun, (std::vector<std::string>{"running", "cb", "stopped"}));
    }
    q.reset();
}

}  // namespace
