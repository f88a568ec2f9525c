/*
 * Turns a recording's frames and sound into one video in the working folder, which gets its final
 * name only after passing a check. run() prepares the folders and the frame size, hands over to
 * the MPEG-4 or the AVI path, then checks the staged file and renames it. Both paths rely on
 * frames_, size_, writingPath_ and the progress mapping that run() sets first, so neither works on
 * its own. Failures go through fail(), which logs them and gives them back to be returned;
 * progress is posted to the main thread.
 */
#include "Classes/recording/AnimRecordingExport.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include "Classes/recording/AnimRecording.h"
#include "Classes/recording/AviWriter.h"
#include "Classes/recording/KxVideoConverter.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TaskRunner.h"

namespace fs = std::filesystem;

AnimRecordingExport::AnimRecordingExport(AnimRecording& recording,
                                         std::weak_ptr<VideoConvertProgressDelegate> receiver)
    : recording_(recording), receiver_(std::move(receiver)) {}

AnimRecordingExport::PixelSize AnimRecordingExport::frameSize(bool mpeg4) {
    const auto& device = foundation::DeviceProfile::current();
    if (device.isTablet()) return mpeg4 ? PixelSize{480, 640} : PixelSize{270, 360};
    // Tablets have already returned, so scale only matters for other devices. Just an exact 2.0
    // gives the taller 320x512; a scale of 3.0, for example, falls through to 320x480.
    if (device.scale == 2.0) return mpeg4 ? PixelSize{320, 512} : PixelSize{240, 360};
    return mpeg4 ? PixelSize{320, 480} : PixelSize{240, 360};
}

AnimRecordingFrames::ImageLoader AnimRecordingExport::imageLoader() const {
    // Taken from the app context here, on the caller's thread; the export's
    // thread only calls it.
    if (auto loader = foundation::Context::current().find<AnimRecording::FrameLoader>())
        return [loader](const std::string& path) { return loader->loadImageFromPathRetina(path); };
    // With no loader registered in the context, the path is opened directly. Neither returned
    // function refers to this object.
    return [](const std::string& path) { return ui::Image::withContentsOfFile(path); };
}

foundation::Error AnimRecordingExport::cancelled() {
    return foundation::Error{kErrorDomain, kErrorCancelled, "cancelled"};
}

foundation::ErrorOr<AnimRecording::ExportedLength> AnimRecordingExport::run() {
    const bool mpeg4 = recording_.isFFmpegVideo();
    frames_ = recording_.imagePaths();
    if (frames_.empty()) return fail("the recording has no frames");

    // This instance's working folder, locked alone (else the export fails):
    // no other instance writes there.
    if (auto made = AnimRecording::makeWorkingFolder(); made.isError()) return fail(made.releaseError());
    if (auto made = foundation::createFolders(AnimRecording::layersPathAR()); made.isError())
        return fail("cannot create the frame cache folder: " + made.error().message);

    // Must be set before either export runs: the picture work and the video writers take their
    // dimensions from it.
    size_ = frameSize(mpeg4);
    // The plain mapping, frame i of n giving i/n. The AVI path keeps it; the MPEG-4 path replaces
    // it with two stages.
    progressBarBase_ = 0.0;
    progressBarCurrentFactor_ = 1.0;
    updateProgress(0);
    // Staged until whole: an export cut off (the process killed, the app
    // ending) never leaves a broken file under the name that is placed.
    const fs::path video = AnimRecording::workingPathAR(recording_.videoRecordingPath().filename().string());
    writingPath_ = foundation::stagedNameFor(video);
    // An error leaves run() here, already logged by the path that failed, so it is not passed
    // through fail() again.
    const AnimRecording::ExportedLength written = ZB_TRY(mpeg4 ? exportMPEG4() : exportAVI());
    // A cancel seen at this point skips both the check and the rename. The length is still
    // returned, so a result without an error does not prove that the video has its final name; the
    // cancel flag has to be asked as well.
    if (recording_.cancelVideoConversion()) return written;
    if (auto finished = checkFinished(writingPath_, video.filename().string(), mpeg4); finished.isError())
        return fail(finished.releaseError());
    if (auto named = foundation::moveItem(writingPath_, video); named.isError())
        return fail("cannot name the video: " + named.error().message);
    return written;
}

