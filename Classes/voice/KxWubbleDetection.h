#pragma once

// Listens for the answer of a toy: plays a tone code, records the microphone
// at 44100 Hz for 1.85 s, and looks in the recording's spectrum for the
// frequency pairs of each toy character, each in its own time window after
// the code. Toys 0 and 2 answer on the same pair: a toy heard 25 dB or more
// below the one recognised before it is taken for that one's echo.
//
// Main thread; the analysis runs on a background thread and reports on the
// main run loop. Nothing is reported once the detection is gone.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Classes/voice/AQRecordToBuffer.h"
#include "Classes/voice/KxFFT.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"

class KxWubbleDetectionDelegate {
public:
    virtual ~KxWubbleDetectionDelegate() = default;
    // Toy `toy` (0, 1 or 2) answered.
    virtual void recognized(int toy) = 0;
    // The detection has ended: analysed, timed out, stopped or failed.
    virtual void recognitionComplete() = 0;
};

class KxWubbleDetection : public foundation::RunLoopTarget, public std::enable_shared_from_this<KxWubbleDetection> {
public:
    // A failure to start listening: its code is the microphone's status.
    static constexpr const char* kErrorDomain = "KxWubbleDetection";
    static constexpr double kRecordSampleRate = 44100.0;
    static constexpr double kRecordSeconds = 1.85;
    static constexpr double kStartDelay = 0.8;  // seconds from the request to the code and the recording
    static constexpr double kTimeout = 7.0;
    static constexpr int kBeepToPlay = 38;
    static constexpr int kFFTLog2Size = 11;  // 2048 points
    static constexpr int kFrameStep = 1536;  // 75 % overlap
    static constexpr double kToyWindowStart = 1.23;
    static constexpr double kToyWindowLength = 0.2;
    static constexpr double kBaselineOffset = 0.11;  // the baseline is taken this long before the first window
    static constexpr float kEchoDrop = 25.0f;
    static constexpr int kToyCount = 3;
    static constexpr int kFrequenciesPerToy = 2;
    static constexpr float kLevelFloor = -200.0f;

    static std::shared_ptr<KxWubbleDetection> create();
    ~KxWubbleDetection() override;

    void setDelegate(std::weak_ptr<KxWubbleDetectionDelegate> delegate) { delegate_ = std::move(delegate); }
    // Replaces how the FFT is made (tests inject a failing one).
    void setFFTFactory(KxFFT::Factory factory) { fftFactory_ = std::move(factory); }

    // Plays the code and records; the answer comes through the delegate.
    // Answers the recorder's status (a failure also ends the detection).
    audio::Status startNewRecording();
    // Ends a detection under way: recording stops, any analysis is dropped.
    void stop();

    // The analysis of a recording at kRecordSampleRate: the toys recognised,
    // in order. An FFT that cannot be set up is answered as an error; a set
    // `shouldStop` ends it early.
    static foundation::ErrorOr<std::vector<int>> processRecorderBuffer(const std::vector<std::int16_t>& samples,
                                                                       const KxFFT::Factory& fftFactory,
                                                                       const std::atomic<bool>* shouldStop = nullptr);

    // Why the last detection failed, if it did.
    const foundation::OptError& lastError() const { return lastError_; }
    // The pair of frequencies (Hz) toy `toy` answers on.
    static std::array<double, kFrequenciesPerToy> freqToWatch(int toy);
    // The level in dB of a power: 10 log10(power / 1e11), never below
    // kLevelFloor (no power at all).
    static float levelOf(float power);

private:
    KxWubbleDetection() = default;
    void recorderBufferFull();
    void analysisDone(const foundation::ErrorOr<std::vector<int>>& toys);
    // Ends the detection: no more reports of this run, the recorder released.
    void finish();

    std::weak_ptr<KxWubbleDetectionDelegate> delegate_;
    KxFFT::Factory fftFactory_ = &KxFFT::create;
    std::unique_ptr<AQRecordToBuffer> recorder_;
    // Set to end the run under way; each run has its own flag.
    std::shared_ptr<std::atomic<bool>> shouldStop_ = std::make_shared<std::atomic<bool>>(false);
    bool hasPendingAnalysis_ = false;
    foundation::OptError lastError_;
    foundation::OperationQueue analysisQueue_;
};
