/*
 * Moves audio from app-filled buffers to a back end's render() and returns the played buffers
 * through a worker thread. enqueueBuffer() puts a slot into queued_; render() copies it out and
 * hands a task over through the worker's FIFO, and workerMain() takes that task and calls the
 * callback. The running state is a set of bits in one atomic, changed by compare-and-swap because
 * render() may stop a drained queue while the app changes it under mutex_. Reports from the app's
 * side carry a count of handed-over tasks, which places them among the callbacks. Locks are taken
 * in the order controlMutex_, mutex_, worker mutex.
 */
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
    : format_(format), callback_(std::move(callback)), queued_(kMaxBuffers), worker_(std::make_shared<Worker>()) {
    slots_.reserve(kMaxBuffers);
    // The owner must be set before the thread starts. The thread gets its own share of the Worker,
    // so that the Worker can outlive the queue.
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
    // The callback thread runs from here on. Each failing return below destroys q, whose dispose()
    // ends that thread with stream_ still null.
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
    // Destroyed by hand while the queue is still whole: by member order, queued_, the mutexes and
    // the slots would go before stream_.
    stream_.reset();
}

AudioOutputQueue::Slot* AudioOutputQueue::findSlot(AudioQueueBufferRef buffer) const {
    // Compares addresses without reading through the pointer, so null or another queue's buffer
    // simply finds nothing. The caller holds mutex_, which guards slots_.
    for (const auto& s : slots_)
        if (&s->buffer == buffer) return s.get();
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
    // slots_ only grows, so this counts every buffer the queue has ever made: the 65th request
    // fails even when others are idle.
    if (slots_.size() >= kMaxBuffers) return kErrParam;
    auto slot = std::make_unique<Slot>();
    slot->memory.assign(byteCapacity, 0);
    slot->descriptions.resize(packetDescriptions);
    // This pointer stays good because memory is never resized again, and the Slot itself does not
    // move when its unique_ptr goes into slots_.
    slot->buffer.audioData = slot->memory.data();
    slot->buffer.audioDataBytesCapacity = byteCapacity;
    slot->buffer.packetDescriptionCapacity = packetDescriptions;
    slot->buffer.packetDescriptions = packetDescriptions ? slot->descriptions.data() : nullptr;
    *buffer = &slot->buffer;
    slots_.push_back(std::move(slot));
    return kNoErr;
}

Status AudioOutputQueue::enqueueBuffer(AudioQueueBufferRef buffer) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (disposing_) return kErrDisposed;
        Slot* slot = buffer ? findSlot(buffer) : nullptr;
        if (!slot) return kErrInvalidBuffer;
        // Pairs with the release store made when the buffer leaves the queue: seeing false here
        // means render() has finished reading its bytes.
        if (slot->enqueued.load(std::memory_order_acquire)) return kErrBufferEnqueuedTwice;
        // Whole frames only, so that render() never leaves a split frame at a buffer's end. With
        // 4-byte frames, 1024 bytes pass and 1022 fail. Zero bytes pass too; such a buffer is
        // handed back without adding audio.
        if (buffer->audioDataByteSize > buffer->audioDataBytesCapacity ||
            buffer->audioDataByteSize % format_.bytesPerFrame != 0)
            return kErrParam;
        // A place is always free: each buffer takes one at most.
        Queued* place = queued_.slotToFill();
        if (!place) return kErrBufferEnqueuedTwice;
        *place = Queued{slot, buffer->audioDataByteSize};
        // The flag and the byte count are set before publish(): render() may play the buffer the
        // moment it is visible. Set later, the flag could stay true on a played buffer, and the
        // unsigned count could be taken below zero.
        slot->enqueued.store(true, std::memory_order_relaxed);
        queuedBytes_.fetch_add(buffer->audioDataByteSize, std::memory_order_relaxed);
        queued_.publish();
    }
    stream_->wake();
    return kNoErr;
}

