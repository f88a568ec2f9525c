/*
 * Runs one detection at a time as a chain: the recorder fills, its samples are copied to the
 * analysis queue, and the result is posted back to the main thread, which tells the delegate. The
 * chain can end at several points, and finish() is where they meet. A stop flag made for each run
 * travels with the background work, so a result that arrives after its run has ended is dropped.
 * The analysis itself is a static function that works only on its arguments.
 */
#include "Classes/voice/KxWubbleDetection.h"

#include <cmath>
#include <cstdio>

#include "Classes/voice/KxPeakValues.h"
#include "Classes/voice/WubbleSoundPlayer.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/foundation/Log.h"

namespace {

constexpr const char* kDetectionDone = "kx_ss_detectiondone";

// Rounded, not cut, so that a product just below a whole number does not lose a sample: 0.2 s is
// 8820 samples.
std::size_t samplesAt(double seconds) {
    return static_cast<std::size_t>(std::lround(seconds * KxWubbleDetection::kRecordSampleRate));
}

// One recording's spectra: one FFT per frame, the levels around a bin.
class Spectra {
public:
    // frame_ is sized from fft_, so fft_ has to stay declared before it.
    explicit Spectra(std::unique_ptr<KxFFT> fft) : fft_(std::move(fft)), frame_(static_cast<std::size_t>(fft_->size())) {}

    int size() const { return fft_->size(); }

    // The five levels around the bin of `frequency` in the frame starting at
    // `start`; false when the frame or the bins do not fit.
    bool peakValuesAt(const std::vector<std::int16_t>& samples, std::size_t start, double frequency,
                      KxPeakValues& out) {
        const auto n = static_cast<std::size_t>(size());
        // The start is compared first, because the unsigned subtraction would wrap for a start
        // past the end.
        if (start > samples.size() || samples.size() - start < n) return false;
        // Bins are 44100 / 2048, about 21.5 Hz, apart: 1000 Hz is 46.4 and takes bin 46, 4000 Hz
        // is 185.8 and takes bin 186.
        const long bin = std::lround(frequency * static_cast<double>(n) / KxWubbleDetection::kRecordSampleRate);
        if (bin < 2 || static_cast<std::size_t>(bin) + 2 > n / 2) return false;
        // The frequencies of a toy are read from the same frame, so its spectrum is kept and the
        // second one costs no FFT. Only the start is compared: one object must be used with one
        // recording.
        if (start != frameStart_) {
            for (std::size_t i = 0; i < n; ++i) frame_[i] = static_cast<float>(samples[start + i]);
            fft_->powerSpectrum(frame_.data(), power_);
            frameStart_ = start;
        }
        for (std::size_t k = 0; k < 5; ++k)
            out.values[k] = KxWubbleDetection::levelOf(power_[static_cast<std::size_t>(bin) - 2 + k]);
        return true;
    }

private:
    std::unique_ptr<KxFFT> fft_;
    std::vector<float> frame_;
    std::vector<float> power_;
    // No frame computed yet; a start that passes the length check cannot have this value.
    std::size_t frameStart_ = static_cast<std::size_t>(-1);
};

}  // namespace

std::shared_ptr<KxWubbleDetection> KxWubbleDetection::create() {
    return std::shared_ptr<KxWubbleDetection>(new KxWubbleDetection());
}

KxWubbleDetection::~KxWubbleDetection() {
    shouldStop_->store(true);
}

std::array<double, KxWubbleDetection::kFrequenciesPerToy> KxWubbleDetection::freqToWatch(int toy) {
    switch (toy) {
    case 0: return {1000.0, 4000.0};
    case 1: return {1300.0, 3700.0};
    case 2: return {1000.0, 4000.0};
    default: return {0.0, 0.0};
    }
}

