#pragma once

// Records the microphone into memory: 16-bit mono samples at a given rate,
// through an input queue of three 0.1 s buffers, until the memory is full.
// It can start at a later time. Main thread, except the input callback.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Classes/voice/CAXException.h"
#include "platform/audio/AudioInputQueue.h"
#include "platform/foundation/RunLoop.h"

class AQRecordToBuffer : public foundation::RunLoopTarget {
public:
    static constexpr int kNumberBuffers = 3;

    // `onFull` runs on the main run loop once `capacity` samples were recorded
    // (the queue has stopped by then); not after the recorder is gone.
    AQRecordToBuffer(double sampleRate, std::size_t capacity, std::function<void()> onFull);
    ~AQRecordToBuffer() override;
    AQRecordToBuffer(const AQRecordToBuffer&) = delete;
    AQRecordToBuffer& operator=(const AQRecordToBuffer&) = delete;

    // Sets up the queue and starts it at `startTime` on the main run loop's
    // clock (at once when none or past). A failure to set up is printed and
    // answered; a failure at the delayed start is printed.
    audio::Status startRecording(std::optional<double> startTime);
    // Stops at once; what was recorded stays.
    void stop();

    bool isRunning() const { return running_.load(); }
    std::size_t samplesFilled() const { return filled_.load(); }
    std::size_t capacity() const { return shared_->samples.size(); }
    double sampleRate() const { return format_.sampleRate; }
    std::optional<double> startTime() const { return startTime_; }
    // The samples recorded so far; call when the recorder has stopped.
    std::vector<std::int16_t> recordedSamples() const;

private:
    // What the input thread shares with the recorder.
    struct Shared {
        std::vector<std::int16_t> samples;
        std::atomic<std::size_t> filled{0};
        std::atomic<bool> running{false};
    };
    void startQueue();
    static void inputCallback(const std::shared_ptr<Shared>& shared, audio::AudioInputQueue& queue,
                              audio::AudioQueueBufferRef buffer, std::uint32_t numPackets,
                              const std::shared_ptr<std::function<void()>>& full);
    void disposeQueue();

    CAStreamBasicDescription format_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::atomic<std::size_t>& filled_ = shared_->filled;
    std::atomic<bool>& running_ = shared_->running;
    std::shared_ptr<std::function<void()>> onFull_;
    std::unique_ptr<audio::AudioInputQueue> queue_;
    audio::AudioQueueBufferRef buffers_[kNumberBuffers] = {};
    std::optional<double> startTime_;
};
