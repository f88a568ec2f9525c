#pragma once

// One video export of a stopped recording, run by
// AnimRecording::writeFilesForVideoEncoding on the caller's background thread:
// renders the built frames into the working folder with the recording's audio
// as MPEG-4 (with the end card and the WAV) or MJPEG AVI. Progress goes to the
// receiver and "kConvertVideoProgress" on the main thread, posted without
// waiting, so the main thread may wait for the export.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Classes/recording/AnimLayeredImage.h"
#include "Classes/recording/AnimRecording.h"
#include "Classes/recording/AnimRecordingFrames.h"
#include "Classes/recording/VideoConvertProgressDelegate.h"
#include "platform/foundation/ErrorOr.h"

class AviWriter;

class AnimRecordingExport {
public:
    using PixelSize = AnimRecordingFrames::PixelSize;

    static constexpr int kSampleRate = 44100;
    static constexpr int kFramesPerSecond = 10;
    static constexpr int kEndCardFrames = 30;  // 3 s
    static constexpr double kMPEG4JpegQuality = 0.7;
    static constexpr double kAVIJpegQuality = 0.4;
    static constexpr const char* kErrorDomain = "AnimRecordingExport";
    enum ErrorCode : long {
        kErrorWrite = 1,      // the folders, the video or its audio cannot be written
        kErrorCancelled = 2,  // a cancel was requested
    };

    AnimRecordingExport(AnimRecording& recording, std::weak_ptr<VideoConvertProgressDelegate> receiver);

    // What the files hold, or why it failed or was cancelled, in a few words
    // ("cannot write AR_Video.avi", "cancelled after 20 frames"; the caller
    // clears the files then). The video takes its name only once whole.
    foundation::ErrorOr<AnimRecording::ExportedLength> run();

    // The frame size in pixels for this device and format.
    static PixelSize frameSize(bool mpeg4);
    // The failure of an export that was whole but cancelled after it.
    static foundation::Error cancelled();

private:
    foundation::ErrorOr<AnimRecording::ExportedLength> exportMPEG4();
    foundation::ErrorOr<AnimRecording::ExportedLength> exportAVI();
    // One AVI audio chunk of `frames` tenths of a second from `position`,
    // when that much audio is left; false when the writer failed.
    bool addAudioToMJPEG(AviWriter& writer, std::size_t& position, int frames);
    // Whether the video `name` written at `path` is whole: an MPEG-4 whose
    // top-level boxes fill the file and hold the movie box, an AVI as long
    // as its RIFF header says; else why not.
    static foundation::ErrorOr<void> checkFinished(const std::filesystem::path& path, const std::string& name,
                                                   bool mpeg4);
    // Logs why the export failed and answers it.
    static foundation::Error fail(foundation::Error why);
    static foundation::Error fail(const std::string& why, long code = kErrorWrite);
    // Reports frame i of the built frames through the current mapping.
    void updateProgress(std::int64_t frameIndex);
    AnimRecordingFrames::ImageLoader imageLoader() const;

    AnimRecording& recording_;
    std::weak_ptr<VideoConvertProgressDelegate> receiver_;
    std::vector<AnimLayeredImage> frames_;
    std::vector<std::int16_t> audio_;
    PixelSize size_;
    // Where the video is written until it is whole.
    std::filesystem::path writingPath_;
    double progressBarBase_ = 0.0;
    double progressBarCurrentFactor_ = 1.0;
};
