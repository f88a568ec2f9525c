/*
 * Decodes a mono WAV file to 16-bit samples when it is opened, then mixes them into the output
 * piece by piece. readSamples turns the output request into a number of source samples, has
 * readPackets copy them into scratch_ along the loop window, lets shiftSamples lower them there
 * and mixTwoBuffers repeat and mix them. The first read that yields nothing closes the source,
 * which frees the samples and sets mIsDone.
 */
#include "Classes/voice/AQPlayerFile.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/WavFile.h"

namespace {

constexpr double kOutputRate = 44100.0;

std::int16_t toInt16(float x) {
    if (!(x == x)) return 0;  // NaN
    // 0.5 becomes 16384 and -1.0 becomes -32768, but 1.0 would become 32768, one more than 16 bits
    // hold, hence the clamp.
    return static_cast<std::int16_t>(std::clamp(std::lround(static_cast<double>(x) * 32768.0), -32768L, 32767L));
}

}  // namespace

AQPlayerFile::AQPlayerFile(const std::string& path) {
    (void)openFilePath(path);  // a failure stays in openError()
}

AQPlayerFile::~AQPlayerFile() {
    closeFile();
}

foundation::ErrorOr<void> AQPlayerFile::openFilePath(const std::string& path) {
    mFilePath = path;
    hasFile_ = false;
    fileSamples_.clear();
    mCurrentPacket = 0;
    openError_.reset();

    auto read = audio::readWav(path);
    if (read.isError()) {
        openError_ = read.releaseError();
        return *openError_;
    }
    const audio::WavData data = read.releaseValue();
    const audio::WavFormat& f = data.format;
    if (f.channels != 1) {
        openError_ = foundation::Error{kAQPlayerFileErrorDomain, kAQPlayerFileErrorChannels,
                                       "sound file " + path + " has " + std::to_string(f.channels) +
                                           " channels; only mono sound files can be played"};
        return *openError_;
    }
    // The low-rate test comes first, so a rate of 0 never reaches the modulo. 48000 is refused
    // because 44100 % 48000 leaves 44100.
    if (f.sampleRate <= 500 || static_cast<std::uint32_t>(kOutputRate) % f.sampleRate != 0) {
        openError_ = foundation::Error{kAQPlayerFileErrorDomain, kAQPlayerFileErrorRate,
                                       "sound file " + path + " is at " + std::to_string(f.sampleRate) +
                                           " Hz; the rate must divide 44100 Hz (44100, 22050, 11025 ...)"};
        return *openError_;
    }
    mDataFormat = audio::linearPCM(f.sampleRate, 1, 16);
    // The check above makes this a whole number: 44100 / 11025 = 4 output samples for each source
    // sample.
    upsampleFactor_ = static_cast<int>(kOutputRate / f.sampleRate);
    fileSamples_.resize(data.samples.size());
    std::transform(data.samples.begin(), data.samples.end(), fileSamples_.begin(), toInt16);
    // Room for the largest player buffer, so reads do not allocate.
    scratch_.resize(8192);
    hasFile_ = true;
    return {};
}

// Marks the source done even when it has no file, which is how a source whose open failed ends at
// its first read.
void AQPlayerFile::closeFile() {
    if (hasFile_) {
        hasFile_ = false;
        fileSamples_.clear();
        fileSamples_.shrink_to_fit();
    }
    mIsDone = true;
}

// Cuts the copy at the end of the samples and gives 0 for a start outside them: of 100 samples, 20
// asked for from 90 yield 10. readPackets relies on this for both halves of a split read.
std::uint32_t AQPlayerFile::copyPackets(std::int64_t from, std::uint32_t count, std::int16_t* dst) const {
    const auto total = static_cast<std::int64_t>(fileSamples_.size());
    if (from < 0 || from >= total) return 0;
    const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(count, total - from));
    std::copy_n(fileSamples_.begin() + from, n, dst);
    return n;
}

