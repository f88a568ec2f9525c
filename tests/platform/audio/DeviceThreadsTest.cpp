// The devices' own threads (the microphone's capture callback, the speaker's
// render call, the input queue's hand-back from its callback) never wait for
// a lock the app's threads hold and never allocate: each takes what is ready
// and returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/AudioInputQueue.h"
#include "platform/audio/AudioOutputQueue.h"
#include "platform/audio/DeviceCapture.h"
#include "platform/audio/TestOutputBackend.h"
#include "support/AllocationWatch.h"

namespace {

using namespace audio;

std::vector<std::int16_t> countingFrom(int first, std::size_t n) {
    std::vector<std::int16_t> v(n);
    std::iota(v.begin(), v.end(), static_cast<std::int16_t>(first));
    return v;
}

// Runs `call` on a thread of its own, as a device's thread runs it, while
// the test thread holds `held`. Answers whether the call returned while the
// lock was still held (waiting at most 20 s for it); the lock is let go
// before the answer, so that a call that waited for it finishes too.
template <class Call>
bool returnsWhileHeld(std::unique_lock<std::mutex> held, Call call) {
    EXPECT_TRUE(held.owns_lock());
    auto running = std::async(std::launch::async, std::move(call));
    const bool returned = running.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    held.unlock();
    running.get();
    return returned;
}

// --- the microphone's capture callback ---

TEST(DeviceCaptureTest, ADeliveryNeverWaitsForTheReadingSide) {
    DeviceCapture capture(2, 1000);
    capture.startCapture();
    const auto first = countingFrom(0, 300);
    const auto second = countingFrom(300, 200);
    EXPECT_TRUE(returnsWhileHeld(capture.holdLock(), [&] {
        capture.deliver(first.data(), 600);
        capture.deliver(second.data(), 400);
    })) << "the capture callback waited for the reader's lock";
    std::vector<std::int16_t> got(500);
    EXPECT_EQ(capture.framesWaiting(), 500u);
    EXPECT_EQ(capture.read(got.data(), 500), 500u);
    EXPECT_EQ(got, countingFrom(0, 500));
}

TEST(DeviceCaptureTest, DeliveringAndReadingAllocateNothing) {
    DeviceCapture capture(4, 1000);  // stereo 16-bit frames
    capture.startCapture();
    const auto block = countingFrom(0, 2 * 333);
    std::vector<std::int16_t> got(2 * 333);
    long allocations = 0;
    for (int round = 0; round < 50; ++round) {  // round the ring many times
        alloc_watch::startCounting();
        capture.deliver(block.data(), block.size() * 2);
        const std::uint32_t n = capture.read(got.data(), 333);
        allocations += alloc_watch::stopCounting();
        ASSERT_EQ(n, 333u);
        ASSERT_EQ(got, block) << "round " << round;
    }
    EXPECT_EQ(allocations, 0);
}

// A full ring keeps what came first: the reader gets an unbroken stretch,
// and what found no room is dropped and counted.
TEST(DeviceCaptureTest, AFullRingKeepsWhatCameFirstAndCountsWhatItDrops) {
    DeviceCapture capture(2, 1000);
    capture.startCapture();
    const auto samples = countingFrom(0, 1600);
    capture.deliver(samples.data(), 800 * 2);
    capture.deliver(samples.data() + 800, 800 * 2);
    capture.deliver(samples.data(), 3);  // a frame and a half: the half is no frame
    EXPECT_EQ(capture.droppedFrames(), 601u);
    std::vector<std::int16_t> got(1000);
    EXPECT_EQ(capture.read(got.data(), 1000), 1000u);
    EXPECT_EQ(got, countingFrom(0, 1000));

    // Nothing is taken while not capturing, and a stop lets a reader return
    // with what there is.
    capture.stopCapture();
    capture.deliver(samples.data(), 20);
    EXPECT_EQ(capture.read(got.data(), 10), 0u);
    EXPECT_EQ(capture.droppedFrames(), 601u);
}

// The device's thread and the queue's thread at full speed: what the reader
// gets is the sequence in order, without repeats, and with what was dropped
// it makes up everything delivered.
TEST(DeviceCaptureTest, TwoThreadsPassACountingSequenceInOrder) {
    DeviceCapture capture(4, 512);
    capture.startCapture();
    constexpr std::uint32_t kFrames = 200000;
    std::atomic<bool> deliveredAll{false};
    std::thread device([&] {
        std::vector<std::uint32_t> chunk(97);
        for (std::uint32_t next = 0; next < kFrames;) {
            const std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(chunk.size()), kFrames - next);
            for (std::uint32_t i = 0; i < n; ++i)
                chunk[i] = next + i;
            capture.deliver(chunk.data(), n * 4);
            next += n;
        }
        deliveredAll = true;
        capture.stopCapture();
    });
    std::vector<std::uint32_t> got(300);
    std::uint64_t read = 0;
    std::int64_t last = -1;
    bool inOrder = true;
    for (;;) {
        const bool finished = deliveredAll.load();
        const std::uint32_t n = capture.read(got.data(), 300);
        for (std::uint32_t i = 0; i < n; ++i) {
            inOrder = inOrder && static_cast<std::int64_t>(got[i]) > last;
            last = got[i];
        }
        read += n;
        if (n == 0 && finished)
            break;
    }
    device.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(read + capture.droppedFrames(), kFrames);
}

