#pragma once

// Writes an exported recording as MPEG-4 (H.264 Baseline 3.0 at 10 fps, AAC
// mono, header first) through the platform's asset writer, and tells whether
// this machine can: that picks, once per recorder, MPEG-4 or MJPEG AVI, the
// file name and the longest recording. Also the image transform of the
// first-run half-size frames. Class operations: the write on the export's
// thread, the rest on any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Classes/recording/AnimLayeredImage.h"
#include "Classes/recording/AnimRecordingFrames.h"
#include "platform/foundation/ErrorOr.h"
#include "platform/media/AssetWriter.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

enum class KxInterpolationQuality { Default, None, Low, Medium, High };

class KxVideoConverter {
public:
    using FrameSize = AnimRecordingFrames::PixelSize;

    static constexpr const char* kErrorDomain = "KxVideoConverter";
    enum ErrorCode : long {
        kErrorAudio = 1,      // the WAV cannot be read or does not fit the settings
        kErrorFrame = 2,      // a frame's image cannot be produced
        kErrorCancelled = 3,  // a cancel was requested; the file is removed
        kErrorFirstImage = 4, // the first frame's JPEG cannot be written
        kErrorSettings = 5,   // a writing option that is not supported (a rotation code)
    };
    static constexpr std::int64_t kDefaultBitRate = 1024000;
    static constexpr int kFramesPerSecond = 10;

    // The platform's asset writer exists (H.264 and AAC encoders, an MP4 muxer).
    static bool softwareAvailable();
    // The largest sized export preset, (0, 0) without a writer or sized presets.
    static FrameSize maximumFrameSize();
    // Of the names that match "AVAssetExportPreset<digits>x<digits>" as a
    // whole, the size of the one whose width is strictly larger than every
    // earlier one's; (0, 0) when none matches.
    static FrameSize maximumFrameSizeOfPresets(const std::vector<std::string>& presetNames);
    // softwareAvailable() and a largest preset of non-zero width or height.
    static bool KxdeviceSupportsVideoEncoding();

    // The writer settings: the size, the bit rate (0: 1,024,000 bit/s), H.264
    // Baseline 3.0, 10 frames per second.
    static media::AssetVideoSettings videoSettings(FrameSize size, int bitRate);
    // AAC mono at the rate; 32,000 bit/s below 40000 Hz, else 128,000 bit/s.
    static media::AssetAudioSettings audioSettings(int sampleRate);

    struct Hooks {
        std::function<void(std::int64_t frameIndex)> progress;  // after each frame is appended
        std::function<bool()> cancelRequested;                  // polled before each frame
    };
    // What a whole file holds, as it was appended.
    struct Written {
        std::int64_t videoFrames = 0;
        std::int64_t audioSamples = 0;
    };

    // Writes `frames` (frame i from i / 10 s, pictures from `images` at the
    // video size) with the WAV at `audioPath` (16-bit PCM at `audioSampleRate`)
    // to `storePath`, each piece of audio before the frame it goes with, the
    // rest after the last. With `saveFirstImagePath` the first picture also goes
    // there as JPEG of quality 0.8. `backImage` is not drawn; `recTransform`
    // other than 0 (as they are) is an error. Answers the frames and samples
    // written; an error (a cancel too) leaves no file at `storePath`.
    static foundation::ErrorOr<Written> KxCompressVideoWithLayeredImages(
        const std::vector<AnimLayeredImage>& frames, const std::string& audioPath, const std::string& storePath,
        FrameSize videoSize, int audioSampleRate, const std::optional<std::string>& saveFirstImagePath, int bitRate,
        AnimRecordingFrames& images, const Hooks& hooks, const ui::ImagePtr& backImage = nullptr,
        int recTransform = 0);

    // A new premultiplied ARGB bitmap of `newSize` pixels: the context takes
    // `transform`, then the image is drawn upright into `newRect` (bitmap
    // coordinates, origin at the bottom left) at the interpolation quality.
    // An image of scale 1; none for an empty size or source.
    static ui::ImagePtr resizedImage(const ui::Image& image, ui::Size newSize, const ui::Rect& newRect,
                                     const ui::Transform& transform, KxInterpolationQuality quality);
};
