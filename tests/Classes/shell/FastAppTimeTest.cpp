// The fast app clock does not run ahead of the microphone file: after every
// step the input callback has had all the file's input due by the app time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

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

TEST(FastAppTime, AtRealTimePaceAStepServesPostedWorkThenMovesAppTimeByATick) {
    auto& loop = foundation::RunLoop::main();
    const double start = loop.now();
    double servedAt = -1;
    std::thread([&loop, &servedAt] { loop.post([&loop, &servedAt] { servedAt = loop.now(); }); }).join();
    const auto realStart = std::chrono::steady_clock::now();
    EXPECT_TRUE(fastapptime::step(fastapptime::Pace::RealTime));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count(),
              fastapptime::kTick)
        << "a tick of real time passed";
    EXPECT_EQ(servedAt, start) << "the posted work was served before app time moved";
    EXPECT_DOUBLE_EQ(loop.now(), start + fastapptime::kTick);
}

}  // namespace
