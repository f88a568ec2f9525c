/*
 * Passes captured frames from a device thread to a reading thread through a fixed-size FIFO. The
 * writer pushes whole frames and rings an atomic counter; the reader sleeps on that counter until
 * enough has arrived, capture stops or it is cancelled. Stopping leaves captured frames readable,
 * while cancelling makes reads answer 0 until capture starts again.
 */
#include "platform/audio/DeviceCapture.h"

#include <algorithm>
#include <cstring>

namespace audio {

// Both sizes are raised to at least 1, so the divisions by bytesPerFrame_ below cannot divide by
// zero.
DeviceCapture::DeviceCapture(std::uint32_t bytesPerFrame, std::size_t frames)
    : bytesPerFrame_(std::max<std::uint32_t>(bytesPerFrame, 1)),
      fifo_(std::max<std::size_t>(frames, 1) * bytesPerFrame_) {}

void DeviceCapture::ring() {
    bell_.fetch_add(1, std::memory_order_release);
    bell_.notify_all();
}

void DeviceCapture::deliver(const void* data, std::size_t bytes) {
    // With 4-byte frames, 10 bytes become 8.
    bytes -= bytes % bytesPerFrame_;
    if (bytes == 0 || !capturing_.load(std::memory_order_acquire))
        return;
    // Only whole frames go in; the reader may free more meanwhile, never less.
    const std::size_t room = fifo_.freeSpace() / bytesPerFrame_ * bytesPerFrame_;
    const std::size_t taken = fifo_.push(static_cast<const std::uint8_t*>(data), std::min(bytes, room));
    if (taken < bytes)
        dropped_.fetch_add((bytes - taken) / bytesPerFrame_, std::memory_order_relaxed);
    if (taken > 0)
        ring();
}

std::uint64_t DeviceCapture::droppedFrames() const {
    return dropped_.load(std::memory_order_relaxed);
}

void DeviceCapture::startCapture() {
    cancelled_.store(false, std::memory_order_release);
    capturing_.store(true, std::memory_order_release);
}

void DeviceCapture::stopCapture() {
    capturing_.store(false, std::memory_order_release);
    ring();
}

void DeviceCapture::discard() {
    std::lock_guard lock(readMutex_);
    fifo_.consume(fifo_.size(), [](const std::uint8_t*, std::size_t, std::size_t) {});
}

std::uint32_t DeviceCapture::read(void* dst, std::uint32_t frames) {
    // Capped at the whole frames the FIFO can hold; a larger request would wait for a fill level
    // that cannot be reached.
    const std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(frames) * bytesPerFrame_,
                                                   fifo_.capacity() / bytesPerFrame_ * bytesPerFrame_);
    for (;;) {
        // Read before the conditions: a ring after this point changes the value, so the wait
        // returns at once instead of missing it.
        const std::uint32_t seen = bell_.load(std::memory_order_acquire);
        if (cancelled_.load(std::memory_order_acquire))
            return 0;
        if (!capturing_.load(std::memory_order_acquire) || fifo_.size() >= want)
            break;
        bell_.wait(seen, std::memory_order_acquire);
    }
    std::lock_guard lock(readMutex_);
    // Measured again under the lock, since discard() may have emptied the FIFO after the loop
    // ended.
    const std::size_t bytes = std::min(want, fifo_.size()) / bytesPerFrame_ * bytesPerFrame_;
    return static_cast<std::uint32_t>(fifo_.pop(static_cast<std::uint8_t*>(dst), bytes) / bytesPerFrame_);
}

void DeviceCapture::cancel() {
    cancelled_.store(true, std::memory_order_release);
    ring();
}

std::size_t DeviceCapture::framesWaiting() const {
    return fifo_.size() / bytesPerFrame_;
}

std::unique_lock<std::mutex> DeviceCapture::holdLock() const {
    return std::unique_lock(readMutex_);
}

}  // namespace audio
