// libFuzzer target: a WAV file as the microphone file or a sound could hold
// it, through the reader and, when it reads, through the file microphone's
// conversion into the queue formats (the first and the last blocks).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/audio/AudioConvert.h"
#include "platform/audio/WavFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parsed = audio::parseWav(data, size);
    if (parsed.isError()) return 0;
    const audio::WavData& wav = *parsed;
    const audio::WavFormat& f = wav.format;
    if (f.sampleRate < audio::kMinWavSampleRate || f.sampleRate > audio::kMaxWavSampleRate || f.channels == 0 ||
        wav.samples.size() != wav.frames() * f.channels)
        abort();
    for (float s : wav.samples)
        if (!std::isfinite(s)) abort();

    struct Queue {
        std::uint32_t channels;
        double rate;
    };
    for (const Queue q : {Queue{1, 11025}, Queue{2, 44100}}) {
        audio::SampleConverter converter(wav.samples.data(), wav.frames(), f.channels, f.sampleRate, q.channels,
                                         q.rate);
        const std::size_t total = converter.outputFrames();
        const std::size_t block = 256;
        std::vector<float> out(block * q.channels);
        for (std::size_t first : {std::size_t{0}, total > block ? total - block : std::size_t{0}}) {
            const std::size_t n = converter.convert(first, block, out.data());
            if (n > block || first + n > total) abort();
            // Samples near the float range may add up past it, but never to NaN.
            for (std::size_t i = 0; i < n * q.channels; ++i)
                if (std::isnan(out[i])) abort();
        }
    }
    return 0;
}
