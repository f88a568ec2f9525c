/*
 * Turns microphone buffers into a raised, sped-up voice and finds where the utterance begins and
 * ends. processBuffer() drives it: buffers before the voice only set the noise floor and the
 * lead-in, later ones pass through SoundTouch into one fixed output buffer, until enough silence
 * or a full buffer ends the utterance. The same pass measures a loudness level for each tenth of a
 * second and hands the levels to the talk animation at the end. Readers get the output scaled by
 * its peak and without the trailing silence. One recursive lock guards this state; where the
 * animation's monitor is needed too, it is taken first.
 */
#include "Classes/voice/SoundProcessing.h"

#include <SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/Context.h"
#include "platform/foundation/Log.h"

namespace {

// The rate is read once, when a processor is built; a later change reaches only processors created
// after it.
struct RecordRate {
    std::atomic<int> hz{11025};
};

// The processor created last and still alive, per app context.
struct CurrentSoundProcessor {
    std::atomic<SoundProcessing*> processor{nullptr};
};

// The cap of a peak entering the history (a little above 32768).
constexpr int kPeakCap = 32785;
// Silence: fewer than this many samples above the threshold.
constexpr int kLoudSamples = 20;
constexpr float kOutputScale = 25000.0f;

// Widened before abs(), because the magnitude of -32768 does not fit 16 bits.
inline int magnitude(std::int16_t x) {
    return std::abs(static_cast<int>(x));
}

}  // namespace

int appRecordSampleRate() { return foundation::Context::current().object<RecordRate>().hz.load(); }

void setAppRecordSampleRate(int rate) {
    if (rate > 0) foundation::Context::current().object<RecordRate>().hz = rate;
}

// SoundTouch with its effective rate and tempo readable, and a flush that
// works in memory set aside in advance (SoundTouch's own flush allocates a
// scratch block on every call, which the audio thread must not do).
class SoundProcessing::Shifter : public soundtouch::SoundTouch {
public:
    static constexpr unsigned kFlushBlock = 128;

    double effectiveRate() const { return rate; }
    double effectiveTempo() const { return tempo; }

    void putSamples(const soundtouch::SAMPLETYPE* samples, unsigned count) override {
        // Each output sample uses up rate * tempo input samples. With the settings below the
        // product is 1.15, so 1150 samples in should give 1000 out.
        expectedOut_ += static_cast<double>(count) / (rate * tempo);
        soundtouch::SoundTouch::putSamples(samples, count);
    }
    using soundtouch::SoundTouch::receiveSamples;
    unsigned receiveSamples(soundtouch::SAMPLETYPE* out, unsigned maxSamples) override {
        const unsigned n = soundtouch::SoundTouch::receiveSamples(out, maxSamples);
        output_ += n;
        return n;
    }
    void clear() override {
        soundtouch::SoundTouch::clear();
        // The counts must go with the pipeline's contents, or the next flush would expect output
        // for input that was thrown away.
        expectedOut_ = 0.0;
        output_ = 0;
    }

    // Pushes the last samples out of the pipeline with silence until the
    // output holds what the input so far should give (at most 200 blocks),
    // and cuts the output to exactly that.
    void flushQuietly() {
        // Worked out before any silence goes in, because putSamples() counts the silence as input
        // too. With 1000 samples due and 600 received, 400 must still come.
        long stillExpected = static_cast<long>(expectedOut_ + 0.5) - output_;
        if (stillExpected < 0)
            stillExpected = 0;
        for (int i = 0; stillExpected > static_cast<long>(numSamples()) && i < 200; ++i)
            putSamples(zeros_, kFlushBlock);
        adjustAmountOfSamples(static_cast<unsigned>(stillExpected));
    }

private:
    double expectedOut_ = 0.0;  // output samples the input put so far should give
    long output_ = 0;           // output samples received so far
    soundtouch::SAMPLETYPE zeros_[kFlushBlock] = {};
};

