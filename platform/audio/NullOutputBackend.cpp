/*
 * Hands each accepted queue a paced stream that runs in real time or on the given clock, and
 * refuses formats the queues cannot carry.
 */
#include "platform/audio/NullOutputBackend.h"

namespace audio {

std::shared_ptr<NullOutputBackend> NullOutputBackend::create(std::function<double()> clock) {
    // Plain new, as make_shared cannot reach the private constructor.
    return std::shared_ptr<NullOutputBackend>(new NullOutputBackend(std::move(clock)));
}

NullOutputBackend::NullOutputBackend(std::function<double()> clock) : PacedOutput(Pacing::RealTime, std::move(clock)) {}

Status NullOutputBackend::open(const StreamBasicDescription& format, AudioOutputQueue& queue,
                               std::unique_ptr<OutputStream>& stream) {
    if (!isSupportedQueueFormat(format)) return kErrFormatNotSupported;
    stream = makeStream(queue, format);
    return kNoErr;
}

}  // namespace audio
