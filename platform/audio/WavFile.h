#pragma once

// Reading and writing RIFF/WAVE files.
//
// The reader takes linear PCM of 8 (unsigned), 16, 24 or 32 bits and IEEE
// float of 32 or 64 bits, plain or in the extensible header, at any channel
// count and at rates from 1 kHz to 768 kHz, and answers the samples as
// interleaved floats in -1..1: a whole file at once here, or block by block
// as they are used through a WavReader (WavReader.h).
// A missing, short or damaged file gives a clear error, never a crash.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/Files.h"

namespace audio {

// Error domain of WAV failures.
inline constexpr const char* kWavErrorDomain = "audio.wav";

// Error codes (foundation::Error::code) of WAV failures.
enum WavErrorCode : long {
    kWavErrorOpen = 1,         // the file cannot be opened or read
    kWavErrorNotWave = 2,      // no RIFF/WAVE header
    kWavErrorTruncated = 3,    // the file ends inside a header or chunk
    kWavErrorBadFormat = 4,    // the format chunk is missing or inconsistent
    kWavErrorUnsupported = 5,  // an encoding the reader does not take
    kWavErrorNoData = 6,       // no data chunk
    kWavErrorWrite = 7,        // the file cannot be written
};

// Sample rates the reader takes; a file declaring a rate outside them is
// refused (kWavErrorBadFormat) rather than played at an absurd speed or
// converted into an absurd number of frames.
inline constexpr std::uint32_t kMinWavSampleRate = 1000;
inline constexpr std::uint32_t kMaxWavSampleRate = 768000;

// Encoding of the samples in a WAV file.
struct WavFormat {
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    std::uint16_t bitsPerSample = 0;  // container bits: 8, 16, 24, 32 or 64
    bool isFloat = false;

    std::uint32_t bytesPerFrame() const { return static_cast<std::uint32_t>(channels) * (bitsPerSample / 8u); }
    bool operator==(const WavFormat&) const = default;
};

// A whole file in memory: interleaved float samples in -1..1 (integer PCM
// divided by 2^(bits-1); floats as stored, except that a value that is no
// finite float reads as 0).
struct WavData {
    WavFormat format;               // the file's own encoding
    std::vector<float> samples;     // frames() x format.channels values

    std::size_t frames() const { return format.channels ? samples.size() / format.channels : 0; }
    double duration() const { return format.sampleRate ? static_cast<double>(frames()) / format.sampleRate : 0.0; }
};

// What a WAV file's header says: its encoding and how many frames it holds.
struct WavInfo {
    WavFormat format;
    std::uint64_t frames = 0;
};

// Reads a WAV file. Answers an error (domain kWavErrorDomain) for a missing,
// short, damaged or unsupported file.
foundation::ErrorOr<WavData> readWav(const std::filesystem::path& path);

// The same from bytes in memory.
foundation::ErrorOr<WavData> parseWav(const std::uint8_t* bytes, std::size_t size);

// Reads only the header: the format and the number of frames.
foundation::ErrorOr<WavInfo> readWavInfo(const std::filesystem::path& path);

// A WAV file image of interleaved float samples (-1..1, clamped) encoded as
// `format` (integer PCM of 8/16/24/32 bits or float of 32/64 bits).
std::string encodeWav(const float* samples, std::size_t frames, const WavFormat& format);
// A 16-bit PCM WAV file image of interleaved int16 samples.
std::string encodeWav16(const std::int16_t* samples, std::size_t frames, std::uint32_t sampleRate,
                        std::uint16_t channels);

// Writes a 16-bit PCM WAV file of interleaved samples.
foundation::ErrorOr<void> writeWav16(const std::filesystem::path& path, const std::int16_t* samples,
                                     std::size_t frames, std::uint32_t sampleRate, std::uint16_t channels);

// Writes a 16-bit PCM WAV file incrementally; the sizes in the header are
// brought up to date by close() (and by the destructor). Where the name is
// free or holds a plain file, the file is written beside it and takes the
// name only when close() has written it whole and flushed it to the disk;
// one that could not be written whole (a full disk) is removed, and the name
// keeps what it held. A device or pipe at the name (a link too) is written
// in place.
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    foundation::ErrorOr<void> open(const std::filesystem::path& path, std::uint32_t sampleRate,
                                   std::uint16_t channels);
    // Fails as open() would fail at `path` now, with the system's reason,
    // and leaves the place as it was: where open() writes beside the name,
    // one of the files module's temporaries is made there and removed
    // again; where it writes in place, the name must take writing. A folder
    // at the name fails (EISDIR).
    static foundation::ErrorOr<void> checkPlace(const std::filesystem::path& path);
    // Appends interleaved frames.
    foundation::ErrorOr<void> append(const std::int16_t* samples, std::size_t frames);
    // Fails with the first failure of an append, if any, else of its own.
    foundation::ErrorOr<void> close();

    bool isOpen() const { return file_ != nullptr; }
    std::uint64_t framesWritten() const { return frames_; }

private:
    std::FILE* file_ = nullptr;
    std::filesystem::path path_;
    // The file written beside path_ (held until it has its name); none when written in place.
    std::optional<foundation::TemporaryFile> staged_;
    std::uint16_t channels_ = 0;
    std::uint64_t frames_ = 0;
    foundation::OptError failed_;  // the first append that failed
};

// Float sample (-1..1) to int16 with rounding and clamping; NaN becomes 0.
std::int16_t floatToInt16(float x);

}  // namespace audio
