#pragma once

// The microphone recorder: captures 0.1 s buffers of 16-bit mono samples at
// the record rate through an audio input queue and hands each one to its
// voice processor. It drops buffers while suspended (the player suspends it
// while it plays) and flushes the processor once when an utterance has ended.
//
// Threads: the input callback runs on the input queue's thread, everything
// else on the main thread. The callback works under the talk animation's
// monitor and the processor's lock, which the main thread also takes; it never
// waits for them. Each buffer goes through a small backlog reserved when
// recording starts: the callback works it off in order when both locks are
// free, and otherwise leaves it waiting and posts the work to the main run
// loop, which may wait for them. Buffers still waiting when recording stops
// are worked off by stopRecord().

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Classes/voice/AQRecordFile.h"
#include "Classes/voice/CAXException.h"
#include "Classes/voice/SoundProcessing.h"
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
    // Drops input from now on and asks the processor to reset.
    void suspendListening();
    // Resumes feeding the processor with the fifth buffer from now.
    void resumeListening();

    // Bytes for `seconds` of `format` (1103 frames, 2206 bytes for 0.1 s at
    // 11025 Hz).
    int computeBufferSize(const CAStreamBasicDescription& format, float seconds) const;

    SoundProcessing& processor() { return *processor_; }
    // Input buffers lost because the backlog was full. The input thread
    // waits for a full backlog to be worked off instead, so this stays 0.
    std::uint64_t droppedBuffers() const;
    static constexpr std::size_t kBacklogBuffers = 8;
    const CAStreamBasicDescription& recordFormat() const { return recordFormat_; }
    const std::string& filePath() const { return filePath_; }

    // Flags shared with the main thread and the player's threads.
    std::atomic<bool> finished{false};      // the utterance was flushed, or recording stopped
    std::atomic<bool> suspended{false};     // input buffers are dropped
    std::atomic<int> ignoreBufferCount{0};  // buffers to count down before `suspended` clears
    std::atomic<bool> isRunning{false};     // recording is on

private:
    struct Backlog;

    void inputCallback(audio::AudioInputQueue& queue, audio::AudioQueueBufferRef buffer, std::uint32_t numPackets);
    void disposeQueue();
    // Finishes the record file, if one is being written.
    void closeRecordFile();
    // The steps for one buffer, with the monitor and the processor's lock
    // held or free to take.
    void handleBuffer(const std::int16_t* samples, std::uint32_t count);
    // Works off the backlog in order. Without `mayWait` it gives up at once
    // when a lock is taken and hands the rest to the main thread.
    static void serveBacklog(const std::shared_ptr<Backlog>& backlog, bool mayWait);

    std::unique_ptr<SoundProcessing> processor_;
    std::shared_ptr<Backlog> backlog_;  // replaced only while no queue runs
    std::string filePath_;
    bool writesRecordFile_ = false;
    std::unique_ptr<AQRecordFile> recordFile_;  // replaced only while no queue runs
    std::unique_ptr<audio::AudioInputQueue> queue_;
    audio::AudioQueueBufferRef buffers_[kNumberRecordBuffers] = {};
    std::int64_t recordPacket_ = 0;
    CAStreamBasicDescription recordFormat_;
};