// The rate is at least 10 so that a tenth of a second is at least one sample; updateTalkBins()
// divides by that. A capacity of 110250 at 11025 Hz gives 100 bins, and the product is taken in 64
// bits so a large capacity cannot overflow it.
SoundProcessing::SoundProcessing(int capacity, int receiveChunk)
    : rate_(std::max(appRecordSampleRate(), 10)),
      capacity_(std::max(capacity, 0)),
      receiveChunk_(std::max(receiveChunk, 1)),
      talkBinCount_(std::max(static_cast<int>(static_cast<long long>(capacity_) * 10 / rate_), 1)),
      outputBuffer_(new float[static_cast<std::size_t>(std::max(capacity_, 1))]()),
      floatScratch_(new float[static_cast<std::size_t>(rate_)]()),
      preRoll_(new std::int16_t[static_cast<std::size_t>(rate_)]()),
      talkBins_(new std::int32_t[static_cast<std::size_t>(talkBinCount_)]) {
    // Before reset(true), which clears the SoundTouch object made here.
    createSoundTouch();
    silenceLimit_ = 5;
    soundMode_ = 0;
    std::fill(std::begin(peakHistory_), std::end(peakHistory_), 0);
    peakHistoryCount_ = 0;
    reset(true);
    // Published last, when the processor is ready for use.
    foundation::Context::current().object<CurrentSoundProcessor>().processor.store(this);
}

SoundProcessing::~SoundProcessing() {
    // Looked up, never created: a processor may end while its context empties.
    if (auto current = foundation::Context::current().find<CurrentSoundProcessor>()) {
        SoundProcessing* self = this;
        // Clears the entry only if it still names this processor; one created later stays
        // registered.
        current->processor.compare_exchange_strong(self, nullptr);
    }
}

// Answers a plain pointer that does not keep the processor alive; null when none is registered.
SoundProcessing* SoundProcessing::current() {
    auto current = foundation::Context::current().find<CurrentSoundProcessor>();
    return current ? current->processor.load() : nullptr;
}

// Six semitones up multiply the pitch by about 1.41 and the rate change adds 15 percent to the
// speed. Rate and channel count have to be set before the first samples go in.
void SoundProcessing::createSoundTouch() {
    soundTouch_ = std::make_unique<Shifter>();
    soundTouch_->setSampleRate(static_cast<unsigned>(rate_));
    soundTouch_->setChannels(1);
    soundTouch_->setTempoChange(0);
    soundTouch_->setPitchSemiTones(6);
    soundTouch_->setRateChange(15);
    soundTouch_->setSetting(SETTING_USE_QUICKSEEK, 0);
    soundTouch_->setSetting(SETTING_USE_AA_FILTER, 0);
    soundTouch_->setSetting(SETTING_SEQUENCE_MS, 40);
    soundTouch_->setSetting(SETTING_SEEKWINDOW_MS, 15);
    soundTouch_->setSetting(SETTING_OVERLAP_MS, 8);

    // SoundTouch grows its internal buffers on first use. Run the largest
    // inputs the processor gives it (a full buffer, then a flush) once here,
    // so that the audio thread never allocates.
    std::fill(floatScratch_.get(), floatScratch_.get() + rate_, 0.0f);
    for (int round = 0; round < 3; ++round) {
        soundTouch_->putSamples(floatScratch_.get(), static_cast<unsigned>(rate_));
        // The output buffer serves as scratch space here, so a chunk may not exceed its size. The
        // samples are thrown away.
        while (soundTouch_->receiveSamples(outputBuffer_.get(), static_cast<unsigned>(std::min(receiveChunk_, std::max(capacity_, 1)))) != 0) {
        }
    }
    soundTouch_->flushQuietly();
    while (soundTouch_->receiveSamples(outputBuffer_.get(), static_cast<unsigned>(std::min(receiveChunk_, std::max(capacity_, 1)))) != 0) {
    }
    // Drops the warm-up's leftovers and its sample counts, so the first utterance starts from
    // zero.
    soundTouch_->clear();
    std::fill(outputBuffer_.get(), outputBuffer_.get() + std::max(capacity_, 1), 0.0f);
}