foundation::ErrorOr<AnimRecording::ExportedLength> AnimRecordingExport::exportMPEG4() {
    progressBarBase_ = 0.0;
    progressBarCurrentFactor_ = 0.1;
    // A copy, because frames_ must keep only the recorded frames: its size is the divisor for
    // progress and separates recorded pictures from end card pictures below.
    std::vector<AnimLayeredImage> finalFrames = frames_;
    const std::string ending = recording_.videoEndingFrame();
    if (!ending.empty()) {
        AnimLayeredImage card;
        card.baseImagePath = ending;
        finalFrames.insert(finalFrames.end(), kEndCardFrames, card);
    }

    // The first tenth of the progress bar is set aside for this step; the conversion after it
    // fills the rest, from 0.1 to 1.0.
    if (auto e = recording_.writeFilesForVideoEncodingFFMPEG(); e.isError()) return fail(e.releaseError());

    progressBarBase_ = 0.1;
    progressBarCurrentFactor_ = 0.9;
    AnimRecordingFrames images(imageLoader(), size_, kMPEG4JpegQuality, AnimRecording::layersPathAR());
    KxVideoConverter::Hooks hooks;
    hooks.progress = [this](std::int64_t i) { updateProgress(i); };
    // Asks the recording each time it is called, so a cancel made during the conversion is
    // noticed.
    hooks.cancelRequested = [this] { return recording_.cancelVideoConversion(); };
    const auto wav = AnimRecording::workingPathAR(AnimRecording::kAudioFileName);
    auto written = KxVideoConverter::KxCompressVideoWithLayeredImages(
        finalFrames, wav.string(), writingPath_.string(), size_, kSampleRate, std::nullopt, 0, images, hooks,
        nullptr, recording_.recordingTransform());
    if (written.isError()) return fail(written.releaseError());
    // The sound is the WAV's, read whole into the file.
    const auto pictures = std::min(written->videoFrames, static_cast<std::int64_t>(frames_.size()));
    return AnimRecording::ExportedLength{pictures, written->videoFrames - pictures, written->audioSamples};
}

foundation::ErrorOr<void> AnimRecordingExport::checkFinished(const fs::path& path, const std::string& name,
                                                             bool mpeg4) {
    const auto unfinished = [&](const std::string& why) {
        return foundation::Error{kErrorDomain, kErrorWrite, "the video " + name + " was not finished: " + why};
    };
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return unfinished(ec.message());
    std::ifstream in(path, std::ios::binary);
    // The clear comes first because a read that hit the end leaves the stream failed, and seeking
    // would then fail too. Answers true only when all `count` bytes were read.
    const auto bytesAt = [&](std::uintmax_t offset, char* into, std::size_t count) {
        in.clear();
        in.seekg(static_cast<std::streamoff>(offset));
        return static_cast<bool>(in.read(into, static_cast<std::streamsize>(count)));
    };
    // Builds the value from the most significant byte down, which is the first byte in big-endian
    // order and the last in little-endian. The bytes 00 00 01 08 read as big-endian give 264.
    const auto number = [](const char* bytes, std::size_t count, bool bigEndian) {
        std::uint64_t n = 0;
        for (std::size_t i = 0; i < count; ++i)
            n |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[bigEndian ? i : count - 1 - i]))
                 << (8 * (count - 1 - i));
        return n;
    };
    char head[16];
    if (!mpeg4) {
        // RIFF "AVI ": the size after the first eight bytes, to the end.
        if (!bytesAt(0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "AVI ", 4) != 0)
            return unfinished("no AVI header in its " + std::to_string(size) + " bytes");
        // RIFF sizes are little-endian and leave out the eight bytes of tag and size, so a header
        // value of 1000 belongs to a file of exactly 1008 bytes.
        if (number(head + 4, 4, false) + 8 != size)
            return unfinished("its header counts " + std::to_string(number(head + 4, 4, false) + 8) +
                              " bytes, it holds " + std::to_string(size));
        return {};
    }
    // MPEG-4: top-level boxes, one after the other to the last byte, the
    // movie box among them (the muxer writes it at the end).
    bool movie = false;
    std::uintmax_t at = 0;
    while (at < size) {
        if (!bytesAt(at, head, 8)) return unfinished("a box cut short at byte " + std::to_string(at));
        std::uint64_t box = number(head, 4, true);
        // A size of 1 means that the real size follows the type as 64 bits. It is read behind the
        // type, which stays in place for the "moov" comparison. If it cannot be read, box stays 1
        // and is refused below.
        if (box == 1 && bytesAt(at + 8, head + 8, 8)) box = number(head + 8, 8, true);
        if (box == 0) box = size - at;  // to the end of the file
        // At least eight bytes per box keeps the loop moving forward. Comparing with size - at,
        // not adding box to at, cannot overflow even for a huge 64-bit size.
        if (box < 8 || box > size - at) return unfinished("a box at byte " + std::to_string(at) + " runs past its end");
        movie = movie || std::memcmp(head + 4, "moov", 4) == 0;
        at += box;
    }
    // An empty file also ends here, since the loop never ran.
    if (!movie) return unfinished("no movie box in its " + std::to_string(size) + " bytes");
    return {};
}

foundation::Error AnimRecordingExport::fail(foundation::Error why) {
    foundation::Log::write("Video export: " + why.message);
    return why;
}

// Without a code the failure counts as kErrorWrite; a cancel passes its own code.
foundation::Error AnimRecordingExport::fail(const std::string& why, long code) {
    return fail(foundation::Error{kErrorDomain, code, why});
}