TEST(DeviceCaptureTest, ACancelEndsAWaitingRead) {
    DeviceCapture capture(2, 1000);
    capture.startCapture();
    std::vector<std::int16_t> got(100);
    auto reading = std::async(std::launch::async, [&] { return capture.read(got.data(), 100); });
    capture.cancel();
    EXPECT_EQ(reading.get(), 0u);
    capture.startCapture();  // forgets the cancel
    const auto samples = countingFrom(5, 100);
    capture.deliver(samples.data(), 200);
    EXPECT_EQ(capture.read(got.data(), 100), 100u);
    EXPECT_EQ(got, samples);
}

// --- the speaker's render call ---

class SpeakerThreadTest : public testing::Test {
protected:
    const StreamBasicDescription format_ = linearPCM(11025, 1);
    std::shared_ptr<TestOutputBackend> backend_ = TestOutputBackend::create();
    std::unique_ptr<AudioOutputQueue> queue_;
    std::vector<AudioQueueBufferRef> buffers_;
    std::mutex eventsMutex_;
    std::vector<std::string> events_;

    void makeQueue(AudioOutputQueue::OutputCallback callback, std::uint32_t bytes) {
        ASSERT_EQ(AudioOutputQueue::create(format_, std::move(callback), queue_, backend_), kNoErr);
        queue_->setRunningListener([this](AudioOutputQueue&, bool running) {
            std::lock_guard lock(eventsMutex_);
            events_.push_back(running ? "running" : "stopped");
        });
        for (int i = 0; i < 3; ++i) {
            AudioQueueBufferRef b = nullptr;
            ASSERT_EQ(queue_->allocateBuffer(bytes, &b), kNoErr);
            buffers_.push_back(b);
        }
    }
    void fill(AudioQueueBufferRef b, int first, std::size_t frames) {
        const auto samples = countingFrom(first, frames);
        std::copy(samples.begin(), samples.end(), static_cast<std::int16_t*>(b->audioData));
        b->audioDataByteSize = static_cast<std::uint32_t>(frames * 2);
    }
    std::vector<std::string> events() {
        std::lock_guard lock(eventsMutex_);
        return events_;
    }
};

// The app holds the queue's lock (an enqueue, a stop, a query) just when the
// device asks for samples: the device gets what is queued all the same, and
// a queue that was asked to stop after its buffers stops there.
TEST_F(SpeakerThreadTest, RenderTakesWhatIsQueuedWhileTheAppHoldsTheQueueLock) {
    makeQueue([this](AudioOutputQueue&, AudioQueueBufferRef b) {
        std::lock_guard lock(eventsMutex_);
        events_.push_back("played " + std::to_string(b == buffers_[0] ? 0 : 1));
    }, 400);
    fill(buffers_[0], 0, 100);
    fill(buffers_[1], 100, 100);
    ASSERT_EQ(queue_->enqueueBuffer(buffers_[0]), kNoErr);
    ASSERT_EQ(queue_->enqueueBuffer(buffers_[1]), kNoErr);
    ASSERT_EQ(queue_->start(), kNoErr);

    std::vector<std::int16_t> out(150);
    std::size_t n = 0;
    EXPECT_TRUE(returnsWhileHeld(queue_->holdLock(), [&] { n = queue_->render(out.data(), 300); }))
        << "the render call waited for the app's lock";
    EXPECT_EQ(n, 300u);
    EXPECT_EQ(out, countingFrom(0, 150));

    ASSERT_EQ(queue_->stop(false), kNoErr);
    std::fill(out.begin(), out.end(), 0);
    EXPECT_TRUE(returnsWhileHeld(queue_->holdLock(), [&] { n = queue_->render(out.data(), 300); }));
    EXPECT_EQ(n, 100u) << "the rest of the second buffer";
    EXPECT_EQ(std::vector<std::int16_t>(out.begin(), out.begin() + 50), countingFrom(150, 50));
    queue_->waitForCallbacks();
    EXPECT_FALSE(queue_->isRunning());
    EXPECT_EQ(events(), (std::vector<std::string>{"running", "played 0", "played 1", "stopped"}));
}