double SoundProcessing::rateTimesTempo() const {
    std::lock_guard lock(lock_);
    return soundTouch_->effectiveRate() * soundTouch_->effectiveTempo();
}

void SoundProcessing::reset(bool clearSoundTouch) {
    std::lock_guard lock(lock_);
    resetLocked(clearSoundTouch);
}

// The caller holds lock_. The peak history is kept on purpose of the floor's average: the first
// buffer after a reset is averaged with up to four earlier peaks. The output samples stay in
// memory too, but with a length of 0 nobody reads them.
void SoundProcessing::resetLocked(bool clearSoundTouch) {
    outputLength_ = 0;
    quietSamples_ = 0;
    trailingSamples_ = 0;
    outputPeak_ = 0.0f;
    state_.set(VoiceStateCell::kVoiceStarted, false);
    state_.set(VoiceStateCell::kEnded, false);
    silentBufferCount_ = 0;
    preRollLength_ = 0;
    noiseFloor_ = 0;
    bufferCount_ = 0;
    talkBinsFilled_ = 0;
    // -1 marks a bin not measured yet, as 0 is a valid level.
    std::fill(talkBins_.get(), talkBins_.get() + talkBinCount_, -1);
    if (clearSoundTouch)
        soundTouch_->clear();
    state_.set(VoiceStateCell::kResetPending, false);
}

void SoundProcessing::setLongerSilence(bool longer) {
    // The value also serves as the mode's mark: processBuffer() and deliverTalkBinsTo() compare it
    // with 30, so that number must change in all three places together.
    silenceLimit_ = longer ? 30 : 5;
}

void SoundProcessing::setSoundMode(int mode) {
    std::lock_guard lock(lock_);
    if (mode != soundMode_) {
        echoDelay_ = 0;
        repeatLength_ = 0;
    }
    soundMode_ = mode;
}

bool SoundProcessing::isSilentBuffer(const std::int16_t* samples, int count, int floor) {
    // The fixed margin rules up to a floor of 5000, the factor above it: a floor of 1000 gives
    // 2000, one of 6000 gives 7200. An empty buffer counts as silent.
    const int threshold = std::max(static_cast<int>(std::trunc(static_cast<double>(floor) * 1.2)), floor + 1000);
    int loud = 0;
    for (int i = 0; i < count; ++i)
        if (magnitude(samples[i]) > threshold)
            ++loud;
    return loud < kLoudSamples;
}

bool SoundProcessing::isVoiceStartBuffer(const std::int16_t* samples, int count, int floor) {
    if (count <= 0)
        return false;
    // Stricter than the test for silence, so a sound near the limit does not start an utterance: a
    // floor of 1000 asks for more than 3000 here, against 2000 there.
    const int threshold = std::max(static_cast<int>(std::trunc(static_cast<double>(floor) * 1.3)), floor + 2000);
    int loud = 0;
    std::int64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        const int m = magnitude(samples[i]);
        sum += m;
        if (m > threshold)
            ++loud;
    }
    // The mean magnitude must also reach 50, so a few clicks in a long, otherwise empty buffer are
    // no voice. The 64-bit product cannot overflow.
    return loud > kLoudSamples && sum >= 50LL * count;
}

void SoundProcessing::trackPeak(const std::int16_t* samples, int count) {
    int peak = 0;
    for (int i = 0; i < count; ++i)
        peak = std::max(peak, magnitude(samples[i]));
    // The oldest peak falls out at the front and the newest goes in at the back.
    std::memmove(peakHistory_, peakHistory_ + 1, sizeof(int) * 4);
    peakHistory_[4] = std::min(peak, kPeakCap);
    peakHistoryCount_ = std::min(peakHistoryCount_ + 1, 5);
}

void SoundProcessing::updateNoiseFloor(const std::int16_t* samples, int count) {
    trackPeak(samples, count);
    int sum = 0;
    for (int p : peakHistory_)
        sum += p;
    // Divided by the peaks seen so far, since the unused entries are 0: peaks of 300 and 500 give
    // 400. trackPeak() has just counted one, so the divisor is never 0.
    noiseFloor_ = sum / peakHistoryCount_;
}

