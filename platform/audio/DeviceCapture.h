#pragma once

// What a capture device's thread hands to its input queue's thread: the
// samples it captured, in the queue's format, through a foundation::SpscFifo
// made before the device runs. The device's thread copies in what fits and
// rings a bell; it never waits, locks or allocates. What finds no room is
// dropped and counted. The queue's thread reads, waiting for a buffer's worth.
// Internal to the audio library.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/foundation/SpscFifo.h"

namespace audio {

class DeviceCapture {
public:
    // Room for `frames` frames of `bytesPerFrame` bytes.
    DeviceCapture(std::uint32_t bytesPerFrame, std::size_t frames);
    DeviceCapture(const DeviceCapture&) = delete;
    DeviceCapture& operator=(const DeviceCapture&) = delete;

    // --- the device's thread ---

    // Takes `bytes` captured bytes (whole frames; a partial frame at the end
    // is left out): as many frames as there is room for, in order; the rest
    // is dropped. Ignored while not capturing.
    void deliver(const void* data, std::size_t bytes);
    // Frames delivered that found no room.
    std::uint64_t droppedFrames() const;

    // --- the queue's side ---

    // Capturing from now on; a cancel is forgotten.
    void startCapture();
    // Nothing more is taken; what was captured stays readable.
    void stopCapture();
    // Forgets what was captured and not read.
    void discard();
    // Waits until `frames` frames (at most the FIFO's room) are copied into
    // `dst`, or capture has stopped, or cancel() was called. Answers the
    // frames copied: what was captured, up to `frames`; none once cancelled.
    std::uint32_t read(void* dst, std::uint32_t frames);
    // Makes a waiting read() return at once; startCapture() clears it.
    void cancel();
    // Frames captured and not read yet.
    std::size_t framesWaiting() const;

    // Holds the reading side's lock, as read() and discard() take it to
    // take from the FIFO one at a time. The device's thread never takes it.
    [[nodiscard]] std::unique_lock<std::mutex> holdLock() const;

private:
    // Wakes a waiting read().
    void ring();

    const std::uint32_t bytesPerFrame_;
    foundation::SpscFifo<std::uint8_t> fifo_;  // whole frames only
    std::atomic<bool> capturing_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<std::uint64_t> dropped_{0};
    // Counts deliveries and changes of state: a read waits for it to move.
    std::atomic<std::uint32_t> bell_{0};
    mutable std::mutex readMutex_;  // one taker at a time (read, discard)
};

}  // namespace audio