// Take a window of 1000 to 3000 in a longer file and reads of 300. With no flag set, a read at 900
// copies 100 samples, then 200 from 3000, and leaves the position at 3200. With a flag set, a read
// at 2900 copies 100 samples, then 200 from 1000, and leaves it at 1200.
std::uint32_t AQPlayerFile::readPackets(std::int16_t* dst, std::uint32_t count) {
    std::int64_t pos = mCurrentPacket;
    const std::int64_t start = loopingStartSample_;
    const std::int64_t end = loopingEndSample_;
    const bool anyFlag =
        loopingStartEndEnabled_ || loopingDoOneMoreLoop_ || loopingTouchUpTooEarly_ || loopingGoToStartLoop_;

    if (!anyFlag && start > 0) {
        // A read across the window's start skips to its end.
        if (pos < start && pos + count > start) {
            std::uint32_t a = copyPackets(pos, static_cast<std::uint32_t>(start - pos), dst);
            std::uint32_t b = copyPackets(end, count - a, dst + a);
            mCurrentPacket = end + b;
            return a + b;
        }
    } else if (anyFlag) {
        if (loopingGoToStartLoop_ && pos > start) {
            pos = start;
            loopingGoToStartLoop_ = false;
            loopingDoOneMoreLoop_ = false;
        }
        // The flag survives only while more than one further read fits before the window's end:
        // with end 3000 and count 300, while pos is below 2400. anyFlag was taken earlier, so the
        // read that clears the flag still follows the loop.
        if (loopingTouchUpTooEarly_) loopingTouchUpTooEarly_ = pos + count < end - count;
        // A read that reaches the window's end goes on from its start.
        if (end > start && pos < end && pos + count >= end) {
            std::uint32_t a = copyPackets(pos, static_cast<std::uint32_t>(end - pos), dst);
            std::uint32_t b = copyPackets(start, count - a, dst + a);
            mCurrentPacket = start + b;
            loopingDoOneMoreLoop_ = false;
            return a + b;
        }
    }
    std::uint32_t n = copyPackets(pos, count, dst);
    mCurrentPacket = pos + n;
    return n;
}

// The limit of 31 matters because shifting a 32-bit int by 32 or more is undefined. A factor of 1
// with reduceLoudness gives a shift of 3, so 8000 becomes 1000.
void AQPlayerFile::shiftSamples(std::int16_t* samples, std::uint32_t count) const {
    int shift = std::min(std::max(divAmplitudeFactor_, 0), 31);
    if (reduceLoudness_) shift = std::min(shift + 2, 31);
    if (shift == 0) return;
    for (std::uint32_t i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(samples[i] >> shift);
}

// The output needs room for count times the repeat; readSamples ensures it by dividing its request
// by the factor first.
void AQPlayerFile::mixTwoBuffers(std::int16_t* output, const std::int16_t* samples, std::uint32_t count) const {
    const int repeat = std::max(upsampleFactor_, 1);
    for (std::uint32_t i = 0; i < count; ++i)
        for (int k = 0; k < repeat; ++k, ++output) *output = mixSamples(*output, samples[i]);
}

std::uint32_t AQPlayerFile::readSamples(std::int16_t* buffer, std::uint32_t packetsToRead) {
    if (mIsDone) return 0;
    // Rounding down keeps the repeats inside the buffer: at factor 4, a request for 1023 reads 255
    // source samples and covers 1020.
    const std::uint32_t p = upsampleFactor_ > 0 ? packetsToRead / static_cast<std::uint32_t>(upsampleFactor_)
                                                : packetsToRead;
    if (p == 0) return 0;  // asked for less than one source sample
    std::uint32_t read = 0;
    if (hasFile_) {
        if (scratch_.size() < p) scratch_.resize(p);
        read = readPackets(scratch_.data(), p);
    }
    // A short last read is still mixed and answered; the source turns done only at the following
    // read, which finds nothing.
    if (read == 0) {
        closeFile();
        return 0;
    }
    shiftSamples(scratch_.data(), read);
    mixTwoBuffers(buffer, scratch_.data(), read);
    return upsampleFactor_ > 0 ? read * static_cast<std::uint32_t>(upsampleFactor_) : read;
}
