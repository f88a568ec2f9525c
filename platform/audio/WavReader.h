#pragma once

// A WAV file read as it is used: its header when it is opened, its samples
// block by block when they are asked for, decoded by the rules of readWav
// (WavFile.h). The file stays open; what is in memory is one block of its
// bytes, however long the file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/audio/WavFile.h"
#include "platform/foundation/ErrorOr.h"

namespace audio {

class WavReader {
public:
    // Bytes of the file read at a time (at least one frame; no more than
    // the file holds).
    static constexpr std::size_t kBlockBytes = 64 * 1024;

    // Opens a file and reads its header: the errors of readWav for a file
    // that is missing, short, damaged or unsupported.
    static foundation::ErrorOr<std::unique_ptr<WavReader>> open(const std::filesystem::path& path);
    // The same over a file image in memory, which must outlive the reader:
    // the errors of parseWav.
    static foundation::ErrorOr<std::unique_ptr<WavReader>> overBytes(const std::uint8_t* bytes, std::size_t size);

    ~WavReader();
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;

    const WavFormat& format() const { return format_; }
    std::uint64_t frames() const { return frames_; }

    // Decodes frames first .. first + count - 1 (none past the end) into
    // `out` (count x channels floats); answers how many. Frames the file no
    // longer holds (cut short or unreadable since it was opened) read as
    // silence, and failure() says so. Allocates nothing unless it fails. One
    // thread at a time.
    std::size_t read(std::uint64_t first, std::size_t count, float* out);
    // Why a read found frames missing; none while every read succeeded.
    const foundation::OptError& failure() const { return failure_; }

    // Where the bytes come from: a file or memory.
    class Source;

private:
    WavReader(std::unique_ptr<Source> source, const WavFormat& format, std::uint64_t dataOffset,
              std::uint64_t frames);
    static foundation::ErrorOr<std::unique_ptr<WavReader>> over(std::unique_ptr<Source> source);

    std::unique_ptr<Source> source_;
    WavFormat format_;
    std::uint64_t dataOffset_ = 0;
    std::uint64_t frames_ = 0;
    std::vector<std::uint8_t> block_;  // whole frames of the file's bytes
    foundation::OptError failure_;
};

}  // namespace audio
