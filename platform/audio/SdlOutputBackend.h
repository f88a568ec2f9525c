#pragma once

// Output queues played on the machine's audio device through SDL2. Each queue
// opens its own device stream in the queue's format (SDL converts for the
// hardware); while the queue has nothing to play the device plays silence.

#include <string>

#include "platform/audio/AudioOutputQueue.h"

namespace audio {

class SdlOutputBackend : public OutputBackend {
public:
    // `device`: an SDL output device name, or empty for the default device.
    explicit SdlOutputBackend(std::string device = {});

    std::string name() const override { return "sdl"; }
    Status open(const StreamBasicDescription& format, AudioOutputQueue& queue,
                std::unique_ptr<OutputStream>& stream) override;

private:
    std::string device_;
};

}  // namespace audio
