// libFuzzer target: a WAV file as the microphone file or a sound could hold
// it, through the whole-file reader, which must agree with a small reference
// reader of its own here (written over the whole buffer, apart from the
// library's code: the same kind of failure, or the same format, frames and
// samples); through the block reader over the same bytes in memory and in a
// file, which must agree with it (the same failure, or the same samples in
// blocks of any size); and, when it reads, through the file microphone's
// conversion into the queue formats (the first and the last blocks), from
// the samples in memory and from the block reader alike.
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

// --- the reference reader: the whole file as one buffer ---

// What the reference makes of a file: a failure's code, or the header and
// where the samples start.
struct Reference {
    long failure = 0;  // a WavErrorCode; 0 when the file reads
    audio::WavFormat format;
    std::size_t dataAt = 0;
    std::uint64_t frames = 0;
};

std::uint32_t le(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

Reference failed(long code) {
    Reference r;
    r.failure = code;
    return r;
}

// A format chunk's body (`size` bytes at `p`): the failure it holds, or 0
// with `format` filled in.
long readFormat(const std::uint8_t* p, std::uint64_t size, audio::WavFormat& format) {
    if (size < 16) return audio::kWavErrorBadFormat;
    std::uint32_t tag = le(p, 2);
    if (tag == 0xFFFE) {
        if (size < 40) return audio::kWavErrorBadFormat;
        tag = le(p + 24, 2);  // the sub-format GUID starts with the plain tag
    }
    if (tag != 1 && tag != 3) return audio::kWavErrorUnsupported;
    const std::uint32_t channels = le(p + 2, 2);
    const std::uint32_t rate = le(p + 4, 4);
    const std::uint32_t align = le(p + 12, 2);
    const std::uint32_t bits = le(p + 14, 2);
    if (channels == 0 || rate < audio::kMinWavSampleRate || rate > audio::kMaxWavSampleRate)
        return audio::kWavErrorBadFormat;
    const bool isFloat = tag == 3;
    const bool sizeTaken = isFloat ? bits == 32 || bits == 64 : bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (!sizeTaken) return audio::kWavErrorUnsupported;
    if (align != channels * bits / 8) return audio::kWavErrorBadFormat;
    format = audio::WavFormat{rate, static_cast<std::uint16_t>(channels), static_cast<std::uint16_t>(bits), isFloat};
    return 0;
}

// The chunks in order: the last format chunk before the first data chunk
// holds, the data chunk ends the walk; a size of 0 (with bytes after it)
// or of all ones means "to the end of the file".
Reference referenceHeader(const std::uint8_t* data, std::size_t size) {
    if (size < 12) return failed(audio::kWavErrorTruncated);
    if (std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return failed(audio::kWavErrorNotWave);
    Reference r;
    bool formatSeen = false;
    std::size_t at = 12;
    while (size - at >= 8) {
        const std::uint8_t* id = data + at;
        const std::uint64_t length = le(data + at + 4, 4);
        const std::size_t body = at + 8;
        const std::uint64_t left = size - body;
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (length >= 16 && length > left) return failed(audio::kWavErrorTruncated);
            if (const long bad = readFormat(data + body, length, r.format)) return failed(bad);
            formatSeen = true;
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!formatSeen) return failed(audio::kWavErrorBadFormat);
            std::uint64_t bytes = length;
            if (length == 0xFFFFFFFFu || (length == 0 && left > 0)) bytes = left;
            if (bytes > left) return failed(audio::kWavErrorTruncated);
            r.dataAt = body;
            r.frames = bytes / r.format.bytesPerFrame();
            return r;
        }
        const std::uint64_t skip = length + (length % 2);
        if (skip > left) return failed(audio::kWavErrorTruncated);
        at = body + static_cast<std::size_t>(skip);
    }
    return failed(formatSeen ? audio::kWavErrorNoData : audio::kWavErrorBadFormat);
}

// One sample at `p` as the reader's rule says: integers over 2^(bits-1),
// floats as stored unless they are no finite float.
float referenceSample(const std::uint8_t* p, const audio::WavFormat& f) {
    if (f.isFloat && f.bitsPerSample == 32) {
        float v;
        std::memcpy(&v, p, 4);  // the fuzzers run on little-endian machines
        return std::isfinite(v) ? v : 0.0f;
    }
    if (f.isFloat) {
        double v;
        std::memcpy(&v, p, 8);
        if (!std::isfinite(v)) return 0.0f;
        const float narrowed = static_cast<float>(v);
        return std::isfinite(narrowed) ? narrowed : 0.0f;
    }
    const int bits = f.bitsPerSample;
    if (bits == 8) return static_cast<float>(p[0] - 128) / 128.0f;
    // Sign-extended from the top byte of the sample.
    std::int64_t v = static_cast<std::int8_t>(p[bits / 8 - 1]);
    for (int i = bits / 8 - 2; i >= 0; --i) v = v * 256 + p[i];
    return static_cast<float>(std::ldexp(static_cast<double>(v), 1 - bits));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parsed = audio::parseWav(data, size);
    const Reference reference = referenceHeader(data, size);
    if (parsed.isError() ? parsed.error().code != reference.failure : reference.failure != 0) abort();
    if (parsed.hasValue()) {
        if (!(parsed->format == reference.format) || parsed->frames() != reference.frames) abort();
        const std::size_t step = reference.format.bitsPerSample / 8u;
        const std::uint8_t* p = data + reference.dataAt;
        for (std::size_t i = 0; i < parsed->samples.size(); ++i, p += step) {
            const float expected = referenceSample(p, reference.format);
            if (std::memcmp(&expected, &parsed->samples[i], sizeof(float)) != 0) abort();
        }
    }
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
