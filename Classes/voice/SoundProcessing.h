#pragma once

// The voice processor: keeps a running noise floor, detects the start and end
// of an utterance in the microphone's 16-bit buffers, shifts the utterance up
// in pitch and rate, keeps the shifted voice, and cuts it into mouth levels,
// one per 0.1 s of output.
//
// Threads: the recorder calls processBuffer() and finish() on the main
// thread; processBuffer() takes the talk animation's monitor, then the
// processor's own lock, so the order holds for every caller. The player's
// output thread reads the answer with tryReadOutputAt(), which never waits.
// The flags cross threads and are atomics.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Classes/voice/TalkBinsReceiver.h"
#include "Classes/voice/VoiceStateCell.h"

// The record rate in Hz of the app context (11025 until set; the app sets
// 11025). Set at start-up, before the voice engine exists; every processor
// and recorder copies it when it is constructed.
int appRecordSampleRate();
void setAppRecordSampleRate(int rate);

class SoundProcessing {
public:
    // `capacity`: output samples kept (the recorder passes 15 x the record
    // rate); `receiveChunk`: the most samples taken from the shifter at once.
    SoundProcessing(int capacity, int receiveChunk);
    ~SoundProcessing();
    SoundProcessing(const SoundProcessing&) = delete;
    SoundProcessing& operator=(const SoundProcessing&) = delete;

    // The most recently constructed processor still alive, or null.
    static SoundProcessing* current();

    // Forgets the utterance and output (the peak history survives).
    void reset(bool clearSoundTouch);
    // 30 silent buffers end an utterance when true, else 5.
    void setLongerSilence(bool longer);
    void setSoundMode(int mode);

    // Handles one input buffer; answers the output samples received during
    // the call.
    int processBuffer(const std::int16_t* samples, int count);
    // Flushes the shifter and collects its tail.
    void finish();

    // The answer as 16-bit samples scaled to a peak of 25000, without its
    // trailing silence, from sample 0 / from `start`. Answers the samples
    // written (0 at or past the end).
    int readOutput(std::int16_t* destination, int count);
    int readOutputAt(std::int16_t* destination, int start, int count);
    // readOutputAt for the player's output thread: -1 at once, reading
    // nothing, while another thread holds the processor's lock.
    int tryReadOutputAt(std::int16_t* destination, int start, int count);

    // The processor's lock if it is free right now (not owned otherwise),
    // held as the main thread holds it while it works a buffer off. The lock
    // is recursive.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> tryLock();

    // Hands the mouth levels to the talk animation.
    void deliverTalkBins();

    // The receiver of the mouth levels (not owned).
    void setTalkAnimation(std::weak_ptr<TalkBinsReceiver> receiver);
    std::shared_ptr<TalkBinsReceiver> talkAnimation() const;

    // An utterance has started since the last reset.
    bool voiceStarted() const { return state_.test(VoiceStateCell::kVoiceStarted); }
    // The utterance is over (silence limit or output full).
    bool ended() const { return state_.test(VoiceStateCell::kEnded); }
    // A reset is requested; the next processBuffer() does it first.
    bool resetPending() const { return state_.test(VoiceStateCell::kResetPending); }
    void requestReset() { state_.set(VoiceStateCell::kResetPending, true); }
    // Listens on as if the utterance had not ended (with a reset requested,
    // for the next one).
    void clearEnded() { state_.set(VoiceStateCell::kEnded, false); }
    // The engine's state word: the processor keeps its three flags in it,
    // the recorder that owns the processor keeps its own there too.
    VoiceStateCell& stateCell() { return state_; }
    const VoiceStateCell& stateCell() const { return state_; }

    // Silence and start tests of one buffer against a noise floor.
    static bool isSilentBuffer(const std::int16_t* samples, int count, int floor);
    static bool isVoiceStartBuffer(const std::int16_t* samples, int count, int floor);

    // State, for the player, the session recorder and tests.
    int capacity() const { return capacity_; }
    int receiveChunk() const { return receiveChunk_; }
    int talkBinCount() const { return talkBinCount_; }
    int soundMode() const;
    int silenceLimit() const { return silenceLimit_.load(); }
    int outputLength() const;
    int trailingSamples() const;
    int quietSamples() const;
    float outputPeak() const;
    int noiseFloor() const;
    int peakHistoryCount() const;
    int silentBufferCount() const;
    int bufferCount() const;
    int preRollLength() const;
    int talkBinsFilled() const;
    // Mouth level i (-1 while not computed).
    std::int32_t talkBin(int i) const;
    // SoundTouch's effective rate x effective tempo (1.15 here).
    double rateTimesTempo() const;
    // The shifted voice as floats (input scale / 32768).
    const float* outputBuffer() const { return outputBuffer_.get(); }

private:
    class Shifter;

    void createSoundTouch();
    void resetLocked(bool clearSoundTouch);
    void updateNoiseFloor(const std::int16_t* samples, int count);
    void trackPeak(const std::int16_t* samples, int count);
    void putSamples(const std::int16_t* samples, int count);
    void toFloat(const std::int16_t* samples, int count);
    void updateTalkBins();
    int readOutputLocked(std::int16_t* destination, int start, int count) const;
    void deliverTalkBinsTo(TalkBinsReceiver& receiver);

    const int rate_;
    const int capacity_;
    const int receiveChunk_;
    const int talkBinCount_;

    int soundMode_ = 0;
    std::unique_ptr<float[]> outputBuffer_;
    int preRollLength_ = 0;
    int outputLength_ = 0;
    int quietSamples_ = 0;
    int trailingSamples_ = 0;
    float outputPeak_ = 0.0f;
    int noiseFloor_ = 0;
    int peakHistoryCount_ = 0;
    int echoDelay_ = 0;
    int repeatLength_ = 0;
    int silentBufferCount_ = 0;
    int bufferCount_ = 0;
    int peakHistory_[5] = {0, 0, 0, 0, 0};
    std::atomic<int> silenceLimit_{5};
    VoiceStateCell state_;

    mutable std::recursive_mutex lock_;
    std::unique_ptr<Shifter> soundTouch_;
    std::unique_ptr<float[]> floatScratch_;
    std::unique_ptr<std::int16_t[]> preRoll_;
    std::unique_ptr<std::int32_t[]> talkBins_;
    int talkBinsFilled_ = 0;

    mutable std::mutex receiverMutex_;
    std::weak_ptr<TalkBinsReceiver> talkAnimation_;
};