bool AudioOutputQueue::isEnqueued(AudioQueueBufferRef buffer) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Slot* slot = findSlot(buffer);
    return slot && slot->enqueued.load(std::memory_order_acquire);
}

Status AudioOutputQueue::start() {
    std::lock_guard<std::mutex> control(controlMutex_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (disposing_) return kErrDisposed;
        const std::uint32_t s = state_.load(std::memory_order_acquire);
        if ((s & kRunning) && !(s & kPaused)) return kNoErr;
    }
    // Called without mutex_, so the app can go on enqueuing. render() may already run now, but
    // answers 0 until the running bit is set below.
    Status st = stream_->start();
    if (st != kNoErr) return st;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Checked again because dispose() sets the flag before it waits for controlMutex_. The
        // stream started above is then closed by that dispose().
        if (disposing_) return kErrDisposed;
        std::uint32_t s = state_.load(std::memory_order_acquire);
        // What was handed over before the queue runs: the render thread may
        // play and hand over a buffer as soon as it does, and that buffer's
        // callback comes after the report that the queue runs.
        const std::uint64_t before = worker_->handedOver.load(std::memory_order_acquire);
        // Repeats because the weak exchange can fail and then reloads s. Resuming clears only
        // kPaused, so 7 becomes 5 and a requested stop survives, with no report. A stopped queue
        // goes from 4 to 5, or from 0 to 1, and reports.
        for (;;) {
            if (s & kRunning) {
                if (state_.compare_exchange_weak(s, s & ~kPaused, std::memory_order_acq_rel)) break;  // resumed
            } else if (state_.compare_exchange_weak(s, (s & kStopWhenDrained) | kRunning,
                                                    std::memory_order_acq_rel)) {
                report(true, before);
                // A stop was requested and nothing is queued: the listener hears true and then
                // false, without waiting for a render() call.
                if ((s & kStopWhenDrained) && queued_.empty()) stopRunning();
                break;
            }
        }
    }
    stream_->wake();
    return kNoErr;
}

Status AudioOutputQueue::stop(bool immediate) {
    std::lock_guard<std::mutex> control(controlMutex_);
    if (!immediate) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (disposing_) return kErrDisposed;
            const std::uint32_t s = state_.fetch_or(kStopWhenDrained, std::memory_order_acq_rel);
            // Stops here rather than leaving it to render(), which does nothing while the queue is
            // paused.
            if ((s & kRunning) && queued_.empty()) stopRunning();
        }
        stream_->wake();
        return kNoErr;
    }
    std::uint32_t was = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (disposing_) return kErrDisposed;
        // Clearing the state first makes new render() calls return 0; pause() then waits out one
        // under way. The old value tells who stopped the queue: if render() had already done so,
        // kRunning is missing and no second report is made.
        was = state_.exchange(0, std::memory_order_acq_rel);
    }
    stream_->pause();  // no render() runs once it returns
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // This also drops buffers enqueued while mutex_ was free during the pause above.
        clearQueued();
        {
            // Buffers waiting for their callback are free again.
            std::lock_guard<std::mutex> wlock(worker_->mutex);
            // With 5 tasks handed over and 3 taken, the next two lose their callback and the sixth
            // gets one again.
            worker_->dropBefore = worker_->handedOver.load(std::memory_order_acquire);
        }
        // After whatever render() handed over before it saw the stop.
        if (was & kRunning) report(false);
    }
    stream_->wake();
    return kNoErr;
}

Status AudioOutputQueue::pause() {
    std::lock_guard<std::mutex> control(controlMutex_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (disposing_) return kErrDisposed;
        std::uint32_t s = state_.load(std::memory_order_acquire);
        // kPaused is added only to a state that still has kRunning. A plain fetch_or could leave a
        // paused bit on a queue that render() has just stopped.
        do {
            if (!(s & kRunning)) return kNoErr;
        } while (!state_.compare_exchange_weak(s, s | kPaused, std::memory_order_acq_rel));
    }
    stream_->pause();
    return kNoErr;
}

