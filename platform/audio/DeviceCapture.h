#pragma once

// What a capture device's thread hands to its input queue's thread: the
// samples it captured, in the queue's format, in a ring of two seconds made
// when capturing is first asked for, before the device runs. The device's
// thread delivers; the queue's thread reads, waiting for a buffer's worth.
// Internal to the audio library.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace audio {

class DeviceCapture {
public:
    // Room for `frames` frames of `bytesPerFrame` bytes.
    DeviceCapture(std::uint32_t bytesPerFrame, std::size_t frames);
    DeviceCapture(const DeviceCapture&) = delete;
    DeviceCapture& operator=(const DeviceCapture&) = delete;

    // --- the device's thread ---

    // Takes `bytes` captured bytes (whole frames; a partial frame at the end
    // is left out). Ignored while not capturing.
    void deliver(const void* data, std::size_t bytes);
    // Frames delivered that the ring had no room for.
    std::uint64_t droppedFrames() const;

    // --- the queue's side ---

    // Capturing from now on; a cancel is forgotten.
    void startCapture();
    // Nothing more is taken; what was captured stays readable.
    void stopCapture();
    // Forgets what was captured and not read.
    void discard();
    // Waits until `frames` frames (at most the ring's room) are copied into
    // `dst`, or capture has stopped, or cancel() was called. Answers the
    // frames copied: what was captured, up to `frames`; none once cancelled.
    std::uint32_t read(void* dst, std::uint32_t frames);
    // Makes a waiting read() return at once; startCapture() clears it.
    void cancel();
    // Frames captured and not read yet.
    std::size_t framesWaiting() const;

    // Holds the reading side's lock, as read() and discard() take it.
    [[nodiscard]] std::unique_lock<std::mutex> holdLock() const;

private:
    const std::uint32_t bytesPerFrame_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::uint8_t> ring_;
    std::size_t readPos_ = 0;
    std::size_t filled_ = 0;
    std::uint64_t dropped_ = 0;
    bool capturing_ = false;
    bool cancelled_ = false;
};

}  // namespace audio
