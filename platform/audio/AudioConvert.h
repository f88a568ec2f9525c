#pragma once

// Sample format, channel count and sample rate conversion of interleaved
// float samples, for whole signals in memory.

#include <cstddef>
#include <cstdint>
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

// Writes `count` float samples (-1..1) into `dst` in the sample encoding of
// `format`, which must be a supported queue format (int16 or float32).
void encodeSamples(const float* in, std::size_t count, const StreamBasicDescription& format, void* dst);

}  // namespace audio
