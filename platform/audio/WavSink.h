#pragma once

// The headless speaker: an output back end that writes everything the queues
// play into one 16-bit PCM WAV file, in the order it is played, taken as fast
// as the queues supply it or paced like a real device (PacedOutput). Float
// queues are written as 16-bit.
// The first queue fixes the file's rate and channel count; a queue of another
// rate or channel count cannot open.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/audio/PacedOutput.h"
#include "platform/audio/WavFile.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/ErrorOr.h"

namespace audio {

class WavSink : public PacedOutput {
public:
    // RealTime with a `clock` follows that clock instead of real time
    // (PacedOutput).
    static std::shared_ptr<WavSink> create(const std::filesystem::path& path, Pacing pacing = Pacing::AsFastAsPossible,
                                           std::function<double()> clock = {});
    ~WavSink() override;

    std::string name() const override { return "wav"; }
    Status open(const StreamBasicDescription& format, AudioOutputQueue& queue,
                std::unique_ptr<OutputStream>& stream) override;

    const std::filesystem::path& path() const { return path_; }
    std::uint64_t framesWritten() const;
    // Whether a queue opened it, which makes its file.
    bool opened() const;
    // Writes the final header and closes the file; later audio is dropped.
    // Fails with the first write error, if any.
    foundation::ErrorOr<void> finish();
    // The first write error, if any.
    foundation::OptError error() const;

private:
    WavSink(const std::filesystem::path& path, Pacing pacing, std::function<double()> clock);
    void take(const void* data, std::size_t bytes, const StreamBasicDescription& format) override;

    const std::filesystem::path path_;
    mutable std::mutex mutex_;
    WavWriter writer_;
    bool opened_ = false;
    bool finished_ = false;
    std::uint32_t rate_ = 0;
    std::uint16_t channels_ = 0;
    foundation::OptError error_;
};

}  // namespace audio