TEST_F(SpeakerThreadTest, RenderAllocatesNothing) {
    constexpr std::size_t kFrames = 256;
    int next = 0;
    makeQueue([&](AudioOutputQueue& q, AudioQueueBufferRef b) {
        fill(b, next, kFrames);
        next += static_cast<int>(kFrames);
        q.enqueueBuffer(b);
    }, kFrames * 2);
    for (auto* b : buffers_) {
        fill(b, next, kFrames);
        next += static_cast<int>(kFrames);
        ASSERT_EQ(queue_->enqueueBuffer(b), kNoErr);
    }
    ASSERT_EQ(queue_->start(), kNoErr);
    ASSERT_EQ(queue_->setVolume(0.5f), kNoErr);
    std::vector<std::int16_t> out(kFrames);
    long allocations = 0;
    for (int i = 0; i < 400; ++i) {
        alloc_watch::startCounting();
        const std::size_t n = queue_->render(out.data(), kFrames * 2);
        allocations += alloc_watch::stopCounting();
        ASSERT_EQ(n, kFrames * 2);
        // The buffer played is refilled and queued again by its callback.
        queue_->waitForCallbacks();
        ASSERT_EQ(out.front(), static_cast<std::int16_t>(std::lround(static_cast<std::int16_t>(i * kFrames) * 0.5)))
            << "buffer " << i;
    }
    EXPECT_EQ(allocations, 0);
}

// --- the input queue's hand-back from its callback ---

// The app holds the queue's lock while its input callback hands the buffer
// back: the hand-back does not wait, and the buffer is the queue's again.
TEST(MicrophoneThreadTest, TheCallbackHandsItsBufferBackWhileTheAppHoldsTheQueueLock) {
    InputConfig config;
    config.source = InputSource::Test;
    setInputConfig(config);
    std::latch entered(1);
    std::latch held(1);
    std::promise<std::vector<Status>> handedBack;
    AudioQueueBufferRef foreign = nullptr;
    std::unique_ptr<AudioInputQueue> other;
    ASSERT_EQ(AudioInputQueue::newInput(
                  linearPCM(11025, 1), [](AudioInputQueue&, AudioQueueBufferRef, const AudioTimeStamp&, std::uint32_t,
                                          const StreamPacketDescription*) {},
                  other),
              kNoErr);
    ASSERT_EQ(other->allocateBuffer(64, &foreign), kNoErr);
    bool first = true;
    std::vector<AudioQueueBufferRef> order;
    std::unique_ptr<AudioInputQueue> queue;
    ASSERT_EQ(AudioInputQueue::newInput(
                  linearPCM(11025, 1),
                  [&](AudioInputQueue& q, AudioQueueBufferRef b, const AudioTimeStamp&, std::uint32_t,
                      const StreamPacketDescription*) {
                      if (!first) {
                          order.push_back(b);
                          q.enqueueBuffer(b);
                          return;
                      }
                      first = false;
                      entered.count_down();
                      held.wait();
                      std::vector<Status> statuses;
                      statuses.push_back(q.enqueueBuffer(b));
                      statuses.push_back(q.enqueueBuffer(b));
                      statuses.push_back(q.enqueueBuffer(foreign));
                      handedBack.set_value(statuses);
                  },
                  queue),
              kNoErr);
    std::vector<AudioQueueBufferRef> buffers(2);
    for (auto& b : buffers) {
        ASSERT_EQ(queue->allocateBuffer(200, &b), kNoErr);
        ASSERT_EQ(queue->enqueueBuffer(b), kNoErr);
    }
    ASSERT_EQ(queue->start(), kNoErr);
    const auto samples = countingFrom(0, 100);
    auto device = std::async(std::launch::async, [&] { return TestInput::pump(samples.data(), 100); });
    entered.wait();
    auto statuses = handedBack.get_future();
    {
        auto lock = queue->holdLock();
        held.count_down();
        const bool returned = statuses.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        lock.unlock();
        EXPECT_TRUE(returned) << "the input callback waited for the app's lock";
    }
    EXPECT_EQ(statuses.get(), (std::vector<Status>{kNoErr, kErrBufferEnqueuedTwice, kErrInvalidBuffer}));
    EXPECT_EQ(device.get(), 100);
    EXPECT_EQ(TestInput::enqueuedBuffers(), 2u);
    // The buffers come round in the order they went back: the second one,
    // then the one handed back.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(TestInput::pump(samples.data(), 10), 10);
    EXPECT_EQ(order, (std::vector<AudioQueueBufferRef>{buffers[1], buffers[0]}));
    queue->dispose(true);
    other->dispose(true);
}

