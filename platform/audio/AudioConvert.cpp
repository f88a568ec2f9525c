/*
 * Converts interleaved float samples between channel counts and sample rates, and packs them for
 * an output format. Channels are mapped first and the rate second, so the resampler works on the
 * output channel count. convertSamples() takes a whole signal at once; SampleConverter computes a
 * requested range of output frames, from memory or through a reader callback, with the same
 * kernel. Its scratch buffers are reused between calls, so one converter must not run convert() on
 * two threads at once.
 */
#include "platform/audio/AudioConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/audio/WavFile.h"

namespace audio {

namespace {

// Zero crossings of the sinc kept on each side of its centre; more would sharpen the cutoff but
// cost more input frames per output frame.
constexpr double kZeroCrossings = 16.0;

// Channel mapping of `frames` interleaved frames into `out` (frames x outChannels).
void mixInto(const float* in, std::size_t frames, std::uint32_t inChannels, std::uint32_t outChannels, float* out) {
    if (inChannels == 0 || outChannels == 0)
        return;
    if (inChannels == outChannels) {
        std::copy(in, in + frames * inChannels, out);
    } else if (outChannels == 1) {
        // Averaging keeps the mix within the input's range: 0.5 and 1.0 give 0.75.
        const float scale = 1.0f / static_cast<float>(inChannels);
        for (std::size_t f = 0; f < frames; ++f) {
            float sum = 0.0f;
            for (std::uint32_t c = 0; c < inChannels; ++c)
                sum += in[f * inChannels + c];
            out[f] = sum * scale;
        }
    } else if (inChannels == 1) {
        for (std::size_t f = 0; f < frames; ++f)
            for (std::uint32_t c = 0; c < outChannels; ++c)
                out[f * outChannels + c] = in[f];
    } else {
        // Neither side is mono here, so channels are copied by index: 4 to 2 drops the last two, 2
        // to 4 leaves the last two silent.
        std::fill(out, out + frames * outChannels, 0.0f);
        for (std::size_t f = 0; f < frames; ++f)
            for (std::uint32_t c = 0; c < outChannels && c < inChannels; ++c)
                out[f * outChannels + c] = in[f * inChannels + c];
    }
}

// The resampling kernel's shape for one pair of rates.
struct Kernel {
    double step;       // input frames per output frame
    double cutoff;     // of the input Nyquist frequency
    double halfWidth;  // in input frames

    // Going down in rate lowers the cutoff below the output's Nyquist frequency to limit aliasing,
    // and the window widens to match. For 44100 to 11025: step 4, cutoff 0.25 * 0.95 = 0.2375,
    // halfWidth 16 / 0.2375, about 67.4 input frames.
    Kernel(double inRate, double outRate)
        : step(inRate / outRate),
          cutoff(std::min(1.0, outRate / inRate) * 0.95),
          halfWidth(kZeroCrossings / cutoff) {}

