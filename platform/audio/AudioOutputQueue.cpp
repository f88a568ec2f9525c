#include "platform/audio/AudioOutputQueue.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/foundation/Context.h"

namespace audio {

std::shared_ptr<OutputBackend> OutputBackend::defaultBackend() {
    return foundation::Context::current().find<OutputBackend>();
}

AudioOutputQueue::AudioOutputQueue(const StreamBasicDescription& format, OutputCallback callback)
    : format_(format), callback_(std::move(callback)), worker_(std::make_shared<Worker>()) {
    worker_->owner = this;
    thread_ = std::thread(workerMain, worker_);
    pthread_setname_np(thread_.native_handle(), "audio-out");
}

Status AudioOutputQueue::create(const StreamBasicDescription& format, OutputCallback callback,
                                std::unique_ptr<AudioOutputQueue>& queue, std::shared_ptr<OutputBackend> backend) {
    queue.reset();
    if (!callback) return kErrParam;
    if (!isSupportedQueueFormat(format)) return kErrFormatNotSupported;
    if (!backend) backend = OutputBackend::defaultBackend();
    if (!backend) return kErrNoDevice;
    std::unique_ptr<AudioOutputQueue> q(new AudioOutputQueue(format, std::move(callback)));
    q->backendName_ = backend->name();
    std::unique_ptr<OutputStream> stream;
    Status st = backend->open(format, *q, stream);
    if (st != kNoErr) return st;
    if (!stream) return kErrNoDevice;
    q->stream_ = std::move(stream);
    queue = std::move(q);
    return kNoErr;
}

AudioOutputQueue::~AudioOutputQueue() {
    dispose();
    stream_.reset();
}

AudioOutputQueue::Slot* AudioOutputQueue::findSlot(AudioQueueBufferRef buffer) {
    for (auto& s : slots_)
        if (s->buffer.get() == buffer) return s.get();
    return nullptr;
}

const AudioOutputQueue::Slot* AudioOutputQueue::findSlot(AudioQueueBufferRef buffer) const {
    for (const auto& s : slots_)
        if (s->buffer.get() == buffer) return s.get();
    return nullptr;
}

Status AudioOutputQueue::allocateBuffer(std::uint32_t byteCapacity, AudioQueueBufferRef* buffer) {
    return allocateBufferWithPacketDescriptions(byteCapacity, 0, buffer);
}

Status AudioOutputQueue::allocateBufferWithPacketDescriptions(std::uint32_t byteCapacity,
                                                              std::uint32_t packetDescriptions,
                                                              AudioQueueBufferRef* buffer) {
    if (!buffer) return kErrParam;
    *buffer = nullptr;
    if (byteCapacity == 0) return kErrParam;
    std::lock_guard<std::mutex> lock(mutex_);
    if (disposing_) return kErrDisposed;
    auto slot = std::make_unique<Slot>();
    slot->memory.assign(byteCapacity, 0);
    slot->descriptions.resize(packetDescriptions);
    slot->buffer = std::make_unique<AudioQueueBuffer>();
    slot->buffer->audioData = slot->memory.data();
    slot->buffer->audioDataBytesCapacity = byteCapacity;
    slot->buffer->packetDescriptionCapacity = packetDescriptions;
    slot->buffer->packetDescriptions = packetDescriptions ? slot->descriptions.data() : nullptr;
    *buffer = slot->buffer.get();
    slots_.push_back(std::move(slot));
    return kNoErr;
}

Status AudioOutputQueue::enqueueBuffer(AudioQueueBufferRef buffer) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (disposing_) return kErrDisposed;
        if (!buffer || !findSlot(buffer)) return kErrInvalidBuffer;
        if (std::find(queued_.begin(), queued_.end(), buffer) != queued_.end()) return kErrBufferEnqueuedTwice;
        if (buffer->audioDataByteSize > buffer->audioDataBytesCapacity ||
            buffer->audioDataByteSize % format_.bytesPerFrame != 0)
            return kErrParam;
        queued_.push_back(buffer);
    }
    stream_->wake();
    return kNoErr;
}

bool AudioOutputQueue::isEnqueued(AudioQueueBufferRef buffer) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(queued_.begin(), queued_.end(), buffer) != queued_.end();
}

Status AudioOutputQueue::start() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (disposing_) return kErrDisposed;
        if (running_ && !paused_) return kNoErr;
    }
    Status st = stream_->start();
    if (st != kNoErr) return st;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (disposing_) return kErrDisposed;
        if (running_) {
            paused_ = false;  // resumed
        } else {
            running_ = true;
            paused_ = false;
            schedule(Task{nullptr, true});
            if (queued_.empty() && stopWhenDrained_) stopLocked();
        }
    }
    stream_->wake();
    return kNoErr;
}

Status AudioOutputQueue::stop(bool immediate) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (disposing_) return kErrDisposed;
        if (!immediate) {
            stopWhenDrained_ = true;
            if (running_ && queued_.empty()) stopLocked();
        } else {
            queued_.clear();
            headOffset_ = 0;
            stopWhenDrained_ = false;
            if (running_) stopLocked();
            // Buffers waiting for their callback are free again.
            std::lock_guard<std::mutex> wlock(worker_->mutex);
            auto& tasks = worker_->tasks;
            tasks.erase(std::remove_if(tasks.begin(), tasks.end(), [](const Task& t) { return t.buffer != nullptr; }),
                        tasks.end());
        }
    }
    if (immediate) stream_->pause();
    stream_->wake();
    return kNoErr;
}

