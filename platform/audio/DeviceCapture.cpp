#include "platform/audio/DeviceCapture.h"

#include <algorithm>
#include <cstring>

namespace audio {

DeviceCapture::DeviceCapture(std::uint32_t bytesPerFrame, std::size_t frames)
    : bytesPerFrame_(std::max<std::uint32_t>(bytesPerFrame, 1)),
      ring_(std::max<std::size_t>(frames, 1) * bytesPerFrame_, 0) {}

void DeviceCapture::deliver(const void* data, std::size_t bytes) {
    const auto* stream = static_cast<const std::uint8_t*>(data);
    std::lock_guard lock(mutex_);
    bytes -= bytes % bytesPerFrame_;
    if (!capturing_ || bytes == 0)
        return;
    const std::size_t size = ring_.size();
    if (bytes > size) {
        dropped_ += (bytes - size) / bytesPerFrame_;
        stream += bytes - size;
        bytes = size;
    }
    if (filled_ + bytes > size) {
        // Full: drop the oldest whole frames.
        std::size_t drop = filled_ + bytes - size;
        drop = (drop + bytesPerFrame_ - 1) / bytesPerFrame_ * bytesPerFrame_;
        drop = std::min(drop, filled_);
        readPos_ = (readPos_ + drop) % size;
        filled_ -= drop;
        dropped_ += drop / bytesPerFrame_;
    }
    std::size_t writePos = (readPos_ + filled_) % size;
    for (std::size_t done = 0; done < bytes;) {
        const std::size_t n = std::min(bytes - done, size - writePos);
        std::memcpy(ring_.data() + writePos, stream + done, n);
        writePos = (writePos + n) % size;
        done += n;
    }
    filled_ += bytes;
    cv_.notify_all();
}

std::uint64_t DeviceCapture::droppedFrames() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

void DeviceCapture::startCapture() {
    std::lock_guard lock(mutex_);
    capturing_ = true;
    cancelled_ = false;
}

void DeviceCapture::stopCapture() {
    std::lock_guard lock(mutex_);
    capturing_ = false;
    cv_.notify_all();
}

void DeviceCapture::discard() {
    std::lock_guard lock(mutex_);
    readPos_ = 0;
    filled_ = 0;
}

std::uint32_t DeviceCapture::read(void* dst, std::uint32_t frames) {
    std::unique_lock lock(mutex_);
    const std::size_t want =
        std::min<std::size_t>(static_cast<std::size_t>(frames) * bytesPerFrame_, ring_.size());
    cv_.wait(lock, [&] { return cancelled_ || !capturing_ || filled_ >= want; });
    if (cancelled_)
        return 0;
    const std::size_t bytes = std::min(want, filled_);
    auto* out = static_cast<std::uint8_t*>(dst);
    for (std::size_t done = 0; done < bytes;) {
        const std::size_t n = std::min(bytes - done, ring_.size() - readPos_);
        std::memcpy(out + done, ring_.data() + readPos_, n);
        readPos_ = (readPos_ + n) % ring_.size();
        done += n;
    }
    filled_ -= bytes;
    return static_cast<std::uint32_t>(bytes / bytesPerFrame_);
}

void DeviceCapture::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    cv_.notify_all();
}

std::size_t DeviceCapture::framesWaiting() const {
    std::lock_guard lock(mutex_);
    return filled_ / bytesPerFrame_;
}

std::unique_lock<std::mutex> DeviceCapture::holdLock() const {
    return std::unique_lock(mutex_);
}

}  // namespace audio
