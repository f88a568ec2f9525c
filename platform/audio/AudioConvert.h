#pragma once

// Sample format, channel count and sample rate conversion of interleaved
// float samples: of whole signals in memory, or piece by piece of a signal
// read as it is needed (SampleConverter).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/audio/AudioFormat.h"

namespace audio {

// Changes the channel count: to mono averages the channels; from mono copies
// the one channel into every output channel; otherwise output channel c takes
// input channel c when it exists and is silent when not.
std::vector<float> convertChannels(const float* in, std::size_t frames, std::uint32_t inChannels,
                                   std::uint32_t outChannels);

// Frames that resample() makes of `frames` input frames.
std::size_t resampledFrameCount(std::size_t frames, double inRate, double outRate);

// Band-limited resampling (Blackman-windowed sinc, 16 zero crossings each
// side, cut off below the lower of the two Nyquist frequencies). Output frame
// i sits at input time i x inRate / outRate. Equal rates copy.
std::vector<float> resample(const float* in, std::size_t frames, std::uint32_t channels, double inRate,
                            double outRate);

// Channels first, then rate.
std::vector<float> convertSamples(const float* in, std::size_t frames, std::uint32_t inChannels, double inRate,
                                  std::uint32_t outChannels, double outRate);

// The conversion of convertSamples() done piece by piece: any run of output
// frames is computed from the input frames around it alone, so its cost in
// time and memory follows the run's length, never the whole signal's. The
// frames are the ones convertSamples() gives for the whole signal. The input
// is not copied: it is read where it lies, or through a function that
// writes the frames asked for, kInputBlockBytes (or one frame) at most at a
// time. One thread at a time.
class SampleConverter {
public:
    // Writes input frames first .. first + count - 1 (count x inChannels
    // values) into `out`.
    using InputReader = std::function<void(std::size_t first, std::size_t count, float* out)>;
    // The most input a converter reads through its InputReader at a time.
    static constexpr std::size_t kInputBlockBytes = 64 * 1024;

    SampleConverter() = default;
    // Over frames in memory, which must outlive the converter.
    SampleConverter(const float* in, std::size_t frames, std::uint32_t inChannels, double inRate,
                    std::uint32_t outChannels, double outRate);
    // Over `frames` frames read through `read`, which must stay usable as
    // long as the converter.
    SampleConverter(InputReader read, std::size_t frames, std::uint32_t inChannels, double inRate,
                    std::uint32_t outChannels, double outRate);

    // Frames the whole conversion gives.
    std::size_t outputFrames() const { return outFrames_; }
    std::uint32_t outputChannels() const { return outChannels_; }
    // Makes room for runs of up to `count` frames, so that convert() of such
    // runs allocates nothing.
    void reserve(std::size_t count);
    // Writes output frames first .. first + count - 1 (no further than the
    // end) into `out` (count x outputChannels() values); answers how many.
    std::size_t convert(std::size_t first, std::size_t count, float* out);

private:
    // Input frames first .. first + count - 1 in the output channels.
    void mixInput(std::size_t first, std::size_t count, float* out);
    // Input frames read through read_ at a time: a block's worth, or the
    // whole input when it is shorter.
    std::size_t inputBlockFrames() const;

    const float* in_ = nullptr;
    InputReader read_;
    std::size_t frames_ = 0;
    std::uint32_t inChannels_ = 0;
    std::uint32_t outChannels_ = 0;
    double inRate_ = 0.0;
    double outRate_ = 0.0;
    std::size_t outFrames_ = 0;
    std::vector<float> input_;  // one block read through read_
    std::vector<float> mixed_;  // the input frames one run needs, in the output channels
    std::vector<double> sums_;  // one per output channel
};

// Writes `count` float samples (-1..1) into `dst` in the sample encoding of
// `format`, which must be a supported queue format (int16 or float32).
void encodeSamples(const float* in, std::size_t count, const StreamBasicDescription& format, void* dst);

}  // namespace audio
