/*
 * Plays one block of 16-bit samples through an output queue of its own and reports the end on the
 * main thread. play() creates the queue, fills its buffers and starts it at once or through the
 * run loop; from then on the queue's callback refills buffers with fillBuffer. When the samples
 * run out, fillBuffer stops the queue, and the running listener posts didFinish. The callback and
 * the listener work on the shared State, not on the player, so neither needs the player to be
 * alive.
 */
#include "Classes/voice/AQPlayerFromBuffer.h"

#include <algorithm>
#include <cstring>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TaskRunner.h"

namespace {

std::atomic<std::uint64_t> gNextBufferPlayerId{1};

}  // namespace

AQPlayerFromBuffer::AQPlayerFromBuffer(DidFinish didFinish)
    : didFinish_(std::move(didFinish)), playerId_(gNextBufferPlayerId.fetch_add(1)) {}

AQPlayerFromBuffer::~AQPlayerFromBuffer() { dispose(); }

// Serves both the first fill in play() and the queue's callback. Positions count samples, buffer
// sizes count bytes: 40000 samples go out as 16384, 16384 and 7232, and the next call finds
// nothing left.
void AQPlayerFromBuffer::fillBuffer(State& state, audio::AudioOutputQueue& queue, audio::AudioQueueBufferRef buffer) {
    if (state.stopped.load()) return;
    const auto total = static_cast<std::int64_t>(state.data.size());
    std::int64_t position = state.position.load();
    const auto count = static_cast<std::uint32_t>(
        std::min<std::int64_t>(state.packetsPerBuffer, std::max<std::int64_t>(0, total - position)));
    if (count == 0) {
        if (!state.loop) {
            state.stopped = true;
            // Set before the stop, because the running listener reads it to tell a normal end from
            // a broken one.
            state.finishedNormally = true;
            queue.stop(false);
        } else {
            state.position = 0;
        }
        return;
    }
    std::memcpy(buffer->audioData, state.data.data() + position, count * sizeof(std::int16_t));
    buffer->audioDataByteSize = count * static_cast<std::uint32_t>(sizeof(std::int16_t));
    queue.enqueueBuffer(buffer);
    state.position = position + count;
}

audio::Status AQPlayerFromBuffer::play(std::vector<std::int16_t> samples, double sampleRate,
                                       std::optional<double> startTime) {
    try {
        state_->data = std::move(samples);
        state_->position = 0;
        dataFormat_ = audio::linearPCM(sampleRate, 1, 16);

        std::shared_ptr<State> state = state_;
        throwIfAudioError(audio::AudioOutputQueue::create(
                              dataFormat_,
                              [state](audio::AudioOutputQueue& queue, audio::AudioQueueBufferRef buffer) {
                                  fillBuffer(*state, queue, buffer);
                              },
                              queue_),
                          "AudioQueueNew failed");
        state_->packetsPerBuffer = kPacketsPerBuffer;

        // The running state; a stop is handed to the owner on the main thread.
        const std::uint64_t self = playerId_;
        // The listener and the task it posts carry copies of didFinish and the id instead of this,
        // so a report can still arrive after the player is destroyed.
        queue_->setRunningListener([state, didFinish = didFinish_, self](audio::AudioOutputQueue&, bool running) {
            state->isRunning = running ? 1 : 0;
            if (running) return;
            bool normally = state->finishedNormally.load();
            foundation::TaskRunner::main().post([didFinish, self, normally] {
                if (didFinish) didFinish(normally, self);
            });
        });

        // fillBuffer copies up to 16384 * 2 = 32768 bytes into a buffer, so each must hold a full
        // load.
        const std::uint32_t bufferBytes = kPacketsPerBuffer * dataFormat_.bytesPerPacket;
        for (auto& buffer : buffers_)
            throwIfAudioError(queue_->allocateBuffer(bufferBytes, &buffer), "AudioQueueAllocateBuffer failed");
        throwIfAudioError(queue_->setVolume(1.0f), "set queue volume");

        ready_ = true;
        // Both flags are cleared before the first fill: fillBuffer returns at once while stopped
        // is set, and with no samples it sets both itself, which a later reset would wipe out.
        state_->stopped = false;
        state_->finishedNormally = false;
        for (auto* buffer : buffers_) fillBuffer(*state_, *queue_, buffer);
        // Set before the start, so isRunning() already answers true while a delayed start is
        // waiting.
        state_->isRunning = 1;

        auto& loop = foundation::RunLoop::main();
        if (startTime && *startTime > loop.now()) {
            delayedStart_ = true;
            // The task uses this, so it is registered under this as its key, which lets dispose()
            // cancel it before the player goes.
            loop.performAfter(this, "start", *startTime - loop.now(), [this] {
                delayedStart_ = false;
                startQueue();
            });
            return audio::kNoErr;
        }
        audio::Status status = queue_->start();
        if (status != audio::kNoErr) state_->isRunning = 0;
        return status;
    } catch (const CAXException& e) {
        // Nothing is posted to didFinish here; the caller learns of the failure from the returned
        // status.
        e.print();
        state_->isRunning = 0;
        return e.status();
    }
}

// Runs after play() has already answered kNoErr, so a failed start can only be reported through
// didFinish.
void AQPlayerFromBuffer::startQueue() {
    if (!queue_) return;
    if (queue_->start() != audio::kNoErr) {
        state_->isRunning = 0;
        const std::uint64_t self = playerId_;
        foundation::TaskRunner::main().post([didFinish = didFinish_, self] {
            if (didFinish) didFinish(false, self);
        });
    }
}

// The pending start is cancelled first because it uses this. The queue goes before the samples
// because its callback reads them. A repeated call, such as the destructor's after an explicit
// one, finds no queue left to dispose.
void AQPlayerFromBuffer::dispose() {
    if (delayedStart_) {
        foundation::RunLoop::main().cancelAll(this);
        delayedStart_ = false;
    }
    if (queue_) {
        queue_->dispose();
        queue_.reset();
    }
    for (auto& buffer : buffers_) buffer = nullptr;
    state_->isRunning = 0;
    state_->data.clear();
    state_->data.shrink_to_fit();
    ready_ = false;
}
