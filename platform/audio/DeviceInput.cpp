// Capture from a real device through SDL2. SDL converts the device's own
// format to the queue's; its audio thread hands the samples over through a
// ring buffer that the queue's thread reads.

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/audio/InputBackend.h"

namespace audio {

namespace {

class DeviceInput final : public InputBackend {
public:
    explicit DeviceInput(std::string deviceName) : deviceName_(std::move(deviceName)) {}

    ~DeviceInput() override {
        if (device_ != 0)
            SDL_CloseAudioDevice(device_);
        if (sdlStarted_)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    foundation::ErrorOr<void> start(const StreamBasicDescription& format) override {
        if (device_ == 0) {
            if (!sdlStarted_) {
                if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
                    return inputStartError(kErrNoDevice, std::string("audio input unavailable: ") + SDL_GetError());
                }
                sdlStarted_ = true;
            }
            SDL_AudioSpec want{};
            want.freq = static_cast<int>(format.sampleRate);
            want.format = (format.formatFlags & kFormatFlagIsFloat) ? AUDIO_F32SYS : AUDIO_S16SYS;
            want.channels = static_cast<Uint8>(format.channelsPerFrame);
            want.samples = 512;
            want.callback = &DeviceInput::captured;
            want.userdata = this;
            SDL_AudioSpec have{};
            // No allowed changes: SDL converts whatever the device gives.
            device_ = SDL_OpenAudioDevice(deviceName_.empty() ? nullptr : deviceName_.c_str(), 1, &want, &have, 0);
            if (device_ == 0) {
                return inputStartError(kErrNoDevice, std::string("cannot open audio input device: ") + SDL_GetError());
            }
            std::lock_guard lock(mutex_);
            bytesPerFrame_ = format.bytesPerFrame;
            // Two seconds of room; on overflow the oldest input is dropped.
            ring_.assign(static_cast<std::size_t>(format.sampleRate * 2) * bytesPerFrame_, 0);
        }
        {
            std::lock_guard lock(mutex_);
            capturing_ = true;
            cancelled_ = false;
        }
        SDL_PauseAudioDevice(device_, 0);
        return {};
    }

    void stopCapture() override {
        if (device_ != 0)
            SDL_PauseAudioDevice(device_, 1);
        std::lock_guard lock(mutex_);
        capturing_ = false;
        cv_.notify_all();
    }

    void discard() override {
        std::lock_guard lock(mutex_);
        readPos_ = 0;
        filled_ = 0;
    }

    std::uint32_t read(void* dst, std::uint32_t frames) override {
        std::unique_lock lock(mutex_);
        const std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(frames) * bytesPerFrame_,
                                                       ring_.size() / bytesPerFrame_ * bytesPerFrame_);
        cv_.wait(lock, [&] { return cancelled_ || !capturing_ || filled_ >= want; });
        if (cancelled_)
            return 0;
        const std::size_t bytes = std::min(want, filled_) / bytesPerFrame_ * bytesPerFrame_;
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

    void cancel() override {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        cv_.notify_all();
    }

private:
    // SDL's audio thread.
    static void SDLCALL captured(void* userdata, Uint8* stream, int len) {
        auto* self = static_cast<DeviceInput*>(userdata);
        std::lock_guard lock(self->mutex_);
        if (!self->capturing_ || self->ring_.empty() || len <= 0)
            return;
        std::size_t bytes = static_cast<std::size_t>(len);
        const std::size_t size = self->ring_.size();
        if (bytes > size) {
            stream += bytes - size;
            bytes = size;
        }
        if (self->filled_ + bytes > size) {
            // Full: drop the oldest whole frames.
            std::size_t drop = self->filled_ + bytes - size;
            drop = (drop + self->bytesPerFrame_ - 1) / self->bytesPerFrame_ * self->bytesPerFrame_;
            drop = std::min(drop, self->filled_);
            self->readPos_ = (self->readPos_ + drop) % size;
            self->filled_ -= drop;
        }
        std::size_t writePos = (self->readPos_ + self->filled_) % size;
        for (std::size_t done = 0; done < bytes;) {
            const std::size_t n = std::min(bytes - done, size - writePos);
            std::memcpy(self->ring_.data() + writePos, stream + done, n);
            writePos = (writePos + n) % size;
            done += n;
        }
        self->filled_ += bytes;
        self->cv_.notify_all();
    }

    const std::string deviceName_;
    bool sdlStarted_ = false;
    SDL_AudioDeviceID device_ = 0;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::uint8_t> ring_;
    std::size_t readPos_ = 0;
    std::size_t filled_ = 0;
    std::uint32_t bytesPerFrame_ = 1;
    bool capturing_ = false;
    bool cancelled_ = false;
};

class PumpedInput final : public InputBackend {
public:
    bool hasOwnThread() const override { return false; }
    foundation::ErrorOr<void> start(const StreamBasicDescription&) override { return {}; }
    void stopCapture() override {}
    std::uint32_t read(void*, std::uint32_t) override { return 0; }
    void cancel() override {}
};

}  // namespace

std::unique_ptr<InputBackend> makeDeviceInput(const std::string& deviceName) {
    return std::make_unique<DeviceInput>(deviceName);
}

std::unique_ptr<InputBackend> makeTestInput() {
    return std::make_unique<PumpedInput>();
}

}  // namespace audio
