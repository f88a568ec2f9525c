#pragma once

// The character screen's one output player. It plays 44100 Hz 16-bit mono
// through an audio output queue of three buffers and fills each buffer from
// one primary source - the voice processor's answer (each sample repeated by
// the upsample factor) or a recording being replayed - with any number of
// extra sample sources (animation sounds, toy tone codes) mixed on top. Every
// buffer it plays is appended to the session recorder, when one exists (the
// player never creates it: its owner does, on the main thread). It suspends the linked
// microphone recorder while it plays, and posts "playbackQueueStarted" (the
// start date as payload) and "playbackQueueStopped" on the audio thread.
//
// Threads: the output callback and the running-state listener run on the
// queue's thread, everything else on the main thread. The extra-source list
// lock (recursive) also guards the queue, the primary sources and the play
// position. The output callback never waits for a lock the main thread can
// hold: when the list lock, the processor's lock or the session recorder's
// lock is taken at that moment it plays silence for that buffer (the play
// position stays, so nothing is skipped), and its appends to the session
// recorder are handed over without waiting (AnimRecording::addAudio). The
// main thread therefore starts the queue with the list lock released.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Classes/recording/AnimRecording.h"
#include "Classes/voice/AQPlayerFile.h"
#include "Classes/voice/AQPlayerSampleSource.h"
#include "Classes/voice/CAXException.h"
#include "platform/audio/AudioOutputQueue.h"
#include "platform/foundation/WeakFactory.h"

class AQRecorder;
class SoundProcessing;

// 44100 Hz, 16-bit signed packed linear PCM, mono.
CAStreamBasicDescription makePlaybackFormat();

// The domain of a queue set-up's failure.
inline constexpr const char* kAQPlayerErrorDomain = "AQPlayer";

class AQPlayer {
public:
    static constexpr int kNumberBuffers = 3;

    AQPlayer();
    ~AQPlayer();
    AQPlayer(const AQPlayer&) = delete;
    AQPlayer& operator=(const AQPlayer&) = delete;

    // Each sample of the answer is repeated this many times on output
    // (4 in this app: 11025 Hz x 4 = 44100 Hz), per app context; 1 until set.
    // 0 is ignored. A player uses the factor in force when it was made. The
    // session recorder expands an inserted answer by the same factor.
    static void setUpsampleFactor(int factor);
    static int upsampleFactor();

    void setDataFormat(const CAStreamBasicDescription& format);
    const CAStreamBasicDescription& dataFormat() const { return dataFormat_; }
    // The microphone recorder suspended while playing (not owned).
    void setRecorder(AQRecorder* recorder) { recorder_ = recorder; }
    AQRecorder* recorder() const { return recorder_; }
    // Where the queues play; the default back end when not set.
    void setOutputBackend(std::shared_ptr<audio::OutputBackend> backend) { backend_ = std::move(backend); }

    // Makes the answer of `processor` (not owned) the primary source and sets
    // up a new queue. A queue that cannot be set up is printed as the audio
    // error's line ("Error: %s (%s)\n") and answered (domain
    // kAQPlayerErrorDomain, the status as code, "<operation> (<status>)").
    foundation::ErrorOr<void> setupWithSoundProcessing(SoundProcessing* processor);
    // The same with a recording being replayed (44100 Hz, not repeated).
    foundation::ErrorOr<void> setupWithReplaySource(std::shared_ptr<AnimRecording> source);
    // The same with a sound file: a mono WAV file whose rate divides 44100 Hz,
    // each sample repeated 44100 / rate times. A file that cannot be opened
    // is printed ("Error: %s (%s)\n") and answered with the file's failure;
    // no queue is set up then.
    foundation::ErrorOr<void> setupWithFile(const std::string& path);
    // The file of the file source; empty without one.
    const std::string& filePath() const { return filePath_; }
    // Creates the output queue; throws the audio error (CAXException) on
    // failure, as the set-ups above catch it.
    void setupQueue();
    // The queue's own status (audio::kNoErr when started or stopped).
    audio::Status startQueue(bool resume);
    // Stops at once and closes every extra source.
    audio::Status stopQueue();
    void disposeQueue(bool closeFile);

