#include "Classes/recording/KxVideoConverter.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <regex>
#include <system_error>

#include <cairo.h>

#include "platform/audio/WavFile.h"
#include "platform/media/JpegEncoder.h"
#include "platform/foundation/PropertyList.h"

namespace {

foundation::Error converterError(long code, const std::string& message) {
    return foundation::Error{KxVideoConverter::kErrorDomain, code, message};
}

// Decimal digits as an integer, saturating like a text's integer value.
int integerValue(const std::string& digits) {
    long long v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec == std::errc::result_out_of_range || v > INT_MAX) return INT_MAX;
    if (ec != std::errc()) return 0;
    return static_cast<int>(v);
}

void removeFile(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace

bool KxVideoConverter::softwareAvailable() { return media::AssetWriter::isAvailable(); }

KxVideoConverter::FrameSize KxVideoConverter::maximumFrameSizeOfPresets(const std::vector<std::string>& presetNames) {
    static const std::regex sized("AVAssetExportPreset\\d+x\\d+");
    static constexpr std::size_t kPrefixLength = 19;  // "AVAssetExportPreset"
    FrameSize best;
    bool found = false;
    for (const auto& name : presetNames) {
        if (!std::regex_match(name, sized)) continue;
        const std::string rest = name.substr(kPrefixLength);
        const std::size_t x = rest.find('x');
        const FrameSize size{integerValue(rest.substr(0, x)), integerValue(rest.substr(x + 1))};
        if (!found || size.width > best.width) {
            best = size;
            found = true;
        }
    }
    return best;
}

KxVideoConverter::FrameSize KxVideoConverter::maximumFrameSize() {
    if (!softwareAvailable()) return FrameSize{};
    return maximumFrameSizeOfPresets(media::AssetWriter::exportPresets());
}

bool KxVideoConverter::KxdeviceSupportsVideoEncoding() {
    if (!softwareAvailable()) return false;
    const FrameSize largest = maximumFrameSize();
    return largest.width != 0 || largest.height != 0;
}

media::AssetVideoSettings KxVideoConverter::videoSettings(FrameSize size, int bitRate) {
    media::AssetVideoSettings v;
    v.width = size.width;
    v.height = size.height;
    v.averageBitRate = bitRate > 0 ? bitRate : kDefaultBitRate;
    v.framesPerSecond = kFramesPerSecond;
    v.profile = "baseline";
    v.level = 30;
    return v;
}

media::AssetAudioSettings KxVideoConverter::audioSettings(int sampleRate) {
    media::AssetAudioSettings a;
    a.sampleRate = sampleRate;
    a.channels = 1;
    a.bitRate = sampleRate < 40000 ? 32000 : 128000;  // one channel
    return a;
}

foundation::OptError KxVideoConverter::KxCompressVideoWithLayeredImages(
    const std::vector<AnimLayeredImage>& frames, const std::string& audioPath, const std::string& storePath,
    FrameSize videoSize, int audioSampleRate, const std::optional<std::string>& saveFirstImagePath, int bitRate,
    AnimRecordingFrames& images, const Hooks& hooks) {
    // The audio track's samples.
    audio::WavData wav;
    if (auto e = audio::readWav(audioPath, wav))
        return converterError(kErrorAudio, "cannot read the audio: " + e->message);
    if (wav.format.channels != 1 || static_cast<int>(wav.format.sampleRate) != audioSampleRate)
        return converterError(kErrorAudio, "the audio is not mono at " + std::to_string(audioSampleRate) + " Hz");

    removeFile(storePath);
    foundation::Error error;
    auto writer = media::AssetWriter::create(storePath, videoSettings(videoSize, bitRate),
                                             audioSettings(audioSampleRate), &error);
    if (!writer) return error;

    const std::size_t totalSamples = wav.samples.size();
    const std::size_t samplesPerFrame = static_cast<std::size_t>(audioSampleRate / kFramesPerSecond);
    std::size_t audioPosition = 0;
    // Appends the audio up to `end` samples (cut at the recording's length).
    auto appendAudioUpTo = [&](std::size_t end) -> foundation::OptError {
        end = std::min(end, totalSamples);
        if (end <= audioPosition) return std::nullopt;
        auto e = writer->appendAudio(wav.samples.data() + audioPosition, end - audioPosition);
        audioPosition = end;
        return e;
    };

    std::int64_t i = 0;
    for (const auto& frame : frames) {
        if (hooks.cancelRequested && hooks.cancelRequested()) {
            writer->cancel();
            return converterError(kErrorCancelled, "cancelled after " + std::to_string(i) + " frames");
        }
        // The sound of this frame's tenth of a second goes in before it.
        if (auto e = appendAudioUpTo(static_cast<std::size_t>(i + 1) * samplesPerFrame)) return e;

        ui::ImagePtr picture = images.frameImage(frame);
        if (!picture || picture->pixelWidth() != videoSize.width || picture->pixelHeight() != videoSize.height) {
            writer->cancel();
            return converterError(kErrorFrame, "no picture for frame " + std::to_string(i) + " (" +
                                                   frame.baseImagePath + ")");
        }
        if (i == 0 && saveFirstImagePath) {
            auto jpeg = media::JpegEncoder::encode(*picture, 0.8);
            if (!jpeg || foundation::writeFileAtomically(*saveFirstImagePath, *jpeg)) {
                writer->cancel();
                return converterError(kErrorFirstImage, "cannot write the first frame's picture");
            }
        }
        cairo_surface_t* surface = picture->surface();
        cairo_surface_flush(surface);
        if (auto e = writer->appendVideoFrame(cairo_image_surface_get_data(surface),
                                              cairo_image_surface_get_stride(surface), i))
            return e;
        if (hooks.progress) hooks.progress(i);
        ++i;
    }
    if (auto e = appendAudioUpTo(totalSamples)) return e;
    return writer->finish();
}