// At most rate_ samples, the size of the scratch space; -32768 becomes -1.0.
void SoundProcessing::toFloat(const std::int16_t* samples, int count) {
    constexpr float k = 1.0f / 32768.0f;
    for (int i = 0; i < count; ++i)
        floatScratch_[static_cast<std::size_t>(i)] = static_cast<float>(samples[i]) * k;
}

// Buffers longer than the conversion space go in slices.
void SoundProcessing::putSamples(const std::int16_t* samples, int count) {
    while (count > 0) {
        const int n = std::min(count, rate_);
        toFloat(samples, n);
        soundTouch_->putSamples(floatScratch_.get(), static_cast<unsigned>(n));
        samples += n;
        count -= n;
    }
}

int SoundProcessing::processBuffer(const std::int16_t* samples, int count) {
    if (!samples || count < 0)
        count = 0;
    // The talk animation's monitor first, then the processor's lock.
    std::shared_ptr<TalkBinsReceiver> receiver = talkAnimation();
    // Declared after the receiver, so the monitor is released before the reference that keeps its
    // owner alive.
    std::unique_lock<std::recursive_mutex> monitor;
    if (receiver)
        monitor = std::unique_lock(receiver->monitor());
    std::lock_guard lock(lock_);

    // Requests for a reset only set a flag; the work is done here, between two buffers.
    if (state_.test(VoiceStateCell::kResetPending))
        resetLocked(true);
    ++bufferCount_;

    if (!state_.test(VoiceStateCell::kVoiceStarted)) {
        // The first buffer is taken as background noise whatever it holds, so an utterance can
        // begin with the second at the earliest.
        if (bufferCount_ == 1) {
            updateNoiseFloor(samples, count);
        } else if (isVoiceStartBuffer(samples, count, noiseFloor_)) {
            state_.set(VoiceStateCell::kVoiceStarted, true);
            // The lead-in goes in ahead of the current buffer, so a soft beginning that did not
            // pass the test is still heard, and in the right order.
            if (preRollLength_ > 0)
                putSamples(preRoll_.get(), preRollLength_);
        } else {
            // The lead-in: the most recent buffer before the utterance.
            const int keep = std::min(count, rate_);
            if (keep > 0)
                std::memcpy(preRoll_.get(), samples + (count - keep), sizeof(std::int16_t) * static_cast<std::size_t>(keep));
            preRollLength_ = keep;
            updateNoiseFloor(samples, count);
        }
    }

    if (state_.test(VoiceStateCell::kVoiceStarted) && !state_.test(VoiceStateCell::kEnded)) {
        if (!isSilentBuffer(samples, count, noiseFloor_)) {
            // Only an unbroken run of silent buffers ends the utterance.
            silentBufferCount_ = 0;
            quietSamples_ = 0;
        } else {
            const int previous = silentBufferCount_;
            ++silentBufferCount_;
            quietSamples_ += count;
            const int limit = silenceLimit_.load();
            if (silentBufferCount_ >= limit) {
                state_.set(VoiceStateCell::kEnded, true);
                // Only part of the silence is cut off, and the count is turned from input into
                // output samples. Five silent buffers of 1024 samples give 5120, half of that is
                // 2560, and divided by 1.15 it makes 2226.
                const double k = limit == 30 ? 0.9 : 0.5;
                const int q = static_cast<int>(std::trunc(static_cast<double>(quietSamples_) * k));
                double r = soundTouch_->effectiveRate() * soundTouch_->effectiveTempo();
                r = std::clamp(r, 0.2, 2.0);
                trailingSamples_ = static_cast<int>(std::trunc(static_cast<float>(q) / static_cast<float>(r)));
                // From here on this counts output samples, no longer input samples.
                quietSamples_ = trailingSamples_;
            }
            // From the second silent buffer on its peak joins the history
            // (the floor itself is recomputed only after the next reset).
            if (previous >= 1)
                trackPeak(samples, count);
        }
    }

    if (!state_.test(VoiceStateCell::kVoiceStarted))
        return 0;

    // Done after the end as well; finish() relies on this to collect what its flush pushed out.
    putSamples(samples, count);
    int received = 0;
    for (;;) {
        // Asks for room for a whole chunk before receiving, so SoundTouch cannot write past the
        // buffer. With a capacity of 1000 and chunks of 256 it stops at 768 and ends the
        // utterance.
        if (outputLength_ + receiveChunk_ > capacity_) {
            state_.set(VoiceStateCell::kEnded, true);
            break;
        }
        float* out = outputBuffer_.get() + outputLength_;
        const int n = static_cast<int>(soundTouch_->receiveSamples(out, static_cast<unsigned>(receiveChunk_)));
        if (n == 0)
            break;
        for (int i = 0; i < n; ++i)
            outputPeak_ = std::max(outputPeak_, std::fabs(out[i]));
        outputLength_ += n;
        received += n;
    }
    updateTalkBins();
    // A reset requested meanwhile (it was clear after step one) wins over the
    // end just found.
    if (state_.test(VoiceStateCell::kResetPending))
        state_.set(VoiceStateCell::kEnded, false);
    return received;
}

