#pragma once

// An audio output queue: the app allocates buffers, fills them and enqueues
// them; a back end (a real device, a WAV file, or a test) takes the queued
// audio in order. Each buffer that has been played is handed back to the
// app's output callback, on a thread of the queue's own, to be filled again.
//
//   create -> allocateBuffer x N -> fill + enqueueBuffer (priming) -> start
//   -> callbacks refill -> stop(now) / stop(after queued buffers) -> dispose
//
// The running state (started / stopped) is reported to a listener on the
// same thread as the output callbacks, in order with them.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/AudioFormat.h"

namespace audio {

class AudioOutputQueue;

// One queue's connection to a back end. The back end pulls audio with
// AudioOutputQueue::render() from its own thread (or, for the test back end,
// from the test's thread).
class OutputStream {
public:
    virtual ~OutputStream() = default;
    // Begins (or resumes) pulling.
    virtual Status start() = 0;
    // Stops pulling for now; no render() runs once it returns.
    virtual void pause() = 0;
    // Stops pulling for good; no render() runs once it returns.
    virtual void close() = 0;
    // The queue got new audio or changed state.
    virtual void wake() {}
};

// A place where output queues play: the audio device, a WAV file, a test.
class OutputBackend {
public:
    virtual ~OutputBackend() = default;
    virtual std::string name() const = 0;
    // Connects a new queue. The stream must not call render() before start().
    virtual Status open(const StreamBasicDescription& format, AudioOutputQueue& queue,
                        std::unique_ptr<OutputStream>& stream) = 0;

    // The back end new queues use when none is given: the one installed in
    // the app context for OutputBackend. None by default: creating a queue
    // then fails with kErrNoDevice.
    static std::shared_ptr<OutputBackend> defaultBackend();
};

class AudioOutputQueue {
public:
    // Called with a buffer the back end has finished playing (or, while the
    // app primes the queue, by the app itself).
    using OutputCallback = std::function<void(AudioOutputQueue& queue, AudioQueueBufferRef buffer)>;
    // Called when the queue starts running (true) or stops (false).
    using RunningListener = std::function<void(AudioOutputQueue& queue, bool running)>;

    // Creates a queue playing `format` (see isSupportedQueueFormat) through
    // `backend`, or the default back end when null.
    static Status create(const StreamBasicDescription& format, OutputCallback callback,
                         std::unique_ptr<AudioOutputQueue>& queue,
                         std::shared_ptr<OutputBackend> backend = nullptr);

    // Disposes at once.
    ~AudioOutputQueue();
    AudioOutputQueue(const AudioOutputQueue&) = delete;
    AudioOutputQueue& operator=(const AudioOutputQueue&) = delete;

    const StreamBasicDescription& format() const { return format_; }
    const std::string& backendName() const { return backendName_; }

    // Buffers live until the queue is disposed. Packet descriptions are only
    // for formats without a fixed packet size.
    Status allocateBuffer(std::uint32_t byteCapacity, AudioQueueBufferRef* buffer);
    Status allocateBufferWithPacketDescriptions(std::uint32_t byteCapacity, std::uint32_t packetDescriptions,
                                                AudioQueueBufferRef* buffer);
    // Queues `audioDataByteSize` bytes of the buffer for playing. Allowed
    // before start (priming) and while running.
    Status enqueueBuffer(AudioQueueBufferRef buffer);
    // The buffer is waiting in the queue (enqueued, not yet played).
    bool isEnqueued(AudioQueueBufferRef buffer) const;

    // Starts playing, or resumes after pause().
    Status start();
    // immediate: stops now and drops what is queued. Otherwise the queue
    // stops once every queued buffer has played; asked before start(), the
    // stop takes effect once the primed buffers have played after start().
    Status stop(bool immediate);
    // Holds playback where it is; start() resumes. The running state stays.
    Status pause();
    // Stops at once and disconnects from the back end; no callback starts
    // after it returns. A callback that is running at that moment on another
    // thread finishes on its own (it can see isDisposing()).
    void dispose();

    Status setVolume(float volume);  // gain 0..1 applied to the samples played
    float volume() const;

    // The running state as reported to the listener.
    bool isRunning() const;
    bool isPaused() const;
    bool isDisposing() const { return disposing_.load(); }
    void setRunningListener(RunningListener listener);
    // Holds the queue's lock, as the app's calls take it for a moment
    // (enqueueBuffer, start, stop, ...).
    [[nodiscard]] std::unique_lock<std::mutex> holdLock() const;

    // --- for back ends ---
    // Copies up to `bytes` of queued audio (volume applied) into `dst`;
    // answers the bytes copied, 0 while not running, paused or starved.
    std::size_t render(void* dst, std::size_t bytes);
    // Bytes waiting in the queue, and in its first buffer.
    std::size_t queuedBytes() const;
    std::size_t headBufferBytes() const;
    bool isPlayable() const;  // running, not paused, audio queued
    // Blocks until every callback scheduled so far has run. Never call it
    // from the queue's callback thread.
    void waitForCallbacks();

private:
    struct Task {
        AudioQueueBufferRef buffer = nullptr;  // a played buffer, or null:
        bool running = false;                  // a running-state report
    };
    struct Slot {
        std::unique_ptr<AudioQueueBuffer> buffer;
        std::vector<std::uint8_t> memory;
        std::vector<StreamPacketDescription> descriptions;
    };

    AudioOutputQueue(const StreamBasicDescription& format, OutputCallback callback);
    Slot* findSlot(AudioQueueBufferRef buffer);
    const Slot* findSlot(AudioQueueBufferRef buffer) const;
    void schedule(Task task);
    void runTask(const Task& task);
    // With mutex_ held: the queue stops and reports it.
    void stopLocked();
    void applyVolume(void* data, std::size_t bytes, float volume) const;

    const StreamBasicDescription format_;
    const OutputCallback callback_;
    std::string backendName_;
    std::unique_ptr<OutputStream> stream_;

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::deque<AudioQueueBufferRef> queued_;
    std::size_t headOffset_ = 0;
    bool running_ = false;
    bool paused_ = false;
    bool stopWhenDrained_ = false;
    float volume_ = 1.0f;
    RunningListener listener_;
    std::atomic<bool> disposing_{false};

    // The callback thread and its work; shared with the thread so that a
    // queue disposed from its own callback can let the thread finish alone.
    struct Worker {
        std::mutex mutex;
        std::condition_variable workCv;
        std::condition_variable idleCv;
        std::deque<Task> tasks;
        AudioOutputQueue* owner = nullptr;  // cleared by dispose()
        bool taskRunning = false;
        bool quit = false;
    };
    static void workerMain(std::shared_ptr<Worker> worker);
    std::shared_ptr<Worker> worker_;
    std::thread thread_;
};

}  // namespace audio