void AudioOutputQueue::report(bool running) { report(running, worker_->handedOver.load(std::memory_order_acquire)); }

void AudioOutputQueue::report(bool running, std::uint64_t after) {
    {
        std::lock_guard<std::mutex> lock(worker_->mutex);
        // After dispose() nothing more is told, so the report is dropped.
        if (worker_->quit) return;
        worker_->reports.push_back(Report{running, after});
    }
    worker_->ring();
}

void AudioOutputQueue::stopRunning() {
    std::uint32_t s = state_.load(std::memory_order_acquire);
    // render() may stop the queue at the same moment. Only the side whose exchange clears kRunning
    // reports, so the listener hears of one stop once.
    while (s & kRunning) {
        if (state_.compare_exchange_weak(s, 0, std::memory_order_acq_rel)) {
            report(false);
            return;
        }
    }
}

void AudioOutputQueue::clearQueued() {
    // Takes the reading end of queued_, which otherwise belongs to render(); hence no render() may
    // run. The dropped buffers get no callback but can be enqueued again.
    while (Queued* head = queued_.front()) {
        Slot* slot = head->slot;
        queued_.release();
        slot->enqueued.store(false, std::memory_order_release);
    }
    headOffset_ = 0;
    queuedBytes_.store(0, std::memory_order_relaxed);
}

void AudioOutputQueue::dispose() {
    // Only the first call goes on. The flag is set before any lock is taken, so calls waiting for
    // one find it when they get in.
    if (disposing_.exchange(true)) return;
    {
        // After a start, stop or pause under way; those to come see disposing_.
        std::lock_guard<std::mutex> control(controlMutex_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            state_.store(0, std::memory_order_release);
        }
        // Null when create() failed before storing a stream. The queue is emptied only after the
        // close, as clearQueued() requires.
        if (stream_) stream_->close();  // no render() runs once it returns
        std::lock_guard<std::mutex> lock(mutex_);
        clearQueued();
    }
    {
        std::lock_guard<std::mutex> lock(worker_->mutex);
        // Reports not yet told are discarded, and quit makes the worker leave before it takes
        // another played buffer.
        worker_->reports.clear();
        worker_->quit = true;
        worker_->owner = nullptr;
    }
    worker_->ring();
    worker_->idleCv.notify_all();
    if (thread_.joinable()) {
        // A thread cannot join itself. Once detached, it ends on its own share of the Worker.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();  // disposed from its own callback: the thread ends after it
        else
            thread_.join();
    }
}

Status AudioOutputQueue::setVolume(float volume) {
    // std::clamp would let NaN through, and every sample would become NaN. Finite values are
    // clamped: 1.5 becomes 1.
    if (!std::isfinite(volume)) return kErrParam;
    std::lock_guard<std::mutex> lock(mutex_);
    if (disposing_) return kErrDisposed;
    volume_.store(std::clamp(volume, 0.0f, 1.0f), std::memory_order_relaxed);
    return kNoErr;
}

float AudioOutputQueue::volume() const {
    return volume_.load(std::memory_order_relaxed);
}

bool AudioOutputQueue::isRunning() const {
    // True while paused as well, since pausing leaves kRunning set.
    return (state_.load(std::memory_order_acquire) & kRunning) != 0;
}

bool AudioOutputQueue::isPaused() const {
    return (state_.load(std::memory_order_acquire) & kPaused) != 0;
}

void AudioOutputQueue::setRunningListener(RunningListener listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    listener_ = std::move(listener);
}

std::unique_lock<std::mutex> AudioOutputQueue::holdLock() const {
    // The mutex is not recursive: the holder must not call methods that lock it, such as
    // enqueueBuffer(). Running-state reports also wait meanwhile, because runTask() locks it to
    // copy the listener.
    return std::unique_lock<std::mutex>(mutex_);
}

