// The fast app clock does not run ahead of the microphone file: after every
// step the input callback has had all the file's input due by the app time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Classes/shell/FastAppTime.h"
#include "platform/audio/AudioInputQueue.h"
#include "platform/audio/WavFile.h"
#include "platform/foundation/RunLoop.h"
#include "support/TestSupport.h"

namespace {

TEST(FastAppTimeTest, AStepEndsOnlyOnceTheMicrophoneFileHasDeliveredWhatIsDue) {
    zbtest::TempDir dir;
    const auto path = dir.path() / "voice.wav";
    std::vector<std::int16_t> samples(11025 * 2);  // 2 s
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i % 1000);
    ASSERT_TRUE(audio::writeWav16(path, samples.data(), samples.size(), 11025, 1).hasValue());
    audio::rewindInputFile();
    audio::InputConfig config;
    config.source = audio::InputSource::WavFile;
    config.wavPath = path;
    config.paced = true;
    config.clock = [] { return foundation::RunLoop::main().now(); };
    audio::setInputConfig(config);

    // A microphone of 0.1 s buffers, as the character screen's.
    auto delivered = std::make_shared<std::atomic<std::size_t>>(0);
    std::unique_ptr<audio::AudioInputQueue> queue;
    ASSERT_EQ(audio::AudioInputQueue::newInput(
                  audio::linearPCM(11025, 1),
                  [delivered](audio::AudioInputQueue& q, audio::AudioQueueBufferRef buffer, const audio::AudioTimeStamp&,
                              std::uint32_t frames, const audio::StreamPacketDescription*) {
                      *delivered += frames;
                      q.enqueueBuffer(buffer);
                  },
                  queue),
              audio::kNoErr);
    for (int i = 0; i < 3; ++i) {
        audio::AudioQueueBufferRef buffer = nullptr;
        ASSERT_EQ(queue->allocateBuffer(2206, &buffer), audio::kNoErr);
        ASSERT_EQ(queue->enqueueBuffer(buffer), audio::kNoErr);
    }
    auto& loop = foundation::RunLoop::main();
    const double start = loop.now();
    ASSERT_EQ(queue->start(), audio::kNoErr);
    for (int step = 1; step <= 25; ++step) {
        EXPECT_TRUE(fastapptime::step(fastapptime::Pace::Fast));
        const double appTime = loop.now() - start;
        // Whole buffers, and the file's last, shorter one once its end is due.
        const auto framesByNow = static_cast<std::size_t>(appTime * 11025 + 1e-6);
        const std::size_t due = framesByNow >= samples.size() ? samples.size() : framesByNow / 1103 * 1103;
        EXPECT_EQ(delivered->load(), due) << "after " << appTime << " s of app time";
    }
    queue->dispose(true);
    audio::rewindInputFile();
}

TEST(FastAppTime, WhilePreparingAppTimeStandsStillAndPostedWorkIsServed) {
    auto& loop = foundation::RunLoop::main();
    const double start = loop.now();
    bool timerFired = false;
    bool postedServed = false;
    int target = 0;
    loop.performAfter(&target, "timer", 0.05, [&] { timerFired = true; });
    std::thread([&loop, &postedServed] { loop.post([&postedServed] { postedServed = true; }); }).join();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(fastapptime::step(fastapptime::Pace::Preparing));
    EXPECT_EQ(loop.now(), start);
    EXPECT_TRUE(postedServed);
    EXPECT_FALSE(timerFired) << "no app time passed";
    EXPECT_TRUE(fastapptime::step(fastapptime::Pace::Fast));
    EXPECT_TRUE(timerFired);
    loop.cancelAll(&target);
}

// A worker reports its progress in posts; a step at its pace serves them until
// the progress has moved on, however long that takes, then moves app time on
// by one tick.
TEST(FastAppTime, AtProgressPaceAStepServesTheWorkersPostsUntilItMovedOnThenMovesAppTimeByATick) {
    auto& loop = foundation::RunLoop::main();
    const double start = loop.now();
    double shown = 0;
    std::vector<double> servedAt;
    std::mutex m;
    std::condition_variable cv;
    int asked = 0;
    std::thread worker([&] {
        for (int part = 1; part <= 4; ++part) {
            {
                // Each report waits until the step before it was taken, so the
                // worker is slower than any step that does not wait for it.
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return asked >= (part + 1) / 2; });
            }
            loop.post([&, part] {
                shown = 0.05 * part;
                servedAt.push_back(loop.now());
            });
        }
    });
    double from = 0;
    for (int i = 1; i <= 2; ++i) {
        {
            std::lock_guard lock(m);
            asked = i;
        }
        cv.notify_all();
        EXPECT_TRUE(fastapptime::step(fastapptime::Pace::Progress,
                                      [&] { return shown >= from + fastapptime::kProgressStep - 1e-9; }));
        EXPECT_DOUBLE_EQ(shown, 0.1 * i) << "step " << i << " waited for two reports";
        EXPECT_DOUBLE_EQ(loop.now(), start + i * fastapptime::kTick);
        from = shown;
    }
    worker.join();
    EXPECT_EQ(servedAt, (std::vector<double>{start, start, start + fastapptime::kTick, start + fastapptime::kTick}))
        << "each report was served before app time moved on";
}

}  // namespace