TEST(MicrophoneThreadTest, DeliveringAndHandingBackAllocateNothing) {
    InputConfig config;
    config.source = InputSource::Test;
    setInputConfig(config);
    std::int64_t sum = 0;
    std::unique_ptr<AudioInputQueue> queue;
    ASSERT_EQ(AudioInputQueue::newInput(linearPCM(11025, 1),
                                        [&](AudioInputQueue& q, AudioQueueBufferRef b, const AudioTimeStamp&,
                                            std::uint32_t n, const StreamPacketDescription*) {
                                            const auto* s = static_cast<const std::int16_t*>(b->audioData);
                                            for (std::uint32_t i = 0; i < n; ++i)
                                                sum += s[i];
                                            q.enqueueBuffer(b);
                                        },
                                        queue),
              kNoErr);
    for (int i = 0; i < 3; ++i) {
        AudioQueueBufferRef b = nullptr;
        ASSERT_EQ(queue->allocateBuffer(2206, &b), kNoErr);
        ASSERT_EQ(queue->enqueueBuffer(b), kNoErr);
    }
    ASSERT_EQ(queue->start(), kNoErr);
    const auto samples = countingFrom(0, 1103);
    long allocations = 0;
    for (int i = 0; i < 100; ++i) {
        alloc_watch::startCounting();
        const long n = TestInput::pump(samples.data(), 1103);
        allocations += alloc_watch::stopCounting();
        ASSERT_EQ(n, 1103);
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(sum, 100LL * (1102LL * 1103LL / 2));
    queue->dispose(true);
}

}  // namespace

namespace {

// The FIFOs between a queue and the device are made with the queue, for a
// fixed number of buffers: a buffer beyond them is refused, and the queue
// goes on with the ones it has.
TEST(DeviceQueueBuffersTest, AQueueAllocatesAtMostTheBuffersItsFifosHold) {
    InputConfig config;
    config.source = InputSource::Test;
    setInputConfig(config);
    std::unique_ptr<AudioInputQueue> input;
    ASSERT_EQ(AudioInputQueue::newInput(
                  linearPCM(11025, 1), [](AudioInputQueue&, AudioQueueBufferRef, const AudioTimeStamp&, std::uint32_t,
                                          const StreamPacketDescription*) {},
                  input),
              kNoErr);
    std::unique_ptr<AudioOutputQueue> output;
    ASSERT_EQ(AudioOutputQueue::create(linearPCM(11025, 1), [](AudioOutputQueue&, AudioQueueBufferRef) {}, output,
                                       TestOutputBackend::create()),
              kNoErr);
    AudioQueueBufferRef b = nullptr;
    for (std::size_t i = 0; i < AudioInputQueue::kMaxBuffers; ++i) {
        ASSERT_EQ(input->allocateBuffer(16, &b), kNoErr);
        ASSERT_EQ(input->enqueueBuffer(b), kNoErr);
    }
    EXPECT_EQ(input->allocateBuffer(16, &b), kErrParam);
    EXPECT_EQ(b, nullptr);
    for (std::size_t i = 0; i < AudioOutputQueue::kMaxBuffers; ++i) {
        ASSERT_EQ(output->allocateBuffer(16, &b), kNoErr);
        b->audioDataByteSize = 16;
        ASSERT_EQ(output->enqueueBuffer(b), kNoErr);
    }
    EXPECT_EQ(output->allocateBuffer(16, &b), kErrParam);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(output->queuedBytes(), 16 * AudioOutputQueue::kMaxBuffers);

    ASSERT_EQ(input->start(), kNoErr);
    EXPECT_EQ(TestInput::enqueuedBuffers(), AudioInputQueue::kMaxBuffers);
    const std::int16_t samples[8] = {};
    EXPECT_EQ(TestInput::pump(samples, 8), 8);
    input->dispose(true);
}

}  // namespace
