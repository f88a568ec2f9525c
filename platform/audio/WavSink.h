#pragma once

// The headless speaker: an output back end that writes everything the queues
// play into one 16-bit PCM WAV file, in the order it is played. Each queue
// gets a thread that takes its audio either as fast as the queue supplies it
// or paced like a real device (real time, or the time of a given clock such
// as the app's run loop clock, which may run faster). Float queues are written as 16-bit.
// The first queue fixes the file's rate and channel count; a queue of another
// rate or channel count cannot open.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/audio/AudioOutputQueue.h"
#include "platform/audio/WavFile.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/ErrorOr.h"

namespace audio {

class WavSink : public OutputBackend, public std::enable_shared_from_this<WavSink> {
public:
    enum class Pacing { AsFastAsPossible, RealTime };

    // RealTime with a `clock` (seconds, read from the sink's threads, which
    // look at it again every 2 ms of real time while they wait) follows
    // that clock instead of real time.
    static std::shared_ptr<WavSink> create(const std::filesystem::path& path, Pacing pacing = Pacing::AsFastAsPossible,
                                           std::function<double()> clock = {});
    ~WavSink() override;

    std::string name() const override { return "wav"; }
    Status open(const StreamBasicDescription& format, AudioOutputQueue& queue,
                std::unique_ptr<OutputStream>& stream) override;

    const std::filesystem::path& path() const { return path_; }
    Pacing pacing() const { return pacing_; }
    std::uint64_t framesWritten() const;
    // Writes the final header and closes the file; later audio is dropped.
    // Fails with the first write error, if any.
    foundation::ErrorOr<void> finish();
    // The first write error, if any.
    foundation::OptError error() const;

private:
    class Stream;
    WavSink(const std::filesystem::path& path, Pacing pacing, std::function<double()> clock);
    void write(const void* data, std::size_t bytes, const StreamBasicDescription& format);

    const std::filesystem::path path_;
    const Pacing pacing_;
    const std::function<double()> clock_;
    mutable std::mutex mutex_;
    WavWriter writer_;
    bool opened_ = false;
    bool finished_ = false;
    std::uint32_t rate_ = 0;
    std::uint16_t channels_ = 0;
    foundation::OptError error_;
};

}  // namespace audio