float KxWubbleDetection::levelOf(float power) {
    // The negated comparison also catches NaN, which would otherwise reach the logarithm.
    if (!(power > 0.0f) || !std::isfinite(power)) return kLevelFloor;
    const float level = 10.0f * std::log10(power / 1e11f);
    return std::isfinite(level) && level > kLevelFloor ? level : kLevelFloor;
}

audio::Status KxWubbleDetection::startNewRecording() {
    stop();
    // A new flag instead of clearing the old one: background work of an earlier run still holds
    // the old flag and must go on seeing it set.
    shouldStop_ = std::make_shared<std::atomic<bool>>(false);
    lastError_.reset();
    std::weak_ptr<KxWubbleDetection> weak = weak_from_this();
    recorder_ =
        std::make_unique<AQRecordToBuffer>(kRecordSampleRate, samplesAt(kRecordSeconds),
                                           foundation::bindWeak(weak, [](auto& self) { self.recorderBufferFull(); }));
    // The recorder and the code get the same start time, since the analysis finds its windows by
    // their offset from the start of the recording.
    const double startTime = foundation::RunLoop::main().now() + kStartDelay;
    const audio::Status st = recorder_->startRecording(startTime);
    if (st != audio::kNoErr) {
        lastError_ = foundation::Error{kErrorDomain, static_cast<long>(st), "the microphone could not start"};
        recorder_.reset();
        auto flag = shouldStop_;
        // Posted, so that the delegate hears of the failure after this call has returned its
        // status.
        foundation::TaskRunner::main().post([weak, flag] {
            auto self = weak.lock();
            if (!self || flag->load()) return;
            self->finish();
        });
        return st;
    }
    WubbleSoundPlayer::playSound(kBeepToPlay, startTime);
    // For a recorder that never fills; normally it is full about 2.65 s after the request (0.8 +
    // 1.85).
    performAfter("timeout", kTimeout, [this] { finish(); });
    return audio::kNoErr;
}

void KxWubbleDetection::stop() {
    if (!recorder_ && !hasPendingAnalysis_) return;
    finish();
}

void KxWubbleDetection::finish() {
    shouldStop_->store(true);
    cancelPrevious("timeout");
    hasPendingAnalysis_ = false;
    // A recorder is still here only when the run ended before its buffer was full; otherwise
    // recorderBufferFull() has released it and posted the notification already.
    if (recorder_) {
        recorder_->stop();
        recorder_.reset();
        foundation::NotificationCenter::defaultCenter().post(kDetectionDone);
    }
    // Last, when the run's state is already cleared, so the delegate finds no detection under way.
    if (auto d = delegate_.lock()) d->recognitionComplete();
}

void KxWubbleDetection::recorderBufferFull() {
    if (!recorder_) return;
    cancelPrevious("timeout");
    // Copied out before the recorder is released; the analysis then owns its samples.
    std::vector<std::int16_t> samples = recorder_->recordedSamples();
    recorder_.reset();
    foundation::NotificationCenter::defaultCenter().post(kDetectionDone);

    hasPendingAnalysis_ = true;
    std::weak_ptr<KxWubbleDetection> weak = weak_from_this();
    auto flag = shouldStop_;
    auto factory = fftFactory_;
    // The block captures copies and a weak pointer, so the background thread touches no member and
    // does not keep the detection alive.
    analysisQueue_.addOperationWithBlock([weak, flag, factory, samples = std::move(samples)] {
        auto toys = std::make_shared<foundation::ErrorOr<std::vector<int>>>(
            processRecorderBuffer(samples, factory, flag.get()));
        foundation::TaskRunner::main().post([weak, flag, toys] {
            auto self = weak.lock();
            if (!self || flag->load()) return;
            self->analysisDone(*toys);
        });
    });
}

void KxWubbleDetection::analysisDone(const foundation::ErrorOr<std::vector<int>>& toys) {
    // Cleared before the delegate is called: a stop() from recognized() then finds nothing to end,
    // and recognitionComplete() comes once, from the finish() below.
    hasPendingAnalysis_ = false;
    if (toys.isError()) {
        foundation::Log::write("toy detection: " + toys.error().message);
        lastError_ = toys.error();
    } else {
        for (int toy : *toys)
            if (auto d = delegate_.lock()) d->recognized(toy);
    }
    finish();
}

