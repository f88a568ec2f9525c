/*
 * Moves buffers between the app, a sample source and the input callback. An enqueued buffer waits
 * in ring_ until a turn of threadMain() or pump() pops it, fills it and runs the callback; what
 * the callback enqueues again waits in handedBack_ until takeHandedBack() moves it to the ring.
 * mutex_ guards state_, busy_, ended_ and the ring, but is released while the source is read and
 * while the callback runs, so each turn of the thread checks after a read whether it was stopped
 * meanwhile. Sources with a thread of their own are served by threadMain(); test queues run on the
 * thread that pumps.
 */
#include "platform/audio/AudioInputQueue.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/audio/ClockFollowers.h"
#include "platform/audio/InputBackend.h"
#include "platform/foundation/Context.h"

namespace audio {

namespace {

// The input configuration of the current app context.
struct InputSettings {
    // Held for the whole copy in both directions, so a reader cannot see a path or clock function
    // half replaced.
    std::mutex mutex;
    InputConfig config;
};

InputSettings& inputSettings() { return foundation::Context::current().object<InputSettings>(); }

// The running test queue most recently started. Its lock is taken before a
// test queue's own lock, and held while a test pumps (recursive: the input
// callback may stop the queue).
std::recursive_mutex& testMutex() {
    static std::recursive_mutex m;
    return m;
}
AudioInputQueue*& testCurrent() {
    static AudioInputQueue* q = nullptr;
    return q;
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void setInputConfig(const InputConfig& config) {
    auto& s = inputSettings();
    std::lock_guard lock(s.mutex);
    s.config = config;
}

InputConfig inputConfig() {
    auto& s = inputSettings();
    std::lock_guard lock(s.mutex);
    return s.config;
}

// The queue of a clock-paced source, as a follower of that clock.
class InputQueueFollower : public ClockFollower {
public:
    // The queue owns its follower and unregisters it before freeing it, so the reference stays
    // valid while clock code can call it.
    explicit InputQueueFollower(const AudioInputQueue& queue) : queue_(queue) {}
    bool caughtUpWith(double clockTime) const override { return queue_.caughtUpWith(clockTime); }

private:
    const AudioInputQueue& queue_;
};

// --- AudioInputQueue ---

Status AudioInputQueue::newInput(const StreamBasicDescription& format, InputCallback callback,
                                 std::unique_ptr<AudioInputQueue>& out) {
    // Destroys a queue the caller still held here, even when the arguments are then refused; after
    // an error the result is null.
    out.reset();
    if (!callback)
        return kErrParam;
    if (!isSupportedQueueFormat(format))
        return kErrFormatNotSupported;
    // One copy serves both the choice of back end and the stored source_, so they agree even if
    // setInputConfig() runs meanwhile.
    const InputConfig config = inputConfig();
    std::unique_ptr<InputBackend> backend;
    switch (config.source) {
    case InputSource::Device:
        backend = makeDeviceInput(config.deviceName);
        break;
    case InputSource::WavFile:
        backend = makeWavFileInput(config);
        break;
    case InputSource::Test:
        backend = makeTestInput();
        break;
    }
    out.reset(new AudioInputQueue(format, std::move(callback), config.source, std::move(backend)));
    return kNoErr;
}

AudioInputQueue::AudioInputQueue(const StreamBasicDescription& format, InputCallback callback, InputSource source,
                                 std::unique_ptr<InputBackend> backend)
    : format_(format),
      callback_(std::move(callback)),
      source_(source),
      backend_(std::move(backend)),
      handedBack_(kMaxBuffers) {
    // Registered last, once every member is initialized, because caughtUpWith() may be called as
    // soon as the follower is known.
    if (backend_->followsClock()) {
        follower_ = std::make_unique<InputQueueFollower>(*this);
        clockfollowers::add(follower_.get());
    }
}

AudioInputQueue::~AudioInputQueue() {
    dispose(true);
    if (follower_)
        clockfollowers::remove(follower_.get());
}

// A stopped or ended queue holds no clock back. An idle running queue with a buffer in the ring or
// handed back answers false, since its thread has still to take that buffer and read into it; so
// does one whose callback is still running.
bool AudioInputQueue::caughtUpWith(double clockTime) const {
    std::lock_guard lock(mutex_);
    if ((state_ != State::Running && state_ != State::Stopping) || ended_)
        return true;
    // Running with no buffer to fill: nothing can be delivered until the
    // app hands one back.
    if (!busy_)
        return state_ == State::Running && count_ == 0 && handedBack_.empty();
    // Filling a buffer, and the source waits for a time still to come.
    return reading_ && backend_->waitingForClockAfter(clockTime);
}

// Works without the lock: the acquire load pairs with the release store in allocateBuffer(), so
// every slot below n is completely set up.
AudioInputQueue::OwnedBuffer* AudioInputQueue::find(AudioQueueBufferRef buffer) const {
    const std::size_t n = ownedCount_.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < n; ++i)
        if (&owned_[i]->buffer == buffer)
            return owned_[i].get();
    return nullptr;
}

void AudioInputQueue::takeHandedBack() {
    OwnedBuffer* buffer = nullptr;
    // Popping under mutex_ keeps the FIFO to one consumer at a time, although both the queue's
    // thread and app threads come through here.
    while (handedBack_.pop(&buffer, 1) == 1)
        pushBack(buffer);
}

// The ring has a slot for every buffer and a buffer is enqueued at most
// once, so pushing never overflows.
void AudioInputQueue::pushBack(OwnedBuffer* buffer) {
    // Wraps around the 64 slots: with head_ 62 and count_ 3 the buffer goes to slot 65 % 64 = 1.
    ring_[(head_ + count_) % ring_.size()] = buffer;
    ++count_;
}

void AudioInputQueue::pushFront(OwnedBuffer* buffer) {
    // Steps back one slot, from 0 to 63, so a buffer popped but not delivered is again the next to
    // be filled. Its enqueued mark, cleared by popFront(), is set again below.
    head_ = (head_ + ring_.size() - 1) % ring_.size();
    ring_[head_] = buffer;
    ++count_;
    buffer->enqueued.store(true, std::memory_order_release);
}

AudioInputQueue::OwnedBuffer* AudioInputQueue::popFront() {
    // The ring must not be empty. Clearing the mark before the callback runs is what lets the
    // callback enqueue the same buffer without getting kErrBufferEnqueuedTwice.
    OwnedBuffer* b = ring_[head_];
    head_ = (head_ + 1) % ring_.size();
    --count_;
    b->enqueued.store(false, std::memory_order_release);
    return b;
}

std::size_t AudioInputQueue::enqueuedCount() const {
    std::lock_guard lock(mutex_);
    return count_ + handedBack_.size();
}

bool AudioInputQueue::onCallbackThread() const {
    // callbackThread_ keeps its value after a turn, so it counts only together with busy_. The
    // caller holds mutex_.
    return busy_ && callbackThread_ == std::this_thread::get_id();
}

Status AudioInputQueue::allocateBuffer(std::uint32_t byteSize, AudioQueueBufferRef* out) {
    if (!out || byteSize == 0)
        return kErrParam;
    *out = nullptr;
    std::lock_guard lock(mutex_);
    if (state_ == State::Disposed)
        return kErrDisposed;
    const std::size_t n = ownedCount_.load(std::memory_order_relaxed);
    if (n == kMaxBuffers)
        return kErrParam;
    auto owned = std::make_unique<OwnedBuffer>();
    owned->storage.reset(new std::uint8_t[byteSize]());
    owned->buffer.audioData = owned->storage.get();
    owned->buffer.audioDataBytesCapacity = byteSize;
    *out = &owned->buffer;
    // The slot is filled before the count is published; the other way round, find() on the
    // callback's thread could meet an empty slot.
    owned_[n] = std::move(owned);
    ownedCount_.store(n + 1, std::memory_order_release);
    return kNoErr;
}

Status AudioInputQueue::enqueueBuffer(AudioQueueBufferRef buffer) {
    // The plain load keeps the usual path cheap; the exchange then makes sure that one call alone
    // takes the refusal. The buffer is left untouched.
    if (failNextEnqueue_.load(std::memory_order_relaxed) != kNoErr)
        if (const Status refused = failNextEnqueue_.exchange(kNoErr, std::memory_order_acq_rel); refused != kNoErr)
            return refused;
    // Marks the buffer enqueued and empties it; a buffer not of this queue,
    // or enqueued already, is an error.
    auto claim = [this, buffer]() -> std::pair<OwnedBuffer*, Status> {
        OwnedBuffer* owned = find(buffer);
        if (!owned)
            return {nullptr, kErrInvalidBuffer};
        // The exchange decides between two threads enqueuing the same buffer at once: just one of
        // them sees false and goes on.
        if (owned->enqueued.exchange(true, std::memory_order_acq_rel))
            return {nullptr, kErrBufferEnqueuedTwice};
        buffer->audioDataByteSize = 0;
        return {owned, kNoErr};
    };
    // Needs no lock to be right: the stored id can equal this thread's own only if this thread set
    // it in callBack() and is still inside the callback.
    if (callingBack_.load(std::memory_order_acquire) == std::this_thread::get_id()) {
        // From the callback: into the FIFO, taken into the ring at the
        // queue's next turn. The queue is not disposed while its callback runs.
        auto [owned, status] = claim();
        if (owned)
            handedBack_.push(&owned, 1);  // a place for every buffer: never full
        return status;
    }
    std::lock_guard lock(mutex_);
    if (state_ == State::Disposed)
        return kErrDisposed;
    auto [owned, status] = claim();
    if (!owned)
        return status;
    takeHandedBack();  // handed back first, so first in the ring
    pushBack(owned);
    cv_.notify_all();
    return kNoErr;
}

Status AudioInputQueue::start() {
    // Test queues take the test lock before mutex_, the order a pump takes them in; the reverse
    // could deadlock with a pump on another thread.
    std::unique_lock testLock(testMutex(), std::defer_lock);
    if (source_ == InputSource::Test)
        testLock.lock();
    std::unique_lock lock(mutex_);
    if (state_ == State::Disposed)
        return kErrDisposed;
    if (state_ == State::Running)
        return kNoErr;
    // The source starts before state_ changes, so a failure leaves the queue in the state it was
    // in.
    if (auto started = backend_->start(format_); started.isError()) {
        lastError_ = started.releaseError();
        return static_cast<Status>(lastError_->code);
    }
    // Frame times restart at 0 after a full stop. A start made while the queue is still Stopping
    // carries on counting.
    if (state_ == State::Stopped)
        sampleTime_ = 0.0;
    state_ = State::Running;
    // The source may already be at its end, in which case the thread must wait instead of reading.
    ended_ = backend_->ended();
    if (ended_)
        backend_->endDelivered();  // nothing was left to deliver
    if (backend_->hasOwnThread()) {
        // The thread outlives a stop and is reused by the next start. A new one first blocks on
        // mutex_, held here until start() returns.
        if (!thread_.joinable())
            thread_ = std::thread([this] { threadMain(); });
    } else {
        testCurrent() = this;
    }
    cv_.notify_all();
    return kNoErr;
}

Status AudioInputQueue::stop(bool immediate) {
    std::unique_lock testLock(testMutex(), std::defer_lock);
    if (source_ == InputSource::Test)
        testLock.lock();
    std::unique_lock lock(mutex_);
    if (state_ == State::Disposed)
        return kErrDisposed;
    if (state_ == State::Stopped)
        return kNoErr;
    if (!backend_->hasOwnThread()) {
        // Pumped input holds nothing captured: both kinds of stop end at once.
        if (testCurrent() == this)
            testCurrent() = nullptr;
        immediate = true;
    }
    backend_->stopCapture();
    if (!immediate) {
        state_ = State::Stopping;
        cv_.notify_all();
        return kNoErr;
    }
    state_ = State::Stopped;
    // Marks the turn under way as stale. state_ alone would not do: if the queue is started again
    // before the read returns, it is Running once more.
    ++generation_;
    backend_->cancel();
    backend_->discard();
    cv_.notify_all();
    // Waits for the turn under way, so no callback follows the return. From the callback itself
    // the wait would never end, because busy_ is cleared only after the callback returns.
    if (!onCallbackThread())
        cv_.wait(lock, [this] { return !busy_; });
    return kNoErr;
}

Status AudioInputQueue::dispose(bool immediate) {
    std::unique_lock testLock(testMutex(), std::defer_lock);
    if (source_ == InputSource::Test)
        testLock.lock();
    {
        std::unique_lock lock(mutex_);
        if (state_ == State::Disposed)
            return kNoErr;
        // Refused here because the calls below would make the queue's thread join itself.
        if (onCallbackThread())
            return kErrParam;
        if (!immediate && state_ != State::Stopped) {
            // stop() takes mutex_ itself and the mutex is not recursive, so it is released around
            // the call. The wait then lasts until threadMain() has delivered what was captured and
            // set Stopped.
            lock.unlock();
            stop(false);
            lock.lock();
            cv_.wait(lock, [this] { return state_ == State::Stopped || state_ == State::Disposed; });
        }
    }
    stop(true);
    {
        std::lock_guard lock(mutex_);
        state_ = State::Disposed;
        cv_.notify_all();
    }
    if (testCurrent() == this)
        testCurrent() = nullptr;
    // Joined without mutex_, which the thread needs in order to wake, see Disposed and return.
    if (thread_.joinable())
        thread_.join();
    if (follower_) {
        clockfollowers::remove(follower_.get());
        follower_.reset();
    }
    // The back end is moved out under the lock together with its final count, so droppedFrames()
    // finds either the one or the other; it is destroyed after the lock is released.
    std::unique_ptr<InputBackend> gone;
    {
        std::lock_guard lock(mutex_);
        if (backend_)
            droppedAtDispose_ = backend_->droppedFrames();
        gone = std::move(backend_);
    }
    gone.reset();
    std::lock_guard lock(mutex_);
    count_ = 0;
    head_ = 0;
    ring_.fill(nullptr);
    OwnedBuffer* left = nullptr;
    // Empties the FIFO, whose pointers would otherwise outlive the buffers freed below.
    while (handedBack_.pop(&left, 1) == 1) {
    }
    // The count drops to zero before the buffers are freed, so find() no longer looks at their
    // slots.
    const std::size_t n = ownedCount_.exchange(0, std::memory_order_acq_rel);
    for (std::size_t i = 0; i < n; ++i)
        owned_[i].reset();
    return kNoErr;
}

Status AudioInputQueue::getStreamFormat(StreamBasicDescription& out) const {
    out = format_;
    return kNoErr;
}

Status AudioInputQueue::getMaximumOutputPacketSize(std::uint32_t& out) const {
    // A packet is one frame in the supported formats: 4 bytes for 16-bit stereo.
    out = format_.bytesPerPacket;
    return kNoErr;
}

bool AudioInputQueue::isRunning() const {
    std::lock_guard lock(mutex_);
    // A stopping queue still counts as running, since callbacks may yet come.
    return state_ == State::Running || state_ == State::Stopping;
}

std::uint64_t AudioInputQueue::droppedFrames() const {
    std::lock_guard lock(mutex_);  // start() may be making the device's hand-over
    return backend_ ? backend_->droppedFrames() : droppedAtDispose_;
}

bool AudioInputQueue::inputEnded() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

std::unique_lock<std::mutex> AudioInputQueue::holdLock() const {
    return std::unique_lock(mutex_);
}

foundation::OptError AudioInputQueue::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

void AudioInputQueue::threadMain() {
    std::unique_lock lock(mutex_);
    const std::uint32_t bytesPerFrame = format_.bytesPerFrame;
    for (;;) {
        // Stopping wakes the thread even with an empty ring, so that the stop can be completed;
        // Running needs a buffer to fill and a source not at its end.
        cv_.wait(lock, [this] {
            return state_ == State::Disposed || state_ == State::Stopping ||
                   (state_ == State::Running && count_ > 0 && !ended_);
        });
        if (state_ == State::Disposed)
            return;
        if (state_ == State::Stopping && (count_ == 0 || ended_)) {
            // Nothing more can be delivered: what is left is dropped.
            backend_->discard();
            state_ = State::Stopped;
            cv_.notify_all();
            continue;
        }
        OwnedBuffer* owned = popFront();
        AudioQueueBufferRef buffer = &owned->buffer;
        const std::uint64_t generation = generation_;
        busy_ = true;
        reading_ = true;
        callbackThread_ = std::this_thread::get_id();
        lock.unlock();

        // Whole frames only: 1002 bytes at 4 bytes per frame give 250 frames, and the last 2 bytes
        // stay unused.
        const std::uint32_t frames = buffer->audioDataBytesCapacity / bytesPerFrame;
        const std::uint32_t got = frames ? backend_->read(buffer->audioData, frames) : 0;
        // Kept in a local until the data just read has been through the callback; setting ended_
        // now would report the end too early.
        const bool ended = backend_->ended();

        lock.lock();
        reading_ = false;
        if (generation != generation_ || state_ == State::Stopped || state_ == State::Disposed) {
            // Stopped at once while filling: the buffer stays enqueued, its
            // samples are dropped.
            pushFront(owned);
            busy_ = false;
            cv_.notify_all();
            continue;
        }
        if (got == 0) {
            // Nothing was read, so the buffer keeps its place at the front and no callback runs.
            // When the source has ended during a stop, the top of the loop completes the stop.
            pushFront(owned);
            busy_ = false;
            if (ended) {
                ended_ = true;
                backend_->endDelivered();
            }
            else if (state_ == State::Stopping) {
                // An empty read while stopping means that the captured input is used up.
                state_ = State::Stopped;
            }
            cv_.notify_all();
            continue;
        }
        buffer->audioDataByteSize = got * bytesPerFrame;
        // Stamped with the count before this buffer is added: after a first buffer of 480 frames
        // at time 0, the next one starts at 480.
        const AudioTimeStamp time{sampleTime_, steadySeconds()};
        sampleTime_ += got;
        lock.unlock();
        callBack(buffer, time, got);
        lock.lock();
        // The callback's hand-back does not notify cv_, so the buffers must be in the ring before
        // the loop's wait tests count_.
        takeHandedBack();
        busy_ = false;
        if (follower_)
            clockfollowers::changed();
        // The input counts as used up only now that its last buffer has been
        // through the callback: an immediate stop made when the file was read
        // to its end, but before the callback ran, cannot lose that buffer
        // unseen while the file already reports being finished.
        if (ended) {
            ended_ = true;
            backend_->endDelivered();
        }
        cv_.notify_all();
    }
}

void AudioInputQueue::callBack(AudioQueueBufferRef buffer, const AudioTimeStamp& time, std::uint32_t frames) {
    // Lets enqueueBuffer() recognize calls from inside the callback. The default id stored
    // afterwards belongs to no running thread. mutex_ must be free here, as the callback may call
    // stop().
    callingBack_.store(std::this_thread::get_id(), std::memory_order_release);
    callback_(*this, buffer, time, frames, nullptr);
    callingBack_.store(std::thread::id(), std::memory_order_release);
}

long AudioInputQueue::pump(const void* data, std::uint32_t frames) {
    std::unique_lock lock(mutex_);
    takeHandedBack();
    // busy_ also refuses a pump made from inside the callback.
    if (state_ != State::Running || count_ == 0 || busy_)
        return -1;
    AudioQueueBufferRef buffer = &popFront()->buffer;
    // Frames beyond the buffer's capacity are dropped, not kept for the next one: 300 frames into
    // 1024 bytes at 4 bytes per frame deliver 256.
    const std::uint32_t n = std::min(frames, buffer->audioDataBytesCapacity / format_.bytesPerFrame);
    // With null data the buffer keeps its old contents, yet its size and the frame time advance as
    // usual.
    if (n > 0 && data)
        std::memcpy(buffer->audioData, data, static_cast<std::size_t>(n) * format_.bytesPerFrame);
    buffer->audioDataByteSize = n * format_.bytesPerFrame;
    const AudioTimeStamp time{sampleTime_, steadySeconds()};
    sampleTime_ += n;
    busy_ = true;
    callbackThread_ = std::this_thread::get_id();
    lock.unlock();
    callBack(buffer, time, n);
    lock.lock();
    takeHandedBack();
    busy_ = false;
    cv_.notify_all();
    return n;
}

// --- TestInput ---

AudioInputQueue* TestInput::current() {
    std::lock_guard lock(testMutex());
    return testCurrent();
}

long TestInput::pump(const void* data, std::uint32_t frames) {
    // Held through the whole pump, so another thread cannot stop or dispose the test queue in the
    // middle; the callback, on this thread, still can stop it.
    std::lock_guard lock(testMutex());
    AudioInputQueue* queue = testCurrent();
    return queue ? queue->pump(data, frames) : -1;
}

long TestInput::pump(const std::vector<std::int16_t>& samples) {
    std::lock_guard lock(testMutex());
    AudioInputQueue* queue = testCurrent();
    if (!queue)
        return -1;
    StreamBasicDescription format;
    queue->getStreamFormat(format);
    if (format.formatFlags & kFormatFlagIsFloat) {
        std::vector<float> f(samples.size());
        // Scales to -1..1: -32768 becomes -1, 16384 becomes 0.5, and 32767 stays just below 1.
        for (std::size_t i = 0; i < samples.size(); ++i)
            f[i] = samples[i] / 32768.0f;
        return queue->pump(f.data(), static_cast<std::uint32_t>(samples.size() / format.channelsPerFrame));
    }
    // The division drops an incomplete last frame: 5 samples in stereo make 2 frames.
    return queue->pump(samples.data(), static_cast<std::uint32_t>(samples.size() / format.channelsPerFrame));
}

void TestInput::failNextEnqueue(Status status) {
    std::lock_guard lock(testMutex());
    // Without a current queue the status is forgotten, not saved for a later one.
    if (AudioInputQueue* queue = testCurrent())
        queue->failNextEnqueue_.store(status, std::memory_order_release);
}

std::size_t TestInput::enqueuedBuffers() {
    std::lock_guard lock(testMutex());
    AudioInputQueue* queue = testCurrent();
    return queue ? queue->enqueuedCount() : 0;
}

}  // namespace audio
