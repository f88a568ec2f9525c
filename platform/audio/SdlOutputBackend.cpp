/*
 * Opens one SDL device per queue and lets SDL pull from it: fill() asks the queue for the bytes
 * SDL wants and makes up the rest with silence. Each open device holds one reference to SDL's
 * audio subsystem, taken in open() and given back in close(). When SDL or the device does not
 * open, open() passes the queue to the fallback back end, if there is one, and notes that it was
 * used.
 */
#include "platform/audio/SdlOutputBackend.h"

#include <SDL.h>

#include <cstring>

namespace audio {

namespace {

class SdlStream : public OutputStream {
public:
    SdlStream(AudioOutputQueue& queue, SDL_AudioDeviceID device) : queue_(queue), device_(device) {}
    ~SdlStream() override { close(); }

    Status start() override {
        if (!device_) return kErrCannotStart;
        SDL_PauseAudioDevice(device_, 0);
        return kNoErr;
    }
    // SDL_PauseAudioDevice waits for a running callback, so no render()
    // runs once these return.
    void pause() override {
        if (device_) SDL_PauseAudioDevice(device_, 1);
    }
    void close() override {
        if (!device_) return;
        SDL_CloseAudioDevice(device_);  // waits for the callback
        // Marks the stream as closed, so a second close(), such as the destructor's, does not give
        // the subsystem reference back twice.
        device_ = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    static void SDLCALL fill(void* user, Uint8* stream, int len) {
        auto* self = static_cast<SdlStream*>(user);
        std::size_t n = self->queue_.render(stream, static_cast<std::size_t>(len));
        if (n < static_cast<std::size_t>(len)) std::memset(stream + n, 0, static_cast<std::size_t>(len) - n);
    }

    void setDevice(SDL_AudioDeviceID device) { device_ = device; }

private:
    AudioOutputQueue& queue_;
    SDL_AudioDeviceID device_;
};

}  // namespace

SdlOutputBackend::SdlOutputBackend(std::string device, std::shared_ptr<OutputBackend> withoutDevice)
    : device_(std::move(device)), withoutDevice_(std::move(withoutDevice)) {}

Status SdlOutputBackend::open(const StreamBasicDescription& format, AudioOutputQueue& queue,
                              std::unique_ptr<OutputStream>& stream) {
    // SDL counts channels in a Uint8, where 256 would wrap to 0.
    if (!isSupportedQueueFormat(format) || format.channelsPerFrame > 255) return kErrFormatNotSupported;
    auto noDevice = [&] {
        if (!withoutDevice_) return kErrNoDevice;
        const Status opened = withoutDevice_->open(format, queue, stream);
        if (opened == kNoErr) playedWithoutDevice_ = true;
        return opened;
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return noDevice();
    // Made before the device, because SDL is given its address as userdata; the device opens
    // paused, so fill() cannot run before start().
    auto s = std::make_unique<SdlStream>(queue, 0);
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = static_cast<int>(format.sampleRate);
    want.format = (format.formatFlags & kFormatFlagIsFloat) ? AUDIO_F32SYS : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(format.channelsPerFrame);
    want.samples = 1024;
    want.callback = &SdlStream::fill;
    want.userdata = s.get();
    // The last 0 allows no changes to the format, so fill() is asked for exactly what the queue
    // renders.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(device_.empty() ? nullptr : device_.c_str(), 0, &want, &have, 0);
    if (id == 0) {
        // The stream has no device yet, so its own close() will not give this reference back.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return noDevice();
    }
    s->setDevice(id);
    stream = std::move(s);
    const char* driver = SDL_GetCurrentAudioDriver();
    std::lock_guard<std::mutex> lock(mutex_);
    driver_ = driver ? driver : "";
    return kNoErr;
}

std::string SdlOutputBackend::playedOnDriver() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!driver_.empty()) return driver_;
    const char* running = SDL_WasInit(SDL_INIT_AUDIO) ? SDL_GetCurrentAudioDriver() : nullptr;
    return running ? running : "";
}

}  // namespace audio
