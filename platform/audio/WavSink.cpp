/*
 * Writes what the output streams play into one 16-bit WAV file. open() creates the file for the
 * first queue and holds later ones to its rate and channel count; take() then converts float
 * buffers and appends the samples, and finish() closes the writer. One mutex guards the writer,
 * the fixed format, the flags and the stored error that these methods share. After finish(),
 * open() fails and take() drops its audio.
 */
#include "platform/audio/WavSink.h"

#include <vector>

namespace audio {

std::shared_ptr<WavSink> WavSink::create(const std::filesystem::path& path, Pacing pacing,
                                         std::function<double()> clock) {
    return std::shared_ptr<WavSink>(new WavSink(path, pacing, std::move(clock)));
}

WavSink::WavSink(const std::filesystem::path& path, Pacing pacing, std::function<double()> clock)
    : PacedOutput(pacing, std::move(clock)), path_(path) {}

WavSink::~WavSink() {
    // The first failure stays readable through error() until here; no one is left to ask.
    static_cast<void>(finish());
}

Status WavSink::open(const StreamBasicDescription& format, AudioOutputQueue& queue,
                     std::unique_ptr<OutputStream>& stream) {
    // The channel count is narrowed to 16 bits below: 65536 would turn into 0, so it is refused
    // here.
    if (!isSupportedQueueFormat(format) || format.channelsPerFrame > 0xffff) return kErrFormatNotSupported;
    const auto rate = static_cast<std::uint32_t>(format.sampleRate);
    const auto channels = static_cast<std::uint16_t>(format.channelsPerFrame);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (finished_) return kErrFile;
        if (!opened_) {
            // The cast drops any fraction and this comparison notices: 22050.5 becomes 22050,
            // differs, and is refused before a file is made.
            if (static_cast<double>(rate) != format.sampleRate) return kErrFormatNotSupported;
            if (auto opened = writer_.open(path_, rate, channels); opened.isError()) {
                error_ = opened.releaseError();
                return kErrFile;
            }
            opened_ = true;
            rate_ = rate;
            channels_ = channels;
        } else if (static_cast<double>(rate_) != format.sampleRate || channels_ != channels) {
            return kErrFormatNotSupported;
        }
    }
    stream = makeStream(queue, format);
    return kNoErr;
}

void WavSink::take(const void* data, std::size_t bytes, const StreamBasicDescription& format) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (finished_ || !writer_.isOpen()) return;
    const std::size_t frames = bytes / format.bytesPerFrame;
    foundation::ErrorOr<void> appended;
    if (format.formatFlags & kFormatFlagIsFloat) {
        const auto* f = static_cast<const float*>(data);
        std::vector<std::int16_t> converted(frames * format.channelsPerFrame);
        for (std::size_t i = 0; i < converted.size(); ++i) converted[i] = floatToInt16(f[i]);
        appended = writer_.append(converted.data(), frames);
    } else {
        appended = writer_.append(static_cast<const std::int16_t*>(data), frames);
    }
    if (!error_) error_ = foundation::errorOf(appended);
}

std::uint64_t WavSink::framesWritten() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writer_.framesWritten();
}

bool WavSink::opened() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return opened_;
}

foundation::ErrorOr<void> WavSink::finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second call, such as the destructor's after an explicit finish(), skips the close and
    // reports the same result.
    if (!finished_) {
        finished_ = true;
        // The close sits in the inner if's initializer, so it runs even when an earlier error is
        // kept; only storing its own error depends on error_.
        if (writer_.isOpen())
            if (auto closed = writer_.close(); !error_) error_ = foundation::errorOf(closed);
    }
    if (error_) return *error_;
    return {};
}

foundation::OptError WavSink::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

}  // namespace audio