Status AudioOutputQueue::pause() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (disposing_) return kErrDisposed;
        if (!running_) return kNoErr;
        paused_ = true;
    }
    stream_->pause();
    return kNoErr;
}

void AudioOutputQueue::stopLocked() {
    running_ = false;
    paused_ = false;
    stopWhenDrained_ = false;
    queued_.clear();
    headOffset_ = 0;
    schedule(Task{nullptr, false});
}

void AudioOutputQueue::dispose() {
    if (disposing_.exchange(true)) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queued_.clear();
        headOffset_ = 0;
        running_ = false;
        paused_ = false;
    }
    if (stream_) stream_->close();
    {
        std::lock_guard<std::mutex> lock(worker_->mutex);
        worker_->tasks.clear();
        worker_->quit = true;
        worker_->owner = nullptr;
    }
    worker_->workCv.notify_all();
    worker_->idleCv.notify_all();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();  // disposed from its own callback: the thread ends after it
        else
            thread_.join();
    }
}

Status AudioOutputQueue::setVolume(float volume) {
    if (!std::isfinite(volume)) return kErrParam;
    std::lock_guard<std::mutex> lock(mutex_);
    if (disposing_) return kErrDisposed;
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    return kNoErr;
}

float AudioOutputQueue::volume() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return volume_;
}

bool AudioOutputQueue::isRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

bool AudioOutputQueue::isPaused() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paused_;
}

void AudioOutputQueue::setRunningListener(RunningListener listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    listener_ = std::move(listener);
}

std::unique_lock<std::mutex> AudioOutputQueue::holdLock() const {
    return std::unique_lock<std::mutex>(mutex_);
}

std::size_t AudioOutputQueue::render(void* dst, std::size_t bytes) {
    auto* out = static_cast<std::uint8_t*>(dst);
    std::size_t copied = 0;
    float volume;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (disposing_ || !running_ || paused_) return 0;
        bytes -= bytes % format_.bytesPerFrame;
        while (!queued_.empty() && copied < bytes) {
            AudioQueueBufferRef head = queued_.front();
            std::size_t avail = head->audioDataByteSize - headOffset_;
            std::size_t n = std::min(avail, bytes - copied);
            if (n) std::memcpy(out + copied, static_cast<const std::uint8_t*>(head->audioData) + headOffset_, n);
            copied += n;
            headOffset_ += n;
            if (headOffset_ >= head->audioDataByteSize) {
                queued_.pop_front();
                headOffset_ = 0;
                schedule(Task{head, false});
            }
        }
        if (queued_.empty() && stopWhenDrained_) stopLocked();
        volume = volume_;
    }
    if (volume != 1.0f) applyVolume(out, copied, volume);
    return copied;
}

void AudioOutputQueue::applyVolume(void* data, std::size_t bytes, float volume) const {
    if (format_.formatFlags & kFormatFlagIsFloat) {
        auto* f = static_cast<float*>(data);
        for (std::size_t i = 0; i < bytes / sizeof(float); ++i) f[i] *= volume;
    } else {
        auto* s = static_cast<std::int16_t*>(data);
        for (std::size_t i = 0; i < bytes / sizeof(std::int16_t); ++i)
            s[i] = static_cast<std::int16_t>(std::lround(s[i] * volume));
    }
}

std::size_t AudioOutputQueue::queuedBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t total = 0;
    for (auto* b : queued_) total += b->audioDataByteSize;
    return total - headOffset_;
}

std::size_t AudioOutputQueue::headBufferBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queued_.empty()) return 0;
    return queued_.front()->audioDataByteSize - headOffset_;
}

bool AudioOutputQueue::isPlayable() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ && !paused_ && !disposing_ && !queued_.empty();
}

void AudioOutputQueue::schedule(Task task) {
    {
        std::lock_guard<std::mutex> lock(worker_->mutex);
        if (worker_->quit) return;
        worker_->tasks.push_back(task);
    }
    worker_->workCv.notify_one();
}

void AudioOutputQueue::runTask(const Task& task) {
    if (task.buffer) {
        callback_(*this, task.buffer);
        return;
    }
    RunningListener listener;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        listener = listener_;
    }
    if (listener) listener(*this, task.running);
}

void AudioOutputQueue::waitForCallbacks() {
    std::unique_lock<std::mutex> lock(worker_->mutex);
    worker_->idleCv.wait(lock, [&] { return worker_->quit || (worker_->tasks.empty() && !worker_->taskRunning); });
}

void AudioOutputQueue::workerMain(std::shared_ptr<Worker> worker) {
    std::unique_lock<std::mutex> lock(worker->mutex);
    for (;;) {
        worker->workCv.wait(lock, [&] { return worker->quit || !worker->tasks.empty(); });
        if (worker->quit) break;
        Task task = worker->tasks.front();
        worker->tasks.pop_front();
        AudioOutputQueue* owner = worker->owner;
        worker->taskRunning = true;
        lock.unlock();
        // The owner cannot go away meanwhile: dispose() from another thread
        // joins this one first.
        if (owner) owner->runTask(task);
        lock.lock();
        worker->taskRunning = false;
        if (worker->tasks.empty()) worker->idleCv.notify_all();
    }
    worker->taskRunning = false;
    worker->idleCv.notify_all();
}

}  // namespace audio
