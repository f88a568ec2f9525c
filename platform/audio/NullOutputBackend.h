#pragma once

// Output queues played to no device: where the machine has no sound device,
// what the app plays goes on as a device would take it, paced on real time
// or on a given clock (the app's), and is heard by no one. Its queues run,
// call back and stop as on a device, so what follows the sound (a mouth
// moving with an answer) follows it here too.

#include <functional>
#include <memory>
#include <string>

#include "platform/audio/PacedOutput.h"

namespace audio {

class NullOutputBackend final : public PacedOutput {
public:
    // `clock`: the clock the queues are paced on (seconds; PacedOutput);
    // none: real time.
    static std::shared_ptr<NullOutputBackend> create(std::function<double()> clock = {});

    std::string name() const override { return "none"; }
    Status open(const StreamBasicDescription& format, AudioOutputQueue& queue,
                std::unique_ptr<OutputStream>& stream) override;

private:
    explicit NullOutputBackend(std::function<double()> clock);
    void take(const void*, std::size_t, const StreamBasicDescription&) override {}
};

}  // namespace audio