    // Can be negative near the start: at 44100 to 11025, output frame 10 sits at input 40 and
    // reaches from -27 to 107.
    long long firstInput(std::size_t outFrame) const {
        return static_cast<long long>(std::ceil(static_cast<double>(outFrame) * step - halfWidth));
    }
    long long lastInput(std::size_t outFrame) const {
        return static_cast<long long>(std::floor(static_cast<double>(outFrame) * step + halfWidth));
    }
};

// Output frames first .. first + count - 1 of the resampling of a signal of
// `frames` frames, of which `in` holds frames inFirst .. inLast (at least the
// ones these output frames reach). `acc` has room for `channels` sums.
void resampleRange(const float* in, long long inFirst, long long inLast, std::size_t frames, std::uint32_t channels,
                   const Kernel& kernel, std::size_t first, std::size_t count, float* out, double* acc) {
    constexpr double kPi = std::numbers::pi;
    const long long lastFrame = static_cast<long long>(frames) - 1;
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t i = first + n;
        // Taken from the absolute index instead of adding up steps, so rounding does not build up
        // and a frame's position does not depend on the range asked for.
        const double t = static_cast<double>(i) * kernel.step;
        const long long lo = kernel.firstInput(i);
        const long long hi = kernel.lastInput(i);
        std::fill(acc, acc + channels, 0.0);
        double weightSum = 0.0;
        for (long long k = lo; k <= hi; ++k) {
            const double x = static_cast<double>(k) - t;
            const double arg = kernel.cutoff * x;
            const double sinc = std::abs(arg) < 1e-9 ? 1.0 : std::sin(kPi * arg) / (kPi * arg);
            const double w = (x / kernel.halfWidth + 1.0) * 0.5;  // 0..1 across the window
            // A Blackman window: 0 at both ends (0.42 - 0.5 + 0.08) and 1 in the middle (0.42 +
            // 0.5 + 0.08), so the sinc tapers off instead of stopping abruptly.
            const double window = 0.42 - 0.5 * std::cos(2.0 * kPi * w) + 0.08 * std::cos(4.0 * kPi * w);
            const double weight = sinc * window;
            // Weights beyond the signal count too, so the missing frames act as silence and the
            // edges fade instead of being scaled up.
            weightSum += weight;
            if (k < 0 || k > lastFrame || k < inFirst || k > inLast)
                continue;
            const float* src = in + static_cast<std::size_t>(k - inFirst) * channels;
            for (std::uint32_t c = 0; c < channels; ++c)
                acc[c] += weight * src[c];
        }
        const double norm = weightSum != 0.0 ? 1.0 / weightSum : 0.0;
        for (std::uint32_t c = 0; c < channels; ++c)
            out[n * channels + c] = static_cast<float>(acc[c] * norm);
    }
}

}  // namespace

std::vector<float> convertChannels(const float* in, std::size_t frames, std::uint32_t inChannels,
                                   std::uint32_t outChannels) {
    std::vector<float> out(frames * outChannels);
    mixInto(in, frames, inChannels, outChannels, out.data());
    return out;
}

// Rounds to the nearest frame, halves up: 1001 frames from 44100 to 22050 are 500.5, so 501.
std::size_t resampledFrameCount(std::size_t frames, double inRate, double outRate) {
    if (inRate <= 0.0 || outRate <= 0.0)
        return 0;
    return static_cast<std::size_t>(std::llround(static_cast<double>(frames) * outRate / inRate));
}

std::vector<float> resample(const float* in, std::size_t frames, std::uint32_t channels, double inRate,
                            double outRate) {
    const std::size_t outFrames = resampledFrameCount(frames, inRate, outRate);
    std::vector<float> out(outFrames * channels);
    if (channels == 0 || frames == 0)
        return out;
    if (inRate == outRate) {
        std::copy(in, in + frames * channels, out.begin());
        return out;
    }
    std::vector<double> acc(channels);
    resampleRange(in, 0, static_cast<long long>(frames) - 1, frames, channels, Kernel(inRate, outRate), 0,
                  outFrames, out.data(), acc.data());
    return out;
}

std::vector<float> convertSamples(const float* in, std::size_t frames, std::uint32_t inChannels, double inRate,
                                  std::uint32_t outChannels, double outRate) {
    std::vector<float> mixed = convertChannels(in, frames, inChannels, outChannels);
    if (inRate == outRate)
        return mixed;
    return resample(mixed.data(), frames, outChannels, inRate, outRate);
}

// Keeps the pointer, not a copy, so the samples have to outlive the converter.
SampleConverter::SampleConverter(const float* in, std::size_t frames, std::uint32_t inChannels, double inRate,
                                 std::uint32_t outChannels, double outRate)
    : in_(in),
      frames_(frames),
      inChannels_(inChannels),
      outChannels_(outChannels),
      inRate_(inRate),
      outRate_(outRate),
      outFrames_(inRate == outRate ? frames : resampledFrameCount(frames, inRate, outRate)) {}

// With an empty reader frames_ is 0 but outFrames_ still follows `frames`, so convert() fills that
// length with silence. Members initialise in declaration order, so read_ has to be declared before
// frames_.
SampleConverter::SampleConverter(InputReader read, std::size_t frames, std::uint32_t inChannels, double inRate,
                                 std::uint32_t outChannels, double outRate)
    : read_(std::move(read)),
      frames_(read_ ? frames : 0),
      inChannels_(inChannels),
      outChannels_(outChannels),
      inRate_(inRate),
      outRate_(outRate),
      outFrames_(inRate == outRate ? frames : resampledFrameCount(frames, inRate, outRate)) {}