void SoundProcessing::finish() {
    {
        std::lock_guard lock(lock_);
        soundTouch_->flushQuietly();
    }
    processBuffer(nullptr, 0);
}

void SoundProcessing::updateTalkBins() {
    // At 11025 Hz a block is 1102 samples and a level needs more than 22 of them, about a
    // fiftieth, so single spikes do not set it.
    const int block = rate_ / 10;
    const int minCount = rate_ / 500;
    if (talkBinsFilled_ < talkBinCount_) {
        // Only complete blocks are measured: 3000 output samples give two bins, and the rest waits
        // for a later call.
        const int blocks = std::min(outputLength_ / block, talkBinCount_);
        for (int i = talkBinsFilled_; i < blocks; ++i) {
            if (talkBins_[static_cast<std::size_t>(i)] != -1)
                continue;
            int histogram[32] = {};
            const float* x = outputBuffer_.get() + static_cast<std::size_t>(i) * block;
            // Amplitudes from 0 to 1 fall into 32 slots; anything at 1 or above goes into the
            // last.
            for (int j = 0; j < block; ++j)
                ++histogram[std::min(static_cast<int>(std::fabs(x[j]) * 32.0f), 31)];
            int level = 0;
            for (int s = 31; s >= 0; --s) {
                if (histogram[s] > minCount) {
                    level = s;
                    break;
                }
            }
            // The highest slot with enough samples wins: one around 0.5 is slot 16 and gives
            // 16384.
            talkBins_[static_cast<std::size_t>(i)] = level * 1024;
            talkBinsFilled_ = i + 1;
        }
    } else {
        foundation::Log::write("Warning: Audio Bins full");
    }
    if (state_.test(VoiceStateCell::kEnded))
        deliverTalkBins();
}

void SoundProcessing::deliverTalkBins() {
    std::shared_ptr<TalkBinsReceiver> receiver = talkAnimation();
    if (!receiver)
        return;
    // processBuffer() normally holds both locks already; they are recursive, and the order is the
    // same as there.
    std::lock_guard monitor(receiver->monitor());
    std::lock_guard lock(lock_);
    deliverTalkBinsTo(*receiver);
}

void SoundProcessing::deliverTalkBinsTo(TalkBinsReceiver& receiver) {
    int count = talkBinsFilled_;
    // Takes the bins of the closing silence off, a fixed number for each silence limit: 12 bins
    // with the short limit leave 8.
    if (trailingSamples_ != 0)
        count -= silenceLimit_.load() == 30 ? 23 : 4;
    // A short utterance must not hand over a negative count.
    count = std::max(count, 0);
    // The repeat length in whole tenths of a second, the unit of the bins.
    const int repeatAtEnd = repeatLength_ / (rate_ / 10);
    receiver.setAudioChunks(talkBins_.get(), count, repeatAtEnd);
}

int SoundProcessing::readOutput(std::int16_t* destination, int count) {
    return readOutputAt(destination, 0, count);
}

