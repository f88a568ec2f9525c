#pragma once

// The microphone recorder: captures 0.1 s buffers of 16-bit mono samples at
// the record rate through an audio input queue and hands each one to its
// voice processor. It drops buffers while suspended (the player suspends it
// while it plays) and flushes the processor once when an utterance has ended.
//
// Threads: the input callback runs on the input queue's thread, everything
// else on the main thread. The callback never waits, locks or allocates: it
// copies each buffer into a FIFO reserved when recording starts and wakes the
// main run loop, which works the buffers off in order (taking the talk
// animation's monitor and the processor's lock, which only the main thread
// and the player's try-locks use). A buffer the queue refuses to take back
// is counted, with the status, in atomics of the FIFO's side; the main
// thread logs the error line ("Error: AudioQueueEnqueueBuffer failed (...)") when the
// doorbell wakes it. A device's buffer that finds the FIFO full
// is dropped and counted; a file played in as the microphone is paced
// instead: its queue gets a buffer back only while the FIFO has room for
// every buffer the queue may fill, so nothing of it is lost. Buffers still
// waiting when recording stops are worked off by stopRecord().

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Classes/voice/AQRecordFile.h"
#include "Classes/voice/CAXException.h"
#include "Classes/voice/SoundProcessing.h"
#include "Classes/voice/VoiceState.h"
#include "Classes/voice/VoiceStateCell.h"
#include "platform/audio/AudioInputQueue.h"

// 16-bit signed packed linear PCM, mono, at appRecordSampleRate().
CAStreamBasicDescription makeRecordFormat();

class AQRecorder {
public:
    static constexpr int kNumberRecordBuffers = 3;

    AQRecorder();
    ~AQRecorder();
    AQRecorder(const AQRecorder&) = delete;
    AQRecorder& operator=(const AQRecorder&) = delete;

    // Starts recording. A failure is printed ("Error: %s (%s)\n") and
    // answered as its status; the recorder is then not running.
    audio::Status startRecord(const std::string& path);
    // With `writes` set, the next starts also write what is captured to the
    // path given to startRecord (a WAV file, complete once recording stops).
    // Off by default: the app listens without keeping a file.
    void setWritesRecordFile(bool writes) { writesRecordFile_ = writes; }
    // Stops recording and sets `finished`. A failure of the queue is printed,
    // never thrown.
    void stopRecord();
    // Drops input from now on and asks the processor to reset (main thread).
    void suspendListening();
    // Resumes feeding the processor with the fifth buffer from now (any thread).
    void resumeListening();
    // Buffers still to drop before resumeListening's count-down ends.
    int buffersToIgnore() const { return ignoreBufferCount_.load(); }
    // Drops input (true) or takes it again (false) at once, without the
    // reset and count-down of suspendListening() and resumeListening().
    void setSuspended(bool suspended);
    // Forgets the utterance: the processor resets with the next buffer and
    // the recorder listens for a new one (not ended, not finished).
    void dropUtterance();
    // Flushes the processor's pitch shifter into the answer now, as the end
    // of an utterance does.
    void finishUtterance();

    // The engine's state, all flags from one moment (any thread).
    VoiceState state() const { return processor_->stateCell().snapshot(); }

    // Bytes for `seconds` of `format` (1103 frames, 2206 bytes for 0.1 s at
    // 11025 Hz).
    int computeBufferSize(const CAStreamBasicDescription& format, float seconds) const;

    // The engine's processor: the player reads the answer from it.
    SoundProcessing& processor() { return *processor_; }
    // Input buffers a device delivered while the FIFO was full, since the
    // last start. A file played in is paced and never loses one.
    std::uint64_t droppedBuffers() const;
    // Frames of input lost since the recorder was made, over every start
    // (main thread): what the device captured that found no room on its way
    // to the queue's thread, the buffers dropped above, and samples the
    // record file could not keep. A frame lost both ways counts once.
    std::uint64_t inputFramesLost() const;
    // Buffers that can wait for the main thread: 0.8 s of input.
    static constexpr std::size_t kBacklogBuffers = 8;
    // Input buffers waiting for the main thread now (any thread).
    std::size_t buffersWaiting() const;
    const CAStreamBasicDescription& recordFormat() const { return recordFormat_; }
    const std::string& filePath() const { return filePath_; }

private:
    struct Feed;

    void inputCallback(audio::AudioInputQueue& queue, audio::AudioQueueBufferRef buffer, std::uint32_t numPackets);
    void disposeQueue();
    // Finishes the record file, if one is being written.
    void closeRecordFile();
    // Main thread: the steps for one buffer.
    void handleBuffer(const std::int16_t* samples, std::uint32_t count);
    // Main thread: works off what waits in the feed, in order, and hands the
    // file queue's held-back buffers back.
    void serveFeed(Feed& feed);

    std::unique_ptr<SoundProcessing> processor_;
    std::shared_ptr<Feed> feed_;  // replaced only while no queue runs
    std::string filePath_;
    bool writesRecordFile_ = false;
    std::unique_ptr<AQRecordFile> recordFile_;  // replaced only while no queue runs
    std::unique_ptr<audio::AudioInputQueue> queue_;
    audio::AudioQueueBufferRef buffers_[kNumberRecordBuffers] = {};
    std::int64_t recordPacket_ = 0;
    std::uint64_t lostBefore_ = 0;  // inputFramesLost() of queues, feeds and files gone
    CAStreamBasicDescription recordFormat_;
    // The recorder's own flags: kRunning, kSuspended and kFinished.
    VoiceStateCell& flags_;
    std::atomic<int> ignoreBufferCount_{0};  // buffers to count down before kSuspended clears
};
