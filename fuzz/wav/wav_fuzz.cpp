// libFuzzer target: a WAV file as the microphone file or a sound could hold
// it, through the whole-file reader; through the block reader over the same
// bytes in memory and in a file, which must agree with it (the same failure,
// or the same samples in blocks of any size); and, when it reads, through
// the file microphone's conversion into the queue formats (the first and the
// last blocks), from the samples in memory and from the block reader alike.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/AudioConvert.h"
#include "platform/audio/WavFile.h"
#include "platform/audio/WavReader.h"

namespace {

// A file (in memory) holding the bytes; one file, rewritten for each input.
const std::string& asFile(const std::uint8_t* data, std::size_t size) {
    static const int fd = ::memfd_create("wav", MFD_CLOEXEC);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ::ftruncate(fd, 0) != 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    return path;
}

bool sameBits(const float* a, const float* b, std::size_t n) {
    return n == 0 || std::memcmp(a, b, n * sizeof(float)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parsed = audio::parseWav(data, size);
    auto inMemory = audio::WavReader::overBytes(data, size);
    const std::string& path = asFile(data, size);
    auto onDisk = audio::WavReader::open(path);
    if (parsed.isError()) {
        // The block reader finds the same fault when it opens the file; from
        // a file, the message names it.
        if (!inMemory.isError() || !(inMemory.error() == parsed.error())) abort();
        const std::string name = path.substr(path.rfind('/') + 1);
        if (!onDisk.isError() || onDisk.error().code != parsed.error().code ||
            onDisk.error().message != parsed.error().message + " (" + name + ")")
            abort();
        return 0;
    }
    if (inMemory.isError() || onDisk.isError()) abort();
    const audio::WavData& wav = *parsed;
    const audio::WavFormat& f = wav.format;
    if (f.sampleRate < audio::kMinWavSampleRate || f.sampleRate > audio::kMaxWavSampleRate || f.channels == 0 ||
        wav.samples.size() != wav.frames() * f.channels)
        abort();
    for (float s : wav.samples)
        if (!std::isfinite(s)) abort();

    // From the file at once; from memory block by block, in blocks of a
    // size the input chooses.
    audio::WavReader& fromFile = **onDisk;
    audio::WavReader& reader = **inMemory;
    for (const audio::WavReader* r : {&fromFile, &reader})
        if (!(r->format() == f) || r->frames() != wav.frames()) abort();
    std::vector<float> all(wav.samples.size());
    if (fromFile.read(0, wav.frames(), all.data()) != wav.frames() || fromFile.failure()) abort();
    if (!sameBits(all.data(), wav.samples.data(), all.size())) abort();
    const std::size_t blockFrames = 1 + (size > 0 ? data[size - 1] % 61 : 0);
    std::vector<float> block(blockFrames * f.channels);
    for (std::size_t first = 0; first < wav.frames(); first += blockFrames) {
        const std::size_t n = reader.read(first, blockFrames, block.data());
        if (n != std::min(blockFrames, wav.frames() - first)) abort();
        if (!sameBits(block.data(), wav.samples.data() + first * f.channels, n * f.channels)) abort();
    }
    if (reader.read(wav.frames(), blockFrames, block.data()) != 0 || reader.failure()) abort();

    struct Queue {
        std::uint32_t channels;
        double rate;
    };
    for (const Queue q : {Queue{1, 11025}, Queue{2, 44100}}) {
        audio::SampleConverter converter(wav.samples.data(), wav.frames(), f.channels, f.sampleRate, q.channels,
                                         q.rate);
        audio::SampleConverter streamed(
            [&reader](std::size_t first, std::size_t count, float* out) { reader.read(first, count, out); },
            wav.frames(), f.channels, f.sampleRate, q.channels, q.rate);
        const std::size_t total = converter.outputFrames();
        if (streamed.outputFrames() != total) abort();
        const std::size_t run = 256;
        // Through the reader, the start of each run is enough: its input is
        // read the same way for any length.
        const std::size_t streamedRun = 16;
        std::vector<float> out(run * q.channels);
        std::vector<float> fromReader(streamedRun * q.channels);
        for (std::size_t first : {std::size_t{0}, total > run ? total - run : std::size_t{0}}) {
            const std::size_t n = converter.convert(first, run, out.data());
            if (n > run || first + n > total) abort();
            // Samples near the float range may add up past it, but never to NaN.
            for (std::size_t i = 0; i < n * q.channels; ++i)
                if (std::isnan(out[i])) abort();
            const std::size_t m = streamed.convert(first, streamedRun, fromReader.data());
            if (m != std::min(n, streamedRun) || !sameBits(out.data(), fromReader.data(), m * q.channels)) abort();
        }
    }
    return 0;
}
