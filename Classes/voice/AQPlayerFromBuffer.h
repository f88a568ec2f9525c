#pragma once

// A stand-alone output player for samples in memory (16-bit mono), used by
// the toy tone code player. It plays through its own output queue with three
// buffers of 16384 samples and tells its owner on the main thread when the
// queue has stopped.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Classes/voice/CAXException.h"
#include "platform/audio/AudioOutputQueue.h"

class AQPlayerFromBuffer {
public:
    static constexpr int kNumberBuffers = 3;
    static constexpr std::uint32_t kPacketsPerBuffer = 16384;

    // Told on the main thread that a play ended (normally: it ran to its
    // end), with this player's id; the owner binds it weakly.
    using DidFinish = std::function<void(bool finishedNormally, std::uint64_t playerId)>;

    explicit AQPlayerFromBuffer(DidFinish didFinish);
    ~AQPlayerFromBuffer();
    AQPlayerFromBuffer(const AQPlayerFromBuffer&) = delete;
    AQPlayerFromBuffer& operator=(const AQPlayerFromBuffer&) = delete;

    // Plays `samples` at `sampleRate`. `startTime` is a time on the main run
    // loop's clock (RunLoop::now()); none, or one already past, starts at
    // once. Answers the status of the queue's creation or start; a failure
    // is also printed as the audio error line.
    audio::Status play(std::vector<std::int16_t> samples, double sampleRate,
                       std::optional<double> startTime = std::nullopt);
    // Disposes the queue at once and releases the samples.
    void dispose();

    bool isRunning() const { return state_->isRunning.load() != 0; }
    bool finishedNormally() const { return state_->finishedNormally.load(); }
    bool isReady() const { return ready_; }
    // Tells this player's reports apart from those of players before it.
    std::uint64_t playerId() const { return playerId_; }

private:
    // What the queue's thread shares with the player.
    struct State {
        std::vector<std::int16_t> data;
        std::uint32_t packetsPerBuffer = kPacketsPerBuffer;
        std::atomic<std::int64_t> position{0};
        std::atomic<std::uint32_t> isRunning{0};
        std::atomic<bool> stopped{false};
        std::atomic<bool> finishedNormally{false};
        bool loop = false;
    };

    static void fillBuffer(State& state, audio::AudioOutputQueue& queue, audio::AudioQueueBufferRef buffer);
    void startQueue();

    const DidFinish didFinish_;
    std::unique_ptr<audio::AudioOutputQueue> queue_;
    audio::AudioQueueBufferRef buffers_[kNumberBuffers] = {};
    CAStreamBasicDescription dataFormat_;
    bool ready_ = false;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    bool delayedStart_ = false;
    const std::uint64_t playerId_;
};