std::size_t AudioOutputQueue::render(void* dst, std::size_t bytes) {
    if (disposing_.load(std::memory_order_acquire)) return 0;
    const std::uint32_t s = state_.load(std::memory_order_acquire);
    if (!(s & kRunning) || (s & kPaused)) return 0;
    auto* out = static_cast<std::uint8_t*>(dst);
    std::size_t copied = 0;
    // Rounds down to whole frames: with 4-byte frames, a request for 1023 bytes yields at most
    // 1020.
    bytes -= bytes % format_.bytesPerFrame;
    while (copied < bytes) {
        Queued* head = queued_.front();
        if (!head) break;
        // n is 0 for an empty buffer, or for one played whole earlier that found no room in the
        // worker's FIFO. Both skip the copy and go on to the hand-over.
        const std::size_t n = std::min<std::size_t>(head->bytes - headOffset_, bytes - copied);
        if (n) {
            std::memcpy(out + copied, static_cast<const std::uint8_t*>(head->slot->buffer.audioData) + headOffset_, n);
            copied += n;
            headOffset_ += n;
            queuedBytes_.fetch_sub(n, std::memory_order_relaxed);
        }
        if (headOffset_ < head->bytes) break;
        // Played whole: its callback is due.
        Task* task = worker_->played.slotToFill();
        // The buffer stays at the head with headOffset_ at its end, so the next call copies
        // nothing from it and only retries the hand-over.
        if (!task) break;
        *task = Task{&head->slot->buffer, false};
        // Read before release(), since enqueueBuffer() may refill the place at once.
        Slot* slot = head->slot;
        queued_.release();
        headOffset_ = 0;
        // Free before the callback can see it, so that it may enqueue it again.
        slot->enqueued.store(false, std::memory_order_release);
        handOver();
    }
    // Also reached when nothing was copied, so a stop that had no room for its report is tried
    // again on the next call.
    if (queued_.empty()) stopIfDrained();
    const float volume = volume_.load(std::memory_order_relaxed);
    // Scales the copy in dst, never the app's buffer. The volume is read once, so one gain holds
    // for the whole call.
    if (volume != 1.0f) applyVolume(out, copied, volume);
    return copied;
}

void AudioOutputQueue::stopIfDrained() {
    std::uint32_t s = state_.load(std::memory_order_acquire);
    while ((s & kRunning) && (s & kStopWhenDrained) && !(s & kPaused)) {
        // Room for the report is found before the state changes, so the queue never stops
        // unreported. Going through the same FIFO as the buffers, the stop is told after their
        // callbacks. If the exchange fails, the place was not published and can be asked for
        // again.
        Task* task = worker_->played.slotToFill();
        if (!task) return;  // the report waits for room: the next call stops
        if (state_.compare_exchange_weak(s, 0, std::memory_order_acq_rel)) {
            *task = Task{nullptr, false};
            handOver();
            return;
        }
    }
}

void AudioOutputQueue::handOver() {
    // Published before it is counted: whoever reads handedOver as n can rely on n tasks having
    // reached the FIFO. The ring comes last, so the woken thread finds the task.
    worker_->played.publish();
    worker_->handedOver.fetch_add(1, std::memory_order_release);
    worker_->ring();
}

void AudioOutputQueue::applyVolume(void* data, std::size_t bytes, float volume) const {
    // Samples are taken as floats when the flag is set and as 16-bit integers otherwise; a further
    // sample type needs its own branch here.
    if (format_.formatFlags & kFormatFlagIsFloat) {
        auto* f = static_cast<float*>(data);
        for (std::size_t i = 0; i < bytes / sizeof(float); ++i) f[i] *= volume;
    } else {
        auto* s = static_cast<std::int16_t*>(data);
        // Rounds to nearest, halves away from zero: 3 at volume 0.5 gives 2. The result always
        // fits, because setVolume() keeps the gain within 0 to 1.
        for (std::size_t i = 0; i < bytes / sizeof(std::int16_t); ++i)
            s[i] = static_cast<std::int16_t>(std::lround(s[i] * volume));
    }
}

