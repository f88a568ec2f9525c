#pragma once

// The audio input queue: the app allocates buffers, enqueues them and starts
// the queue; each filled buffer comes back through the input callback, which
// usually enqueues it again.
//
// Where the samples come from is chosen process-wide before a queue starts
// (InputConfig): a capture device through SDL2, a WAV file played in as the
// microphone, or the test back end that a test pumps buffer by buffer
// (TestInput). Device and file queues call the callback on the queue's own
// thread; test queues call it on the thread that pumps.
//
// Threads: a buffer the callback hands back (enqueueBuffer from the callback)
// goes through a foundation::SpscFifo made with the queue, without the lock
// that the app's other calls take; the queue takes it in at its next turn.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/AudioFormat.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/SpscFifo.h"

namespace audio {

class ClockFollower;
class InputBackend;

// Error domain of a queue's failed start (AudioInputQueue::lastError); the
// code is the status start() answered.
inline constexpr const char* kInputStartErrorDomain = "audio.input";

enum class InputSource { Device, WavFile, Test };

// Where input queues take their samples from, set in the app context (the
// device by default). Read when a queue is created.
struct InputConfig {
    InputSource source = InputSource::Device;
    // WavFile: the file played in. Its rate and channels are converted to
    // each queue's format. Playing continues across queues: a new queue picks
    // up where the file stands.
    std::filesystem::path wavPath;
    // WavFile: true delivers the file in real time while a queue runs and
    // takes it (while no queue runs, or a stopped queue had not taken what
    // was due, the file waits, as a speaker waits for a listener); false
    // delivers it as fast as the queues take buffers. Either only advances
    // while a queue consumes it.
    bool paced = true;
    // WavFile, paced: the clock the file follows, in seconds (the app's run
    // loop clock, which may run faster than real time); none: real time. It
    // is read from the input thread, which looks at it again every
    // kInputClockPollSeconds of real time while it waits.
    std::function<double()> clock;
    // Device: the SDL capture device name; empty for the default device.
    std::string deviceName;
};

// Real seconds between two looks at an InputConfig::clock while waiting.
constexpr double kInputClockPollSeconds = 0.002;

void setInputConfig(const InputConfig& config);
InputConfig inputConfig();
// The WAV file of the configuration has been delivered to its end: its last
// buffer has been through the input callback.
bool inputFileFinished();
// Why the WAV file could not be played in at the last start of a queue (the
// reader's error, e.g. "WAV data chunk is truncated: ..."); none once a
// start has read it.
foundation::OptError inputFileError();
// Why the WAV file, once it played, could not be read on (it shrank or
// became unreadable under the queues, which played silence in its place);
// none while every read succeeded.
foundation::OptError inputFileReadFailure();
// Forgets the WAV file's position: the next queue starts it from the
// beginning.
void rewindInputFile();

class AudioInputQueue {
public:
    // The most buffers a queue allocates: the FIFO of buffers handed back
    // is made for this many.
    static constexpr std::size_t kMaxBuffers = 64;

    // `numPackets` frames were captured into `buffer` (its audioDataByteSize
    // says how many bytes); `startTime` is the first frame's time.
    using InputCallback = std::function<void(AudioInputQueue& queue, AudioQueueBufferRef buffer,
                                             const AudioTimeStamp& startTime, std::uint32_t numPackets,
                                             const StreamPacketDescription* packetDescriptions)>;

    // Creates a stopped queue for `format` (interleaved 16-bit or float linear
    // PCM, see isSupportedQueueFormat) with the configured source.
    // kErrFormatNotSupported or kErrParam on bad arguments.
    static Status newInput(const StreamBasicDescription& format, InputCallback callback,
                           std::unique_ptr<AudioInputQueue>& out);

    ~AudioInputQueue();
    AudioInputQueue(const AudioInputQueue&) = delete;
    AudioInputQueue& operator=(const AudioInputQueue&) = delete;

    // A buffer of `byteSize` bytes owned by the queue until it is disposed;
    // kErrParam beyond kMaxBuffers.
    Status allocateBuffer(std::uint32_t byteSize, AudioQueueBufferRef* out);
    // Hands a buffer to the queue to be filled. Thread-safe; from the input
    // callback it never waits, locks or allocates.
    Status enqueueBuffer(AudioQueueBufferRef buffer);
    // Starts capturing. A source that cannot start (no device, unreadable
    // file) answers its status and leaves the queue stopped; lastError() says
    // why.
    Status start();
    // Immediate: capture ends now, captured input not yet delivered is
    // dropped, and no callback runs after the call returns (unless it is made
    // from the callback itself). Otherwise capture ends now and what was
    // captured is still delivered in the enqueued buffers before the queue
    // stops.
    Status stop(bool immediate);
    // Stops (immediately, or after delivering captured input) and frees the
    // queue's buffers and thread. Not callable from the input callback.
    Status dispose(bool immediate);

