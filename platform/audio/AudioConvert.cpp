#include "platform/audio/AudioConvert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/audio/WavFile.h"

namespace audio {

std::vector<float> convertChannels(const float* in, std::size_t frames, std::uint32_t inChannels,
                                   std::uint32_t outChannels) {
    std::vector<float> out(frames * outChannels);
    if (inChannels == 0 || outChannels == 0)
        return out;
    if (inChannels == outChannels) {
        std::copy(in, in + frames * inChannels, out.begin());
    } else if (outChannels == 1) {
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
        for (std::size_t f = 0; f < frames; ++f)
            for (std::uint32_t c = 0; c < outChannels && c < inChannels; ++c)
                out[f * outChannels + c] = in[f * inChannels + c];
    }
    return out;
}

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
    constexpr double kZeroCrossings = 16.0;
    constexpr double kPi = std::numbers::pi;
    const double step = inRate / outRate;                       // input frames per output frame
    const double cutoff = std::min(1.0, outRate / inRate) * 0.95;  // of the input Nyquist frequency
    const double halfWidth = kZeroCrossings / cutoff;             // in input frames
    std::vector<double> acc(channels);
    for (std::size_t i = 0; i < outFrames; ++i) {
        const double t = static_cast<double>(i) * step;
        const auto first = static_cast<long long>(std::ceil(t - halfWidth));
        const auto last = static_cast<long long>(std::floor(t + halfWidth));
        std::fill(acc.begin(), acc.end(), 0.0);
        double weightSum = 0.0;
        for (long long k = first; k <= last; ++k) {
            const double x = static_cast<double>(k) - t;
            const double arg = cutoff * x;
            const double sinc = std::abs(arg) < 1e-9 ? 1.0 : std::sin(kPi * arg) / (kPi * arg);
            const double w = (x / halfWidth + 1.0) * 0.5;  // 0..1 across the window
            const double window = 0.42 - 0.5 * std::cos(2.0 * kPi * w) + 0.08 * std::cos(4.0 * kPi * w);
            const double weight = sinc * window;
            weightSum += weight;
            if (k < 0 || k >= static_cast<long long>(frames))
                continue;
            const float* src = in + static_cast<std::size_t>(k) * channels;
            for (std::uint32_t c = 0; c < channels; ++c)
                acc[c] += weight * src[c];
        }
        const double norm = weightSum != 0.0 ? 1.0 / weightSum : 0.0;
        for (std::uint32_t c = 0; c < channels; ++c)
            out[i * channels + c] = static_cast<float>(acc[c] * norm);
    }
    return out;
}

std::vector<float> convertSamples(const float* in, std::size_t frames, std::uint32_t inChannels, double inRate,
                                  std::uint32_t outChannels, double outRate) {
    std::vector<float> mixed = convertChannels(in, frames, inChannels, outChannels);
    if (inRate == outRate)
        return mixed;
    return resample(mixed.data(), frames, outChannels, inRate, outRate);
}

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
