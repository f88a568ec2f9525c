/*
 * Writes a recording's frames and its WAV sound into one movie through the asset writer, and
 * answers whether that writer is there and how large its presets go. The write is one loop: a
 * tenth of a second of sound, then the picture it belongs to, with the leftover sound after the
 * last picture and the finish at the very end. Failures the loop finds itself cancel the writer
 * first, and errors from the writer are handed on. Nothing is kept between calls. The image
 * transform at the end stands apart and draws with cairo alone.
 */
#include "Classes/recording/KxVideoConverter.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <regex>
#include <system_error>

#include <cairo.h>

#include "platform/audio/WavReader.h"
#include "platform/media/JpegEncoder.h"
#include "platform/ui/PixelBuffers.h"
#include "platform/foundation/Files.h"

namespace {

foundation::Error converterError(long code, const std::string& message) {
    return foundation::Error{KxVideoConverter::kErrorDomain, code, message};
}

// Decimal digits as an integer, saturating like a text's integer value.
int integerValue(const std::string& digits) {
    long long v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // Two overflows end here. "99999999999" fits a long long but not an int, while twenty-five
    // digits fit neither: from_chars then leaves v at 0, so without the ec test the largest number
    // would read as 0.
    if (ec == std::errc::result_out_of_range || v > INT_MAX) return INT_MAX;
    if (ec != std::errc()) return 0;
    return static_cast<int>(v);
}

}  // namespace

bool KxVideoConverter::softwareAvailable() { return media::AssetWriter::isAvailable(); }

