#pragma once

// A writer of RIFF AVI files with one Motion-JPEG video stream and an optional
// PCM audio stream: a fixed 4096-byte header region (headers and a "JUNK"
// filler), the "movi" chunks as they come (each padded to 4 bytes), and the
// "idx1" index written at close, which also rewrites the headers' counts.
// Every write, seek and close is checked: after a failure the writer fails
// from then on and close() answers false (the caller removes the file). Only
// the index (4 bytes a chunk, grown 1024 at a time) stays in memory. One
// thread at a time.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class AviWriter {
public:
    struct AudioFormat {
        int channels = 1;
        int bitsPerSample = 16;
        int samplesPerSecond = 44100;
    };

    static constexpr std::uint32_t kIndexGrowth = 1024;
    static constexpr std::uint32_t kHeaderRegionSize = 4096;

    // Creates or truncates the file and writes the headers and the start of
    // the movie list. None when the file cannot be created or its start
    // cannot be written (nothing is left then), or for a codec that is not
    // four characters or sizes and rates that are not positive.
    static std::unique_ptr<AviWriter> open(const std::string& path, int width, int height, std::string_view codec,
                                           int framesPerSecond, const std::optional<AudioFormat>& audio);

    // Closes the file without finishing it when close() was not called.
    ~AviWriter();
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // Appends a "00dc" chunk and counts one more video frame.
    bool addVideoFrame(const void* data, std::size_t length);
    // Appends a "01wb" chunk and adds its padded length to the audio length.
    bool addAudioChunk(const void* data, std::size_t length);
    // Writes the index and the final sizes and closes the file. False when
    // this or any earlier write, seek or close failed.
    bool close();

    bool failed() const { return failed_; }
    std::uint32_t indexCapacity() const { return static_cast<std::uint32_t>(index_.size()); }
    std::uint32_t videoFrames() const { return videoFrames_; }

private:
    AviWriter() = default;
    // The bytes from offset 12 to the movie list: the header list and the
    // filler, with the current counts.
    std::string headerRegion() const;
    // Its parts: the main header ("avih"), and each stream's list ("strl").
    void putMainHeader(std::string& out) const;
    void putVideoStream(std::string& out) const;
    void putAudioStream(std::string& out, const AudioFormat& audio) const;
    // The bytes of one uncompressed frame, the headers' buffer size.
    std::uint32_t frameBytes() const;
    bool appendChunk(const char* code, const void* data, std::size_t length, bool audio);
    bool write(const void* data, std::size_t length);
    // Overwrites the bytes at `offset`, then goes back to the end.
    bool writeAt(long offset, std::string_view bytes);

    std::FILE* file_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int framesPerSecond_ = 0;
    char codec_[4] = {};
    std::optional<AudioFormat> audio_;
    std::uint64_t position_ = 0;  // where the next byte goes
    std::vector<std::uint32_t> index_;  // padded chunk lengths, bit 31 for audio
    std::uint32_t chunks_ = 0;
    std::uint32_t videoFrames_ = 0;
    std::uint32_t audioBytes_ = 0;
    bool failed_ = false;
};