std::size_t AudioOutputQueue::queuedBytes() const {
    return queuedBytes_.load(std::memory_order_relaxed);
}

std::size_t AudioOutputQueue::headBufferBytes() const {
    const Queued* head = queued_.front();
    // headOffset_ is not atomic, which is why only the rendering thread may ask. The answer is
    // also 0 for a head played whole that waits for its hand-over.
    return head ? head->bytes - headOffset_ : 0;
}

bool AudioOutputQueue::isPlayable() const {
    const std::uint32_t s = state_.load(std::memory_order_acquire);
    return !disposing_.load(std::memory_order_acquire) && (s & kRunning) && !(s & kPaused) && !queued_.empty();
}

bool AudioOutputQueue::callbacksDone() const {
    std::lock_guard<std::mutex> lock(worker_->mutex);
    // taskRunning covers the time when a task has left its queue but its callback has not
    // returned. A disposed queue counts as done, since its remaining work is dropped.
    return worker_->quit || (worker_->reports.empty() && worker_->played.empty() && !worker_->taskRunning);
}

void AudioOutputQueue::runTask(const Task& task) {
    if (task.buffer) {
        callback_(*this, task.buffer);
        return;
    }
    RunningListener listener;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied so that the listener runs without mutex_: it may call start(), stop() or
        // setRunningListener() itself.
        listener = listener_;
    }
    if (listener) listener(*this, task.running);
}

void AudioOutputQueue::waitForCallbacks() {
    std::unique_lock<std::mutex> lock(worker_->mutex);
    // The worker notifies when it finds no work and when it quits. On the callback thread this
    // would wait for itself, as taskRunning stays true until the callback returns.
    worker_->idleCv.wait(lock, [&] {
        return worker_->quit || (worker_->reports.empty() && worker_->played.empty() && !worker_->taskRunning);
    });
}

void AudioOutputQueue::workerMain(std::shared_ptr<Worker> worker) {
    std::unique_lock<std::mutex> lock(worker->mutex);
    for (;;) {
        // Read before looking for work: a ring after it is never missed.
        const std::uint32_t seen = worker->bell.load(std::memory_order_acquire);
        if (worker->quit) break;
        Task task;
        bool skip = false;
        // Due reports go before played buffers. With 3 tasks taken, a report with after 3 is told
        // now, while one with after 5 lets two more tasks through first.
        if (!worker->reports.empty() && worker->reports.front().after <= worker->taken) {
            task.running = worker->reports.front().running;
            worker->reports.pop_front();
        } else if (const Task* played = worker->played.front()) {
            // (A report waiting for tasks still to be taken finds them here.)
            task = *played;
            worker->played.release();
            // taken is still this task's index, counted from 0. Skipped buffers are counted all
            // the same, or reports waiting for that number would never fall due. A stop from
            // render() has no buffer and is never skipped.
            skip = task.buffer && worker->taken < worker->dropBefore;
            ++worker->taken;
        } else {
            worker->idleCv.notify_all();
            lock.unlock();
            // Returns at once if the bell has moved since it was read. The mutex is released
            // first, so that report() and dispose() can get in.
            worker->bell.wait(seen, std::memory_order_acquire);
            lock.lock();
            continue;
        }
        if (skip) continue;
        AudioOutputQueue* owner = worker->owner;
        // Set before the mutex is released, so callbacksDone() cannot see empty queues while this
        // task is about to run.
        worker->taskRunning = true;
        lock.unlock();
        // The owner cannot go away meanwhile: dispose() from another thread
        // joins this one first.
        if (owner) owner->runTask(task);
        lock.lock();
        worker->taskRunning = false;
    }
    worker->taskRunning = false;
    // Lets waitForCallbacks() return once the thread has quit.
    worker->idleCv.notify_all();
}

}  // namespace audio