foundation::ErrorOr<std::vector<int>> KxWubbleDetection::processRecorderBuffer(
    const std::vector<std::int16_t>& samples, const KxFFT::Factory& fftFactory, const std::atomic<bool>* shouldStop) {
    std::vector<int> toys;
    std::unique_ptr<KxFFT> fft;
    if (fftFactory) fft = ZB_TRY(fftFactory(kFFTLog2Size));
    // Reached with an empty factory, or with one that answers a null FFT without an error.
    if (!fft) return foundation::Error{kKxFFTErrorDomain, 2, "FFT set-up could not be allocated"};
    Spectra spectra(std::move(fft));

    // The baseline: the watched frequencies just before the first window.
    std::array<std::array<float, kFrequenciesPerToy>, kToyCount> freqBaseLinePeaks{};
    // 1.12 s, sample 49392; the frame ends at 51440, before the first window opens at 54243.
    const std::size_t baselineStart = samplesAt(kToyWindowStart - kBaselineOffset);
    for (int toy = 0; toy < kToyCount; ++toy) {
        const auto freqs = freqToWatch(toy);
        for (int j = 0; j < kFrequenciesPerToy; ++j) {
            KxPeakValues pv;
            // A short recording is no error: the answer is an empty list.
            if (!spectra.peakValuesAt(samples, baselineStart, freqs[static_cast<std::size_t>(j)], pv))
                return toys;  // too short to hold the windows
            freqBaseLinePeaks[static_cast<std::size_t>(toy)][static_cast<std::size_t>(j)] = pv.sum();
        }
    }

    std::array<float, kFrequenciesPerToy> lastDetectedToyPeaks{};
    bool haveLastDetection = false;
    const auto n = static_cast<std::size_t>(spectra.size());
    for (int toy = 0; toy < kToyCount; ++toy) {
        const auto freqs = freqToWatch(toy);
        // The windows adjoin: toy 0 has samples 54243 to 63063, toy 1 goes on to 71883 and toy 2
        // to 80703. Each holds five whole frames, starting 0, 1536, 3072, 4608 and 6144 samples
        // in.
        const std::size_t windowStart = samplesAt(kToyWindowStart + kToyWindowLength * toy);
        const std::size_t windowEnd = windowStart + samplesAt(kToyWindowLength);
        for (std::size_t start = windowStart; start + n <= windowEnd && start + n <= samples.size();
             start += static_cast<std::size_t>(kFrameStep)) {
            if (shouldStop && shouldStop->load()) return toys;
            std::array<float, kFrequenciesPerToy> centres{};
            bool heard = true;
            for (int j = 0; j < kFrequenciesPerToy && heard; ++j) {
                const auto ju = static_cast<std::size_t>(j);
                KxPeakValues pv;
                // The order matters, as peakValuesAt() fills pv for the tests after it. Each
                // frequency must form a peak, be louder in sum than its baseline, and not be an
                // echo: after a centre of 12 dB, one of -13 dB is refused and one of -12 dB
                // passes.
                heard = spectra.peakValuesAt(samples, start, freqs[ju], pv) && pv.isPeak() &&
                        pv.sum() > freqBaseLinePeaks[static_cast<std::size_t>(toy)][ju] &&
                        !(haveLastDetection && lastDetectedToyPeaks[ju] - pv.centre() >= kEchoDrop);
                centres[ju] = pv.centre();
            }
            if (heard) {
                toys.push_back(toy);
                lastDetectedToyPeaks = centres;
                haveLastDetection = true;
                // The first frame that matches settles the window, so a toy is listed at most once
                // and the list ascends.
                break;
            }
        }
    }
    return toys;
}