int SoundProcessing::readOutputAt(std::int16_t* destination, int start, int count) {
    if (!destination || start < 0 || count <= 0)
        return 0;
    std::lock_guard lock(lock_);
    return readOutputLocked(destination, start, count);
}

// For a caller that must not wait: -1 means the lock was busy, while 0 means there is nothing to
// read at that position.
int SoundProcessing::tryReadOutputAt(std::int16_t* destination, int start, int count) {
    if (!destination || start < 0 || count <= 0)
        return 0;
    std::unique_lock lock(lock_, std::try_to_lock);
    if (!lock.owns_lock())
        return -1;
    return readOutputLocked(destination, start, count);
}

// The caller must check that the lock is owned. As the mutex is recursive, the same thread can
// call the readers while holding it.
std::unique_lock<std::recursive_mutex> SoundProcessing::tryLock() {
    return std::unique_lock(lock_, std::try_to_lock);
}

int SoundProcessing::readOutputLocked(std::int16_t* destination, int start, int count) const {
    // trailingSamples_ is 0 until silence ends the utterance, so an earlier read may still include
    // some of that silence.
    const int end = std::max(outputLength_ - trailingSamples_, 0);
    if (start >= end)
        return 0;
    const int n = std::min(count, end - start);
    // Brings the loudest sample so far to 25000: with a peak of 0.5 the scale is 50000 and 0.25
    // becomes 12500. The peak can still grow while output arrives, which lowers the scale for
    // later reads. Pure silence would divide by 0.
    const float scale = outputPeak_ == 0.0f ? kOutputScale : kOutputScale / outputPeak_;
    const float* x = outputBuffer_.get() + start;
    for (int i = 0; i < n; ++i) {
        const float v = std::clamp(x[i] * scale, -kOutputScale, kOutputScale);
        destination[i] = static_cast<std::int16_t>(std::trunc(v));
    }
    return n;
}

void SoundProcessing::setTalkAnimation(std::weak_ptr<TalkBinsReceiver> receiver) {
    // A mutex of its own, so processBuffer() can fetch the receiver before it takes the monitor
    // and lock_ in their order.
    std::lock_guard lock(receiverMutex_);
    talkAnimation_ = std::move(receiver);
}

std::shared_ptr<TalkBinsReceiver> SoundProcessing::talkAnimation() const {
    std::lock_guard lock(receiverMutex_);
    return talkAnimation_.lock();
}

// This and the getters below take lock_, so they wait for a buffer being processed.
int SoundProcessing::soundMode() const {
    std::lock_guard lock(lock_);
    return soundMode_;
}
int SoundProcessing::outputLength() const {
    std::lock_guard lock(lock_);
    return outputLength_;
}
int SoundProcessing::trailingSamples() const {
    std::lock_guard lock(lock_);
    return trailingSamples_;
}
int SoundProcessing::quietSamples() const {
    std::lock_guard lock(lock_);
    return quietSamples_;
}
// The peak before scaling, in SoundTouch's float range.
float SoundProcessing::outputPeak() const {
    std::lock_guard lock(lock_);
    return outputPeak_;
}
int SoundProcessing::noiseFloor() const {
    std::lock_guard lock(lock_);
    return noiseFloor_;
}
int SoundProcessing::peakHistoryCount() const {
    std::lock_guard lock(lock_);
    return peakHistoryCount_;
}
int SoundProcessing::silentBufferCount() const {
    std::lock_guard lock(lock_);
    return silentBufferCount_;
}
int SoundProcessing::bufferCount() const {
    std::lock_guard lock(lock_);
    return bufferCount_;
}
int SoundProcessing::preRollLength() const {
    std::lock_guard lock(lock_);
    return preRollLength_;
}
int SoundProcessing::talkBinsFilled() const {
    std::lock_guard lock(lock_);
    return talkBinsFilled_;
}
// -1 stands both for an index out of range and for a bin not measured yet.
std::int32_t SoundProcessing::talkBin(int i) const {
    std::lock_guard lock(lock_);
    return i >= 0 && i < talkBinCount_ ? talkBins_[static_cast<std::size_t>(i)] : -1;
}