    Status getStreamFormat(StreamBasicDescription& out) const;
    Status getMaximumOutputPacketSize(std::uint32_t& out) const;

    bool isRunning() const;
    // The source has nothing more to give (a WAV file at its end).
    bool inputEnded() const;
    // Why the last start failed (kept until a later start fails).
    foundation::OptError lastError() const;
    InputSource source() const { return source_; }
    // Frames the device captured that found no room on their way to the
    // queue's thread and were dropped, since the queue was made (any
    // thread). A file played in is held back instead and loses none.
    std::uint64_t droppedFrames() const;

    // Holds the queue's lock, as the calls from other threads than the
    // callback's take it for a moment (start, stop, enqueueBuffer). A
    // callback's hand-back goes on meanwhile.
    [[nodiscard]] std::unique_lock<std::mutex> holdLock() const;

private:
    friend class TestInput;
    friend class InputQueueFollower;
    enum class State { Stopped, Running, Stopping, Disposed };
    struct OwnedBuffer {
        AudioQueueBuffer buffer;
        std::unique_ptr<std::uint8_t[]> storage;
        std::atomic<bool> enqueued{false};  // in the ring or handed back
    };

    AudioInputQueue(const StreamBasicDescription& format, InputCallback callback, InputSource source,
                    std::unique_ptr<InputBackend> backend);
    void threadMain();
    // The queue's buffer, or null; without the lock.
    OwnedBuffer* find(AudioQueueBufferRef buffer) const;
    // With mutex_ held: what the callback handed back joins the ring, in
    // order.
    void takeHandedBack();
    void pushBack(OwnedBuffer* buffer);
    void pushFront(OwnedBuffer* buffer);
    OwnedBuffer* popFront();
    // Runs the callback on this thread, which may hand buffers back.
    void callBack(AudioQueueBufferRef buffer, const AudioTimeStamp& time, std::uint32_t frames);
    bool onCallbackThread() const;
    long pump(const void* data, std::uint32_t frames);
    std::size_t enqueuedCount() const;
    // A queue of a clock-paced source: nothing due by `clockTime` is left
    // undelivered (ClockFollower).
    bool caughtUpWith(double clockTime) const;

    const StreamBasicDescription format_;
    const InputCallback callback_;
    const InputSource source_;
    std::unique_ptr<InputBackend> backend_;

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    State state_ = State::Stopped;
    std::uint64_t generation_ = 0;  // bumped by every immediate stop
    bool ended_ = false;
    bool busy_ = false;             // a buffer is being filled or handed to the callback
    bool reading_ = false;          // ... being filled by the source
    std::thread::id callbackThread_;
    double sampleTime_ = 0.0;
    foundation::OptError lastError_;
    std::uint64_t droppedAtDispose_ = 0;  // droppedFrames() once the source is gone
    // Written under mutex_; read by the callback's hand-back without it.
    std::array<std::unique_ptr<OwnedBuffer>, kMaxBuffers> owned_;
    std::atomic<std::size_t> ownedCount_{0};
    std::array<OwnedBuffer*, kMaxBuffers> ring_{};  // enqueued buffers, in order
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    foundation::SpscFifo<OwnedBuffer*> handedBack_;  // the callback -> the ring
    std::atomic<std::thread::id> callingBack_{};     // the thread in the callback now
    std::atomic<Status> failNextEnqueue_{kNoErr};    // TestInput::failNextEnqueue
    std::thread thread_;
    std::unique_ptr<ClockFollower> follower_;  // clock-paced sources only
};

// Drives queues of the test back end (InputSource::Test).
class TestInput {
public:
    // The running test queue most recently started, or null.
    static AudioInputQueue* current();
    // Copies `frames` frames (in the queue's format; at most one buffer's
    // capacity) into the next enqueued buffer of current() and runs the input
    // callback on this thread. 0 frames delivers an empty buffer. Answers the
    // frames delivered, or -1 without a running queue or an enqueued buffer.
    static long pump(const void* data, std::uint32_t frames);
    // 16-bit samples, interleaved; frames = size / channels.
    static long pump(const std::vector<std::int16_t>& samples);
    // Buffers current() holds ready to fill (0 without a queue).
    static std::size_t enqueuedBuffers();
    // The next enqueueBuffer of current() answers `status` and keeps nothing,
    // as a device that refuses a buffer does.
    static void failNextEnqueue(Status status);
};

}  // namespace audio
