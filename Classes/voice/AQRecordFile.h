#pragma once

// The microphone's record file: the captured 16-bit mono samples written as
// a WAV file. The input thread only copies samples into a ring reserved up
// front; a writer thread of its own drains the ring into a temporary file
// beside the target, and closing renames it into place, so the target
// never holds a partial recording. Linear PCM has no magic cookie to copy.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/foundation/ErrorOr.h"
#include "platform/foundation/SpscFifo.h"

class AQRecordFile {
public:
    static constexpr const char* kErrorDomain = "AQRecordFile";
    // Seconds of audio the ring holds while the writer catches up.
    static constexpr double kRingSeconds = 4.0;

    // Opens the temporary file for `path`; an error when it cannot be made.
    static foundation::ErrorOr<std::unique_ptr<AQRecordFile>> create(const std::filesystem::path& path,
                                                                     double sampleRate);
    ~AQRecordFile();
    AQRecordFile(const AQRecordFile&) = delete;
    AQRecordFile& operator=(const AQRecordFile&) = delete;

    // Input thread: copies the samples into the ring without waiting. What
    // does not fit, the tail, is dropped and counted; answers how many of
    // the samples were kept.
    std::size_t append(const std::int16_t* samples, std::size_t count);
    // Writes what is left, completes the header and renames the file into
    // place; a failed write removes the temporary file and answers why.
    foundation::ErrorOr<void> close();

    std::uint64_t droppedSamples() const { return dropped_.load(); }
    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& temporaryPath() const { return temporaryPath_; }

private:
    AQRecordFile() = default;
    void writerMain();
    // Ends the writer thread once it has written what the ring holds.
    void stopWriter();
    // Writer thread: moves what the ring holds into the file.
    void drain();

    std::filesystem::path path_;
    std::filesystem::path temporaryPath_;
    std::uint32_t sampleRate_ = 0;
    std::FILE* file_ = nullptr;
    std::uint64_t written_ = 0;  // samples, writer thread
    bool writeFailed_ = false;   // writer thread

    std::unique_ptr<foundation::SpscFifo<std::int16_t>> ring_;  // input thread -> writer
    std::atomic<std::uint64_t> dropped_{0};

    // Bumped by the input thread after each append (and by the closer), so
    // that the writer never sleeps through samples waiting in the ring.
    std::atomic<std::uint32_t> wakes_{0};
    std::atomic<bool> quit_{false};
    std::thread writer_;
};
