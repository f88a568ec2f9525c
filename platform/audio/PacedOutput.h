#pragma once

// An output back end that takes what its queues play on a thread of each
// queue's own, either as fast as the queue supplies it or paced like a real
// device (real time, or the time of a given clock such as the app's run loop
// clock, which may run faster), and hands it to its subclass: the headless
// speaker's WAV file (WavSink), or nothing where no device plays
// (NullOutputBackend). Paced on a given clock, a queue's thread follows that
// clock (ClockFollower).

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/audio/AudioOutputQueue.h"

namespace audio {

class PacedOutput : public OutputBackend, public std::enable_shared_from_this<PacedOutput> {
public:
    enum class Pacing { AsFastAsPossible, RealTime };

    Pacing pacing() const { return pacing_; }

protected:
    // RealTime with a `clock` (seconds, read from the queues' threads, which
    // look at it again every 2 ms of real time while they wait) follows
    // that clock instead of real time.
    PacedOutput(Pacing pacing, std::function<double()> clock);

    // The stream of a queue that open() accepted; its thread starts now.
    std::unique_ptr<OutputStream> makeStream(AudioOutputQueue& queue, const StreamBasicDescription& format);
    // On a queue's thread: `bytes` of audio in `format`, as the queue played
    // them.
    virtual void take(const void* data, std::size_t bytes, const StreamBasicDescription& format) = 0;

private:
    class Stream;

    const Pacing pacing_;
    const std::function<double()> clock_;
};

}  // namespace audio