// At least one frame, or the loop in mixInput() would not advance. It divides by inChannels_, so
// reserve() and convert() return early when that is zero.
std::size_t SampleConverter::inputBlockFrames() const {
    const std::size_t block = std::max<std::size_t>(kInputBlockBytes / (sizeof(float) * inChannels_), 1);
    return std::max<std::size_t>(std::min(block, frames_), 1);
}

void SampleConverter::mixInput(std::size_t first, std::size_t count, float* out) {
    if (in_) {
        mixInto(in_ + first * inChannels_, count, inChannels_, outChannels_, out);
        return;
    }
    const std::size_t block = inputBlockFrames();
    if (input_.size() < block * inChannels_)
        input_.resize(block * inChannels_);
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(count - done, block);
        read_(first + done, n, input_.data());
        mixInto(input_.data(), n, inChannels_, outChannels_, out + done * outChannels_);
        done += n;
    }
}

// Sets capacity aside for later convert() calls of up to `count` frames, so that they need not
// grow the buffers.
void SampleConverter::reserve(std::size_t count) {
    if (count == 0 || frames_ == 0 || inChannels_ == 0 || inRate_ <= 0.0 || outRate_ <= 0.0)
        return;
    if (!in_)
        input_.reserve(inputBlockFrames() * inChannels_);
    if (inRate_ == outRate_)
        return;
    const Kernel kernel(inRate_, outRate_);
    // An upper bound on convert()'s span, which is at most count - 1 steps, the kernel's reach on
    // both sides and one frame.
    const double reach = static_cast<double>(count) * kernel.step + 2.0 * kernel.halfWidth + 2.0;
    const auto span = static_cast<std::size_t>(std::min(reach, static_cast<double>(frames_)));
    mixed_.reserve(span * outChannels_);
    sums_.reserve(outChannels_);
}

std::size_t SampleConverter::convert(std::size_t first, std::size_t count, float* out) {
    if (first >= outFrames_)
        return 0;
    count = std::min(count, outFrames_ - first);
    if (outChannels_ == 0 || count == 0)
        return count;
    // Without input the frames still count as produced, as silence, so the caller gets the length
    // outFrames_ promised.
    if (inChannels_ == 0 || frames_ == 0) {
        std::fill(out, out + count * outChannels_, 0.0f);
        return count;
    }
    if (inRate_ == outRate_) {
        mixInput(first, count, out);
        return count;
    }
    // Only the input frames these output frames reach are mixed.
    const Kernel kernel(inRate_, outRate_);
    const long long lastFrame = static_cast<long long>(frames_) - 1;
    // The kernel can reach past either end of the signal. Clamping keeps the reads inside it, and
    // holding hi at or above lo keeps span at 1 or more.
    const long long lo = std::clamp(kernel.firstInput(first), 0LL, lastFrame);
    const long long hi = std::clamp(kernel.lastInput(first + count - 1), lo, lastFrame);
    const auto span = static_cast<std::size_t>(hi - lo + 1);
    mixed_.resize(span * outChannels_);
    mixInput(static_cast<std::size_t>(lo), span, mixed_.data());
    sums_.resize(outChannels_);
    resampleRange(mixed_.data(), lo, hi, frames_, outChannels_, kernel, first, count, out, sums_.data());
    return count;
}

// `count` is in single samples, not frames: 256 stereo frames are 512. `dst` needs sizeof(float)
// bytes for each with the float flag set, otherwise two.
void encodeSamples(const float* in, std::size_t count, const StreamBasicDescription& format, void* dst) {
    if (format.formatFlags & kFormatFlagIsFloat) {
        std::memcpy(dst, in, count * sizeof(float));
        return;
    }
    auto* out = static_cast<std::int16_t*>(dst);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = floatToInt16(in[i]);
}

}  // namespace audio