bool AnimRecordingExport::addAudioToMJPEG(AviWriter& writer, std::size_t& position, int frames) {
    // 44100 / 10 gives 4410 samples for each frame, so ten frames take 44100 samples, or 88200
    // bytes.
    const std::size_t samples = static_cast<std::size_t>(frames) * (kSampleRate / kFramesPerSecond);
    // Running out of audio is not a failure. A remainder shorter than the chunk is left out and
    // position stays put, so later calls end here too and the pictures go on without sound.
    if (audio_.size() < position + samples) return true;  // not a whole chunk left
    std::string bytes(samples * 2, '\0');
    for (std::size_t i = 0; i < samples; ++i) {
        // Going through unsigned keeps the bit pattern of negative samples, written low byte
        // first: -2 becomes 0xFFFE and is stored as FE FF.
        const auto v = static_cast<std::uint16_t>(audio_[position + i]);
        bytes[2 * i] = static_cast<char>(v & 0xff);
        bytes[2 * i + 1] = static_cast<char>(v >> 8);
    }
    position += samples;
    return writer.addAudioChunk(bytes.data(), bytes.size());
}

foundation::ErrorOr<AnimRecording::ExportedLength> AnimRecordingExport::exportAVI() {
    audio_ = recording_.recordedAudio();
    auto writer = AviWriter::open(writingPath_.string(), size_.width, size_.height, "MJPG", kFramesPerSecond,
                                  AviWriter::AudioFormat{1, 16, kSampleRate});
    const std::string name = recording_.videoRecordingPath().filename().string();
    if (!writer) return fail("cannot create " + name);
    AnimRecordingFrames images(imageLoader(), size_, kAVIJpegQuality, AnimRecording::layersPathAR());
    std::size_t audioPosition = 0;
    // A cancelled or failed export is thrown away: no point going on.
    const auto writeFrames = [&]() -> foundation::OptError {
        // Starting at zero puts the first audio chunk before frame 0; the next ones come before
        // frames 10, 20 and so on.
        int countdown = 0;
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            if (recording_.cancelVideoConversion())
                return fail("cancelled after " + std::to_string(i) + " frames", kErrorCancelled);
            // One second of audio before every tenth frame.
            if (countdown < 1) {
                if (!addAudioToMJPEG(*writer, audioPosition, kFramesPerSecond)) return fail("cannot write " + name);
                countdown = kFramesPerSecond;
            }
            auto jpeg = images.getJpgDataForLayeredImage(frames_[i], static_cast<std::int64_t>(i));
            if (!jpeg) return fail("no picture for frame " + std::to_string(i) + " (" + frames_[i].baseImagePath + ")");
            if (!writer->addVideoFrame(jpeg->data.data(), jpeg->data.size())) return fail("cannot write " + name);
            // One report per ten frames limits the posts to the main thread. With 25 frames the
            // last one is for frame 20, at 0.8.
            if (i % kFramesPerSecond == 0) updateProgress(static_cast<std::int64_t>(i));
            --countdown;
        }
        return std::nullopt;
    };
    foundation::OptError failed = writeFrames();
    // close() stands on the left so that it runs even after a failed frame. The earlier error is
    // kept, as it names the real cause.
    if (!writer->close() && !failed) failed = fail("cannot finish " + name);
    if (failed) return *failed;
    // There is no end card in an AVI, hence the zero. audioPosition counts the samples written,
    // which can be fewer than were recorded.
    return AnimRecording::ExportedLength{static_cast<std::int64_t>(frames_.size()), 0,
                                         static_cast<std::int64_t>(audioPosition)};
}

void AnimRecordingExport::updateProgress(std::int64_t frameIndex) {
    const std::size_t n = frames_.size();
    if (n == 0) return;
    // The converter also counts end card frames, so the index can pass n and is capped. In the
    // second MPEG-4 stage with 100 frames, frame 50 gives 0.1 + 0.9 * 0.5 = 0.55 and frame 115
    // gives 1.0.
    const double part = std::min(1.0, static_cast<double>(frameIndex) / static_cast<double>(n));
    const float value = static_cast<float>(std::min(1.0, progressBarBase_ + progressBarCurrentFactor_ * part));
    // Posted, never waited for: the main thread may be waiting for us.
    foundation::TaskRunner::main().post([receiver = receiver_, value] {
        // Runs later on the main thread, when the export may be gone, so the closure holds only
        // the weak receiver and the value, not this object. The notification goes out even if the
        // receiver no longer exists.
        if (auto r = receiver.lock()) r->updateConvertProgress(value);
        foundation::NotificationCenter::defaultCenter().post(
            AnimRecording::kConvertVideoProgress, nullptr,
            nlohmann::json{{AnimRecording::kConvertVideoProgressVal, value}});
    });
}