    void addExtraSource(std::shared_ptr<AQPlayerSampleSource> source);
    void removeExtraSource(const std::shared_ptr<AQPlayerSampleSource>& source);
    void closeExtraSources();
    // Read without the list lock (the screen polls them).
    bool hasExtraSources() const { return extraSourceCount() != 0; }
    std::size_t extraSourceCount() const { return extraSourceCount_.load(); }
    // Holds the extra-source list lock as the main thread's changes of the
    // list do; while it is held the output thread plays silence.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> lockExtraSources() const;

    void setVolume(float volume);
    void pause();
    // Starting or running: the answer (or a sound) is still playing.
    bool isActive() const { return starting.load() || isRunning.load() != 0; }
    bool ready() const { return ready_.load(); }
    std::uint32_t bufferByteSize() const { return bufferByteSize_; }
    std::uint32_t packetsToRead() const { return packetsToRead_; }
    std::int64_t currentPacket() const { return currentPacket_.load(); }

    // Queue callbacks.
    void outputCallback(audio::AudioOutputQueue& queue, audio::AudioQueueBufferRef buffer);
    void isRunningListener(audio::AudioOutputQueue& queue, bool running);
    // Main thread: starts the queue again when sources were added while it
    // was stopping.
    void restartIfExtraSourcesWaiting();

    // Flags read by the character screen while the audio threads write them.
    std::atomic<bool> starting{false};
    std::atomic<std::uint32_t> isRunning{0};
    std::atomic<bool> stopped{false};
    // The recorder keeps listening while a sound plays.
    std::atomic<bool> listenWhilePlaying{false};

private:
    using SourceLock = std::unique_lock<std::recursive_mutex>;

    // setupQueue, its audio error caught, printed and answered.
    foundation::ErrorOr<void> setupQueueAtTheEdge();

    // With the list lock held: fills the buffer from the sources and queues
    // it, or stops the queue when they ran dry. On the output thread
    // (`mayWait` false) it answers false, having taken nothing, when a primary
    // source's lock is taken.
    bool fillBuffer(audio::AudioOutputQueue& queue, audio::AudioQueueBufferRef buffer, bool mayWait);
    // Queues a silent buffer in place of one that could not be filled now.
    void playSilence(audio::AudioOutputQueue& queue, audio::AudioQueueBufferRef buffer);
    // With the list lock held, after every change of the list.
    void extraSourcesChanged() { extraSourceCount_ = extraSources_.size(); }

    SoundProcessing* processorSource_ = nullptr;
    std::shared_ptr<AnimRecording> replaySource_;
    std::shared_ptr<AQPlayerFile> fileSource_;
    std::string filePath_;
    AQRecorder* recorder_ = nullptr;
    std::vector<std::shared_ptr<AQPlayerSampleSource>> extraSources_;
    std::atomic<std::size_t> extraSourceCount_{0};
    mutable std::recursive_mutex extraSourcesLock_;
    std::shared_ptr<audio::OutputBackend> backend_;
    std::unique_ptr<audio::AudioOutputQueue> queue_;
    audio::AudioQueueBufferRef buffers_[kNumberBuffers] = {};
    CAStreamBasicDescription dataFormat_;
    std::atomic<bool> ready_{false};
    std::uint32_t packetsToRead_ = 0;
    std::atomic<std::int64_t> currentPacket_{0};  // written under the list lock
    std::uint32_t bufferByteSize_ = 4096;
    int upsample_ = 1;  // the upsample factor when the player was made
    // The session recorder's slot of the app context the player was made in.
    std::shared_ptr<AnimRecording::SharedSlot> recordingSlot_;
    // Last: a deferred restart acts only on a player that still exists.
    foundation::WeakFactory<AQPlayer> weakFactory_{this};
};
