#pragma once

// Writes an MPEG-4 file with one H.264 video track (libx264, Baseline
// profile) and an optional AAC audio track (libavcodec's own encoder), its
// header before the media data so that it plays while it downloads. This is
// the platform's asset writer: the caller appends frames and samples in
// presentation order and finishes the file. Every failure comes back as an
// error, and a writer that is not finished (failed, cancelled or destroyed
// early) removes its partial file.
//
// Threads: a writer is used by one thread at a time; writers are independent
// of each other. The class-wide probes may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ErrorOr.h"

namespace media {

inline constexpr const char* kAssetWriterErrorDomain = "media.assetwriter";

enum AssetWriterErrorCode : long {
    kAssetWriterErrorUnavailable = 1,  // no H.264 or AAC encoder or MP4 muxer
    kAssetWriterErrorSettings = 2,     // settings the encoders refuse
    kAssetWriterErrorEncode = 3,       // an encoder failed
    kAssetWriterErrorWrite = 4,        // the file cannot be created or written
    kAssetWriterErrorState = 5,        // used after finishing or failing
};

struct AssetVideoSettings {
    int width = 0;                    // pixels, even
    int height = 0;                   // pixels, even
    std::int64_t averageBitRate = 0;  // bit/s
    int framesPerSecond = 10;         // frame indices count in 1/fps s
    std::string profile = "baseline"; // H.264 profile
    int level = 30;                   // H.264 level x 10 (30: level 3.0)
};

struct AssetAudioSettings {
    int sampleRate = 44100;
    int channels = 1;
    std::int64_t bitRate = 128000;    // bit/s, all channels
};

class AssetWriter {
public:
    // The H.264 encoder, the AAC encoder and the MP4 muxer are present and
    // the H.264 encoder opens.
    static bool isAvailable();
    // The export presets this machine offers: the three quality presets and
    // one "AVAssetExportPreset<width>x<height>" per frame size the H.264
    // encoder opens. Empty when isAvailable() is false. Probed once.
    static std::vector<std::string> exportPresets();

    // Creates (or replaces) the file and writes its start. Fails when the
    // settings are refused or the file cannot be written; no file is left
    // then.
    static foundation::ErrorOr<std::unique_ptr<AssetWriter>> create(const std::filesystem::path& path,
                                                                    const AssetVideoSettings& video,
                                                                    const std::optional<AssetAudioSettings>& audio);

    ~AssetWriter();
    AssetWriter(const AssetWriter&) = delete;
    AssetWriter& operator=(const AssetWriter&) = delete;

    // One frame of width x height 32-bit pixels in the byte order of a
    // native-endian 0xAARRGGBB word (the alpha is ignored), `stride` bytes a
    // row, shown from frameIndex / fps s for 1 / fps s. Indices increase.
    foundation::ErrorOr<void> appendVideoFrame(const std::uint8_t* pixels, int stride, std::int64_t frameIndex);
    // Interleaved samples in -1..1 continuing the audio track.
    foundation::ErrorOr<void> appendAudio(const float* samples, std::size_t frames);
    // Audio frames (samples per channel) appended so far.
    std::int64_t audioFramesAppended() const { return audioFramesIn_; }

    // Drains the encoders and completes the file. After an error the file
    // is gone.
    foundation::ErrorOr<void> finish();
    // Stops and removes the file.
    void cancel();

private:
    struct Impl;
    explicit AssetWriter(std::unique_ptr<Impl> impl);
    // Ends the writer and removes its file; answers `error`.
    foundation::Error fail(foundation::Error error);

    std::unique_ptr<Impl> impl_;
    std::int64_t audioFramesIn_ = 0;
};

}  // namespace media