KxVideoConverter::FrameSize KxVideoConverter::maximumFrameSizeOfPresets(const std::vector<std::string>& presetNames) {
    static const std::regex sized("AVAssetExportPreset\\d+x\\d+");
    static constexpr std::size_t kPrefixLength = 19;  // "AVAssetExportPreset"
    FrameSize best;
    bool found = false;
    for (const auto& name : presetNames) {
        // A whole match is required, so a name with anything after the digits is skipped. It also
        // guarantees the prefix length and the 'x' that the next lines rely on.
        if (!std::regex_match(name, sized)) continue;
        // The prefix goes before the search because "Export" has an 'x' of its own, which find
        // would meet first. "AVAssetExportPreset960x540" leaves "960x540", so 960 and 540.
        const std::string rest = name.substr(kPrefixLength);
        const std::size_t x = rest.find('x');
        const FrameSize size{integerValue(rest.substr(0, x)), integerValue(rest.substr(x + 1))};
        // Width alone decides and a tie keeps the earlier name: 640x480, 960x540, 960x720 gives
        // 960x540. `found` lets the first match in even when its width is 0.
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
    const FrameSize largest = maximumFrameSize();  // (0, 0) without the software
    return largest.width != 0 || largest.height != 0;
}

media::AssetVideoSettings KxVideoConverter::videoSettings(FrameSize size, int bitRate) {
    media::AssetVideoSettings v;
    v.width = size.width;
    v.height = size.height;
    // A negative rate falls back to the default just as 0 does.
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

foundation::ErrorOr<KxVideoConverter::Written> KxVideoConverter::KxCompressVideoWithLayeredImages(
    const std::vector<AnimLayeredImage>& frames, const std::string& audioPath, const std::string& storePath,
    FrameSize videoSize, int audioSampleRate, const std::optional<std::string>& saveFirstImagePath, int bitRate,
    AnimRecordingFrames& images, const Hooks& hooks, const ui::ImagePtr& backImage, int recTransform) {
    (void)backImage;  // not drawn
    if (recTransform != 0)
        return converterError(kErrorSettings, "rotation code " + std::to_string(recTransform) + " is not written");
    // The audio track's samples, read as they are appended.
    auto opened = audio::WavReader::open(audioPath);
    if (opened.isError()) return converterError(kErrorAudio, "cannot read the audio: " + opened.error().message);
    const std::unique_ptr<audio::WavReader> wav = opened.releaseValue();
    const audio::WavFormat& format = wav->format();
    if (format.isFloat || format.bitsPerSample != 16)
        return converterError(kErrorAudio, "cannot read the audio: the audio is not 16-bit PCM");
    // Samples reach the writer without resampling or mixing, so the WAV must already have the rate
    // and the single channel that audioSettings() announces.
    if (format.channels != 1 || static_cast<int>(format.sampleRate) != audioSampleRate)
        return converterError(kErrorAudio, "the audio is not mono at " + std::to_string(audioSampleRate) + " Hz");

    std::error_code ec;
    std::filesystem::remove(storePath, ec);
    auto created =
        media::AssetWriter::create(storePath, videoSettings(videoSize, bitRate), audioSettings(audioSampleRate));
    if (created.isError()) return created.releaseError();
    const std::unique_ptr<media::AssetWriter> writer = created.releaseValue();
    // A failure of the converter's own ends the file unfinished.
    const auto fail = [&](long code, const std::string& why) {
        writer->cancel();
        return converterError(code, why);
    };

    const std::size_t totalSamples = static_cast<std::size_t>(wav->frames());
    // Whole samples only: 22050 Hz gives 2205 a frame, but 11025 Hz gives 1102, half a sample
    // short each time. After 100 frames the sound is 50 samples behind, and the append after the
    // loop makes that up.
    const std::size_t samplesPerFrame = static_cast<std::size_t>(audioSampleRate / kFramesPerSecond);
    std::size_t audioPosition = 0;
    std::vector<float> samples;
    // Appends the audio up to `end` samples (cut at the recording's length).
    auto appendAudioUpTo = [&](std::size_t end) -> foundation::ErrorOr<void> {
        // Once the sound has run out, the cut end equals audioPosition and the loop does nothing,
        // so pictures may go on longer than the sound.
        end = std::min(end, totalSamples);
        while (audioPosition < end) {
            // At most ten frames' worth at a time, which bounds the buffer when a long tail
            // follows the last picture. At 22050 Hz, 50000 remaining samples go as 22050, 22050
            // and 5900.
            const std::size_t n = std::min(end - audioPosition, samplesPerFrame * 10);
            samples.resize(n);
            wav->read(audioPosition, n, samples.data());
            // The read's outcome is asked for separately, and before the append, so that samples
            // from a failed read never enter the file.
            if (wav->failure()) return fail(kErrorAudio, "cannot read the audio: " + audioPath);
            ZB_TRY(writer->appendAudio(samples.data(), samples.size()));
            audioPosition += n;
        }
        return {};
    };

    std::int64_t i = 0;
    for (const auto& frame : frames) {
        // Polled before this frame's sound, so `i` counts frames appended whole. Nothing polls
        // during the closing audio or the finish.
        if (hooks.cancelRequested && hooks.cancelRequested())
            return fail(kErrorCancelled, "cancelled after " + std::to_string(i) + " frames");
        // The sound of this frame's tenth of a second goes in before it.
        ZB_TRY(appendAudioUpTo(static_cast<std::size_t>(i + 1) * samplesPerFrame));

        ui::ImagePtr picture = images.frameImage(frame);
        // The writer learns the size once, from the settings, and per frame gets only a pointer
        // and a stride. A picture of another size has to be stopped here.
        if (!picture || picture->pixelWidth() != videoSize.width || picture->pixelHeight() != videoSize.height)
            return fail(kErrorFrame, "no picture for frame " + std::to_string(i) + " (" + frame.baseImagePath + ")");
        // Failing to write this picture fails the whole export. With no frames the loop is not
        // entered and no picture is written.
        if (i == 0 && saveFirstImagePath) {
            auto jpeg = media::JpegEncoder::encode(*picture, 0.8);
            if (!jpeg || foundation::writeFileAtomically(*saveFirstImagePath, *jpeg).isError())
                return fail(kErrorFirstImage, "cannot write the first frame's picture");
        }
        cairo_surface_t* surface = picture->surface();
        // Cairo may still hold pending drawing, and its pixels may be read directly only after a
        // flush.
        cairo_surface_flush(surface);
        ZB_TRY(writer->appendVideoFrame(cairo_image_surface_get_data(surface),
                                        cairo_image_surface_get_stride(surface), i));
        if (hooks.progress) hooks.progress(i);
        ++i;
    }
    // Sound that outlasts the pictures: three frames at 22050 Hz reach sample 6615, and the rest
    // goes in here.
    ZB_TRY(appendAudioUpTo(totalSamples));
    ZB_TRY(writer->finish());
    return Written{i, static_cast<std::int64_t>(audioPosition)};
}

// --- the image transform ---

namespace {

cairo_filter_t filterFor(KxInterpolationQuality quality) {
    switch (quality) {
        case KxInterpolationQuality::None: return CAIRO_FILTER_NEAREST;
        case KxInterpolationQuality::Low: return CAIRO_FILTER_FAST;
        case KxInterpolationQuality::High: return CAIRO_FILTER_BEST;
        case KxInterpolationQuality::Medium:
        case KxInterpolationQuality::Default: break;
    }
    return CAIRO_FILTER_GOOD;
}

}  // namespace

ui::ImagePtr KxVideoConverter::resizedImage(const ui::Image& image, ui::Size newSize, const ui::Rect& newRect,
                                            const ui::Transform& transform, KxInterpolationQuality quality) {
    const int w = static_cast<int>(std::lround(newSize.width));
    const int h = static_cast<int>(std::lround(newSize.height));
    // Tested after rounding, so a width of 0.4 counts as empty. The source's size is a divisor
    // further down and must not be 0.
    if (w <= 0 || h <= 0 || image.pixelWidth() <= 0 || image.pixelHeight() <= 0) return nullptr;
    if (newRect.width() <= 0 || newRect.height() <= 0) return nullptr;

    cairo_surface_t* surface = ui::newImageSurface(w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    // Bitmap coordinates with the origin at the bottom left, then the
    // caller's transform.
    cairo_translate(cr, 0, h);
    // Together with the translate above, y lands on row h - y: in a bitmap 100 high, y = 10 is row
    // 90. The caller's matrix is applied inside this flip and so works from the bottom left.
    cairo_scale(cr, 1, -1);
    cairo_matrix_t m;
    cairo_matrix_init(&m, transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty);
    cairo_transform(cr, &m);
    // The image upright in the rectangle: its top row at the rectangle's top.
    cairo_translate(cr, newRect.x(), newRect.y() + newRect.height());
    // The negative height undoes the flip for the image itself. With no transform, h = 100 and a
    // rectangle at y = 10 of height 40, an 80-row image has its top at row 50 and its bottom at
    // row 90.
    cairo_scale(cr, newRect.width() / image.pixelWidth(), -newRect.height() / image.pixelHeight());
    cairo_set_source_surface(cr, image.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), filterFor(quality));
    // Filtering at the border samples outside the image. Padding repeats the edge pixels there,
    // where the default would blend in transparency and fade the edges.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, image.pixelWidth(), image.pixelHeight());
    cairo_fill(cr);
    // A cairo context keeps its first error, so this one test covers all the drawing above. It has
    // to come before the destroy.
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    ui::ImagePtr out = ok ? ui::Image::withSurface(surface, 1.0) : nullptr;
    cairo_surface_destroy(surface);
    return out;
}
