/*
 * Fills a fixed block of memory with microphone samples and reports once it is full. Each start
 * disposes of any earlier queue, builds a new one and starts it now or through a delayed call.
 * From then on the input thread appends to the block and advances its fill count. That thread
 * works on shared state held by reference count rather than on the recorder, and the full notice
 * reaches the main thread as a posted task.
 */
#include "Classes/voice/AQRecordToBuffer.h"

#include <algorithm>
#include <cstring>

#include "platform/foundation/TaskRunner.h"

AQRecordToBuffer::AQRecordToBuffer(double sampleRate, std::size_t capacity, std::function<void()> onFull)
    : format_(audio::linearPCM(sampleRate, 1, 16)),
      onFull_(std::make_shared<std::function<void()>>(std::move(onFull))) {
    // Sized once here, so the input thread never reallocates; the vector's size also serves as the
    // capacity.
    shared_->samples.assign(capacity, 0);
}

AQRecordToBuffer::~AQRecordToBuffer() {
    // Dropping the sole lasting owner first makes the weak lock fail in a notice still waiting on
    // the main thread.
    onFull_.reset();
    disposeQueue();
}

audio::Status AQRecordToBuffer::startRecording(std::optional<double> startTime) {
    try {
        disposeQueue();
        filled_ = 0;
        std::weak_ptr<std::function<void()>> full = onFull_;
        auto shared = shared_;
        auto notify = std::make_shared<std::function<void()>>([full] {
            foundation::TaskRunner::main().post([full] {
                if (auto fn = full.lock(); fn && *fn) (*fn)();
            });
        });
        throwIfAudioError(audio::AudioInputQueue::newInput(
                              format_,
                              [shared, notify](audio::AudioInputQueue& queue, audio::AudioQueueBufferRef buffer,
                                               const audio::AudioTimeStamp&, std::uint32_t numPackets,
                                               const audio::StreamPacketDescription*) {
                                  inputCallback(shared, queue, buffer, numPackets, notify);
                              },
                              queue_),
                          "AudioQueueNewInput failed");
        // Whole frames times two bytes: at 11025 Hz, 1102.5 is cut to 1102 frames, giving 2204
        // bytes.
        const auto bytes = static_cast<std::uint32_t>(format_.sampleRate * 0.1) * 2;
        for (auto& buffer : buffers_) {
            throwIfAudioError(queue_->allocateBuffer(bytes, &buffer), "AudioQueueAllocateBuffer failed");
            throwIfAudioError(queue_->enqueueBuffer(buffer), "AudioQueueEnqueueBuffer failed");
        }
    } catch (const CAXException& e) {
        e.print();
        disposeQueue();
        return e.status();
    }
    startTime_ = startTime;
    const double delay = startTime ? *startTime - foundation::RunLoop::main().now() : 0.0;
    if (delay > 0)
        performAfter("start", delay, [this] { startQueue(); });
    else
        startQueue();
    return audio::kNoErr;
}

void AQRecordToBuffer::startQueue() {
    if (!queue_) return;
    // Set before the start, because the callback discards input while this is false.
    running_ = true;
    const audio::Status st = queue_->start();
    if (st != audio::kNoErr) {
        running_ = false;
        CAXException("AudioQueueStart failed", st).print();
    }
}

void AQRecordToBuffer::inputCallback(const std::shared_ptr<Shared>& shared, audio::AudioInputQueue& queue,
                                     audio::AudioQueueBufferRef buffer, std::uint32_t numPackets,
                                     const std::shared_ptr<std::function<void()>>& full) {
    if (!shared->running) return;
    const std::size_t filled = shared->filled.load();
    const std::size_t room = shared->samples.size() - filled;
    const std::size_t given = std::min<std::size_t>(numPackets, buffer->audioDataByteSize / 2);
    // With a capacity of 2500 and buffers of 1102, the third finds room for 296 and the rest of it
    // is dropped.
    const std::size_t n = std::min(room, given);
    std::memcpy(shared->samples.data() + filled, buffer->audioData, n * 2);
    // Stored after the copy, so a reader of the count never includes samples not yet written.
    shared->filled = filled + n;
    if (filled + n < shared->samples.size()) {
        queue.enqueueBuffer(buffer);
        return;
    }
    shared->running = false;
    queue.stop(true);
    (*full)();
}

void AQRecordToBuffer::stop() {
    // Without this, a start still waiting for its time would begin recording after the stop.
    cancelPrevious("start");
    running_ = false;
    if (queue_) queue_->stop(true);
}

void AQRecordToBuffer::disposeQueue() {
    cancelPrevious("start");
    running_ = false;
    if (queue_) queue_->dispose(true);
    queue_.reset();
    std::fill(std::begin(buffers_), std::end(buffers_), nullptr);
}

std::vector<std::int16_t> AQRecordToBuffer::recordedSamples() const {
    const std::size_t n = filled_.load();
    return {shared_->samples.begin(), shared_->samples.begin() + static_cast<std::ptrdiff_t>(n)};
}
