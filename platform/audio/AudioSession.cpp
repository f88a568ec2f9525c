#include "platform/audio/AudioSession.h"

#include <SDL.h>

#include <memory>
#include <vector>

#include "platform/audio/AudioInputQueue.h"
#include "platform/foundation/RunLoop.h"

namespace audio {

AudioSession& AudioSession::shared() {
    static AudioSession session;
    return session;
}

RecordPermission AudioSession::recordPermission() const {
    std::lock_guard lock(mutex_);
    return permission_;
}

void AudioSession::requestRecordPermission(std::function<void(bool granted)> done) {
    bool granted;
    {
        std::lock_guard lock(mutex_);
        if (permission_ == RecordPermission::Undetermined)
            permission_ = answer_ ? RecordPermission::Granted : RecordPermission::Denied;
        granted = permission_ == RecordPermission::Granted;
    }
    if (done)
        foundation::RunLoop::main().post([done = std::move(done), granted] { done(granted); });
}

bool AudioSession::computeInputAvailable() const {
    if (inputAvailable_)
        return *inputAvailable_;
    if (inputConfig().source != InputSource::Device)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    const int devices = SDL_GetNumAudioDevices(1);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return devices > 0;
}

bool AudioSession::isInputAvailable() const {
    std::lock_guard lock(mutex_);
    return computeInputAvailable();
}

std::uint64_t AudioSession::addInputAvailabilityListener(std::function<void(bool available)> listener) {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = nextListener_++;
    listeners_[id] = std::move(listener);
    return id;
}

void AudioSession::removeInputAvailabilityListener(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    listeners_.erase(id);
}

void AudioSession::setRecordPermission(RecordPermission permission) {
    std::lock_guard lock(mutex_);
    permission_ = permission;
}

void AudioSession::setRecordPermissionAnswer(bool granted) {
    std::lock_guard lock(mutex_);
    answer_ = granted;
}

void AudioSession::setInputAvailable(std::optional<bool> available) {
    std::vector<std::uint64_t> ids;
    bool now;
    {
        std::lock_guard lock(mutex_);
        const bool before = computeInputAvailable();
        inputAvailable_ = available;
        now = computeInputAvailable();
        if (now == before)
            return;
        for (const auto& [id, fn] : listeners_)
            ids.push_back(id);
    }
    // Each listener is looked up when it runs, so one removed meanwhile is
    // not called.
    foundation::RunLoop::main().post([this, ids = std::move(ids), now] {
        for (std::uint64_t id : ids) {
            std::function<void(bool)> fn;
            {
                std::lock_guard lock(mutex_);
                auto it = listeners_.find(id);
                if (it == listeners_.end())
                    continue;
                fn = it->second;
            }
            fn(now);
        }
    });
}

void AudioSession::resetForTesting() {
    std::lock_guard lock(mutex_);
    permission_ = RecordPermission::Undetermined;
    answer_ = true;
    inputAvailable_.reset();
    listeners_.clear();
}

}  // namespace audio
