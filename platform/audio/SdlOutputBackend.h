#pragma once

// Output queues played on the machine's audio device through SDL2. Each queue
// opens its own device stream in the queue's format (SDL converts for the
// hardware); while the queue has nothing to play the device plays silence.
// Where no device opens (the machine has none), a queue plays to the back
// end given for that (a NullOutputBackend), and the back end says so.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/AudioOutputQueue.h"

namespace audio {

class SdlOutputBackend : public OutputBackend {
public:
    // `device`: an SDL output device name, or empty for the default device.
    // `withoutDevice`: where the queues play when no device opens; none:
    // opening a queue then fails with kErrNoDevice.
    explicit SdlOutputBackend(std::string device = {}, std::shared_ptr<OutputBackend> withoutDevice = nullptr);

    std::string name() const override { return "sdl"; }
    Status open(const StreamBasicDescription& format, AudioOutputQueue& queue,
                std::unique_ptr<OutputStream>& stream) override;
    // Whether a queue has played to `withoutDevice`, since no device opened
    // for it (any thread).
    bool playedWithoutDevice() const { return playedWithoutDevice_.load(); }
    // The SDL audio driver of the device the latest queue opened on
    // ("pulseaudio", "alsa", "dummy", which plays to nothing); before any
    // queue has, the one SDL's audio runs on now (for the microphone);
    // empty when neither (any thread).
    std::string playedOnDriver() const;

private:
    std::string device_;
    mutable std::mutex mutex_;
    std::string driver_;
    std::shared_ptr<OutputBackend> withoutDevice_;
    std::atomic<bool> playedWithoutDevice_{false};
};

}  // namespace audio
