// Capture from a real device through SDL2. SDL converts the device's own
// format to the queue's; its audio thread hands the samples to the queue's
// thread through a DeviceCapture.

#include <SDL.h>

#include <memory>

#include "platform/audio/DeviceCapture.h"
#include "platform/audio/InputBackend.h"

namespace audio {

namespace {

// Seconds of input the hand-over holds while the queue's thread is busy.
constexpr std::size_t kCaptureSeconds = 2;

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
            // Made before the device runs: its thread only ever copies.
            if (!capture_)
                capture_ = std::make_unique<DeviceCapture>(
                    format.bytesPerFrame, static_cast<std::size_t>(format.sampleRate) * kCaptureSeconds);
            SDL_AudioSpec want{};
            want.freq = static_cast<int>(format.sampleRate);
            want.format = (format.formatFlags & kFormatFlagIsFloat) ? AUDIO_F32SYS : AUDIO_S16SYS;
            want.channels = static_cast<Uint8>(format.channelsPerFrame);
            want.samples = 512;
            want.callback = &DeviceInput::captured;
            want.userdata = capture_.get();
            SDL_AudioSpec have{};
            // No allowed changes: SDL converts whatever the device gives.
            device_ = SDL_OpenAudioDevice(deviceName_.empty() ? nullptr : deviceName_.c_str(), 1, &want, &have, 0);
            if (device_ == 0) {
                return inputStartError(kErrNoDevice, std::string("cannot open audio input device: ") + SDL_GetError());
            }
        }
        capture_->startCapture();
        SDL_PauseAudioDevice(device_, 0);
        return {};
    }

    void stopCapture() override {
        if (device_ != 0)
            SDL_PauseAudioDevice(device_, 1);
        if (capture_)
            capture_->stopCapture();
    }

    void discard() override {
        if (capture_)
            capture_->discard();
    }

    std::uint32_t read(void* dst, std::uint32_t frames) override { return capture_ ? capture_->read(dst, frames) : 0; }

    void cancel() override {
        if (capture_)
            capture_->cancel();
    }

    std::uint64_t droppedFrames() const override { return capture_ ? capture_->droppedFrames() : 0; }

private:
    // SDL's audio thread.
    static void SDLCALL captured(void* userdata, Uint8* stream, int len) {
        if (len > 0)
            static_cast<DeviceCapture*>(userdata)->deliver(stream, static_cast<std::size_t>(len));
    }

    const std::string deviceName_;
    bool sdlStarted_ = false;
    std::unique_ptr<DeviceCapture> capture_;  // outlives the device, which is closed first
    SDL_AudioDeviceID device_ = 0;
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
