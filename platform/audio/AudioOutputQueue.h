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
//
// Threads: the back end's render() runs on the device's thread and never
// waits, locks or allocates. The buffers enqueued reach it through a
// foundation::SpscFifo, and the buffers it has played go to the callback
// thread through another; both are made with the queue, for kMaxBuffers
// buffers. The app's calls (from any thread, the callback's included) take
// the queue's lock among themselves; render() never takes it. The calls that
// change the running state (start, stop, pause, dispose) also take a second
// lock across their calls to the stream, one at a time: a start() cannot run
// into an immediate stop() between the stream's pause and the emptying of
// the queue (no render() runs then), nor a pause() between a start's
// resuming of the stream and its state.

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
#include "platform/foundation/SpscFifo.h"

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
    // The most buffers a queue allocates: its FIFOs to and from the device's
    // thread are made for this many.
    static constexpr std::size_t kMaxBuffers = 64;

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
    // for formats without a fixed packet size. kErrParam beyond kMaxBuffers.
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

    // The running state as reported to the listener (any thread, without
    // waiting).
    bool isRunning() const;
    bool isPaused() const;
    bool isDisposing() const { return disposing_.load(); }
    void setRunningListener(RunningListener listener);
    // Holds the queue's lock, as the app's calls take it for a moment
    // (enqueueBuffer, start, stop, ...). render() goes on meanwhile.
    [[nodiscard]] std::unique_lock<std::mutex> holdLock() const;

    // --- for back ends ---
    // On the device's thread (one at a time): copies up to `bytes` of queued
    // audio (volume applied) into `dst`; answers the bytes copied, 0 while
    // not running, paused or starved. Never waits, locks or allocates: a
    // buffer played whole goes to the callback thread, or, while that thread
    // is a whole FIFO behind, waits at the head until the next call.
    std::size_t render(void* dst, std::size_t bytes);
    // Bytes waiting in the queue (any thread), and in its first buffer (the
    // thread that renders).
    std::size_t queuedBytes() const;
    std::size_t headBufferBytes() const;
    bool isPlayable() const;  // running, not paused, audio queued (any thread)
    // Whether the callback thread has nothing left to do: every buffer
    // played so far has been handed to the output callback, every change of
    // the running state told, and no callback runs (any thread).
    bool callbacksDone() const;
    // Blocks until every callback scheduled so far has run. Never call it
    // from the queue's callback thread.
    void waitForCallbacks();

private:
    struct Slot {
        AudioQueueBuffer buffer;
        std::vector<std::uint8_t> memory;
        std::vector<StreamPacketDescription> descriptions;
        std::atomic<bool> enqueued{false};  // waiting in queued_
    };
    // A buffer waiting to be played, with the bytes it held when enqueued.
    struct Queued {
        Slot* slot = nullptr;
        std::uint32_t bytes = 0;
    };
    // Work of the callback thread.
    struct Task {
        AudioQueueBufferRef buffer = nullptr;  // a played buffer, or null:
        bool running = false;                  // a running-state report
    };
    // A running-state report of the app's calls, due once the callback
    // thread has taken the first `after` tasks that render() handed over.
    struct Report {
        bool running = false;
        std::uint64_t after = 0;
    };
    // The bits of the running state.
    static constexpr std::uint32_t kRunning = 1;
    static constexpr std::uint32_t kPaused = 2;
    static constexpr std::uint32_t kStopWhenDrained = 4;

    AudioOutputQueue(const StreamBasicDescription& format, OutputCallback callback);
    Slot* findSlot(AudioQueueBufferRef buffer) const;
    void runTask(const Task& task);
    // With mutex_ held: reports a change of the running state, to be told
    // after the callbacks of the buffers handed over so far, or of the
    // first `after` of them.
    void report(bool running);
    void report(bool running, std::uint64_t after);
    // With mutex_ held: a running queue stops (unless render() stopped it
    // first) and reports it.
    void stopRunning();
    // With mutex_ held, no render() running: forgets every queued buffer.
    void clearQueued();
    // render(): a queue asked to stop once drained, and drained, stops.
    void stopIfDrained();
    // render(): makes the task filled last visible to the callback thread.
    void handOver();
    void applyVolume(void* data, std::size_t bytes, float volume) const;

    const StreamBasicDescription format_;
    const OutputCallback callback_;
    std::string backendName_;
    std::unique_ptr<OutputStream> stream_;

    // start, stop, pause and dispose, with their calls to the stream, one at
    // a time; taken before mutex_, never while holding it.
    std::mutex controlMutex_;
    // The app's side: buffers, the enqueuing end of queued_, changes of the
    // running state, the listener.
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Slot>> slots_;
    RunningListener listener_;
    // The device's side reads these without the lock.
    mutable foundation::SpscFifo<Queued> queued_;  // app -> render()
    std::size_t headOffset_ = 0;                   // render()'s place in the head buffer
    std::atomic<std::size_t> queuedBytes_{0};
    std::atomic<std::uint32_t> state_{0};          // kRunning | kPaused | kStopWhenDrained
    std::atomic<float> volume_{1.0f};
    std::atomic<bool> disposing_{false};

    // The callback thread and its work; shared with the thread so that a
    // queue disposed from its own callback can let the thread finish alone.
    struct Worker {
        Worker() : played(kMaxBuffers + 1) {}
        // Wakes the thread (from any thread, without waiting).
        void ring() {
            bell.fetch_add(1, std::memory_order_release);
            bell.notify_one();
        }

        std::mutex mutex;
        std::condition_variable idleCv;
        // render() -> the callback thread: buffers played and the stop of a
        // drained queue, with how many it has handed over in all.
        foundation::SpscFifo<Task> played;
        std::atomic<std::uint64_t> handedOver{0};
        // Under mutex: the app's reports, the tasks taken from `played`, and
        // how many of the first ones an immediate stop freed of their callback.
        std::deque<Report> reports;
        std::uint64_t taken = 0;
        std::uint64_t dropBefore = 0;
        std::atomic<std::uint32_t> bell{0};  // moves whenever there is work
        AudioOutputQueue* owner = nullptr;   // cleared by dispose()
        bool taskRunning = false;
        bool quit = false;
    };
    static void workerMain(std::shared_ptr<Worker> worker);
    std::shared_ptr<Worker> worker_;
    std::thread thread_;
};

}  // namespace audio
