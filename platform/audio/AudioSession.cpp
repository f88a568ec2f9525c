/*
 * Keeps the audio session's state behind one mutex and turns changes to it into callbacks posted
 * to the main task runner. Listeners run with the mutex released, so they can call back into the
 * session. SDL device events travel from the event watch to the main runner, then into
 * audioDevicesChanged, which tells the availability listeners about input and the property
 * listeners about the route. The category, activity, speaker and sample rate setters answer an
 * error until initialize has run.
 */
#include "platform/audio/AudioSession.h"

#include <SDL.h>

#include <memory>
#include <vector>

#include "platform/audio/AudioInputQueue.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/TaskRunner.h"

namespace audio {

AudioSession& AudioSession::shared() {
    // The constructor is private, so std::make_shared could not reach it and the lambda calls new
    // itself. Shared ownership is required because posted tasks use weak_from_this.
    return *foundation::Context::current().findOrCreate<AudioSession>(
        [] { return std::shared_ptr<AudioSession>(new AudioSession()); });
}

RecordPermission AudioSession::recordPermission() const {
    std::lock_guard lock(mutex_);
    return permission_;
}

void AudioSession::requestRecordPermission(std::function<void(bool granted)> done) {
    bool granted;
    {
        std::lock_guard lock(mutex_);
        // Only an undetermined permission takes the configured answer. With answer_ false the
        // first request stores Denied, and setting the answer to true afterwards does not alter
        // later requests.
        if (permission_ == RecordPermission::Undetermined)
            permission_ = answer_ ? RecordPermission::Granted : RecordPermission::Denied;
        // Copied under the lock, so the callback reports the decision made here even if the
        // permission changes before the task runs.
        granted = permission_ == RecordPermission::Granted;
    }
    if (done)
        foundation::TaskRunner::main().post([done = std::move(done), granted] { done(granted); });
}

// The caller must hold mutex_. An explicit setting wins, then the configured source, and SDL is
// asked last.
bool AudioSession::computeInputAvailable() const {
    if (inputAvailable_)
        return *inputAvailable_;
    if (inputConfig().source != InputSource::Device)
        return true;
    // SDL counts initialisations of a subsystem, so this pair does not shut down audio that
    // startDeviceWatch or an open device keeps running.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    // The argument 1 selects capture devices. SDL answers -1 when it cannot determine a list,
    // which the test below treats as no input.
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
        // The effective value is compared, not the setting: forcing true while a device already
        // gives true stores the setting but notifies nobody.
        const bool before = computeInputAvailable();
        inputAvailable_ = available;
        now = computeInputAvailable();
        // Keeps the baseline of audioDevicesChanged in step, so the next device event does not
        // report this same change again.
        lastInputAvailable_ = now;
        if (now == before)
            return;
        // Only ids are collected; the functions are looked up when the task runs.
        for (const auto& [id, fn] : listeners_)
            ids.push_back(id);
    }
    postInputAvailability(std::move(ids), now);
}

void AudioSession::postInputAvailability(std::vector<std::uint64_t> ids, bool now) {
    // Each listener is looked up when it runs, so one removed meanwhile is
    // not called.
    foundation::TaskRunner::main().post([weak = weak_from_this(), ids = std::move(ids), now] {
        // The task holds no ownership while queued, so a session destroyed in the meantime simply
        // drops the notification. Once locked, self keeps the session alive through the whole
        // loop.
        auto self = weak.lock();
        if (!self)
            return;
        for (std::uint64_t id : ids) {
            std::function<void(bool)> fn;
            {
                // Locked once per listener and released before the call. A listener can therefore
                // add or remove listeners, itself included, without deadlocking, and the copy in
                // fn stays valid while it runs.
                std::lock_guard lock(self->mutex_);
                auto it = self->listeners_.find(id);
                if (it == self->listeners_.end())
                    continue;
                fn = it->second;
            }
            fn(now);
        }
    });
}

// --- the session proper ---

Status AudioSession::initialize(InterruptionListener listener) {
    {
        std::lock_guard lock(mutex_);
        if (initialized_)
            return kErrSessionAlreadyInitialized;
        // Set in the same locked section as the check, so of two concurrent calls just one goes on
        // to register the listener below.
        initialized_ = true;
        interruptionListener_ = std::move(listener);
        lastInputAvailable_ = computeInputAvailable();
    }
    // Input availability reaches the property listeners through the
    // availability listeners, already on the main run loop.
    const std::uint64_t id = addInputAvailabilityListener([this](bool available) {
        // A plain this is enough: the session owns this listener, and postInputAvailability holds
        // a strong reference while calling it. Capturing a shared_ptr would make the session own
        // itself.
        notifyProperty(SessionProperty::AudioInputAvailable, available ? 1 : 0);
    });
    {
        // Locked anew because addInputAvailabilityListener takes the same non-recursive mutex and
        // could not be called with it held.
        std::lock_guard lock(mutex_);
        inputListenerId_ = id;
    }
    if (inputConfig().source == InputSource::Device)
        startDeviceWatch();
    return kNoErr;
}

bool AudioSession::isInitialized() const {
    std::lock_guard lock(mutex_);
    return initialized_;
}

Status AudioSession::setActive(bool active) {
    std::lock_guard lock(mutex_);
    if (!initialized_)
        return kErrSessionNotInitialized;
    active_ = active;
    return kNoErr;
}

bool AudioSession::isActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}

Status AudioSession::getCategory(SessionCategory& out) const {
    std::lock_guard lock(mutex_);
    if (!initialized_)
        return kErrSessionNotInitialized;
    out = category_;
    return kNoErr;
}

Status AudioSession::setCategory(SessionCategory category) {
    std::lock_guard lock(mutex_);
    if (!initialized_)
        return kErrSessionNotInitialized;
    category_ = category;
    return kNoErr;
}

Status AudioSession::setOverrideCategoryDefaultToSpeaker(std::uint32_t value) {
    std::lock_guard lock(mutex_);
    if (!initialized_)
        return kErrSessionNotInitialized;
    speakerOverride_ = value;
    return kNoErr;
}

std::uint32_t AudioSession::overrideCategoryDefaultToSpeaker() const {
    std::lock_guard lock(mutex_);
    return speakerOverride_;
}

Status AudioSession::setPreferredHardwareSampleRate(double rate) {
    std::lock_guard lock(mutex_);
    if (!initialized_)
        return kErrSessionNotInitialized;
    // Written as a negation so that NaN is refused too; rate <= 0.0 would be false for NaN and let
    // it through.
    if (!(rate > 0.0))
        return kErrParam;
    preferredRate_ = rate;
    return kNoErr;
}

double AudioSession::preferredHardwareSampleRate() const {
    std::lock_guard lock(mutex_);
    return preferredRate_;
}

Status AudioSession::getInputAvailable(std::uint32_t& out) const {
    std::lock_guard lock(mutex_);
    if (!initialized_)
        return kErrSessionNotInitialized;
    out = computeInputAvailable() ? 1 : 0;
    return kNoErr;
}

// The caller must hold mutex_. For PlayAndRecord, override 0 with input gives
// "ReceiverAndMicrophone", and override 1 without input gives "Speaker". The other categories
// ignore both values.
std::string AudioSession::routeLocked() const {
    const bool input = computeInputAvailable();
    switch (category_) {
    case SessionCategory::PlayAndRecord:
        return std::string(speakerOverride_ ? "Speaker" : "Receiver") + (input ? "AndMicrophone" : "");
    case SessionCategory::RecordAudio:
        return "Microphone";
    default:
        return "Speaker";
    }
}

Status AudioSession::getAudioRoute(std::string& out) const {
    std::lock_guard lock(mutex_);
    if (!initialized_)
        return kErrSessionNotInitialized;
    out = routeLocked();
    return kNoErr;
}

float AudioSession::outputVolume() const { return 1.0f; }

Status AudioSession::addPropertyListener(SessionProperty property, PropertyListener listener) {
    std::lock_guard lock(mutex_);
    if (!initialized_)
        return kErrSessionNotInitialized;
    // An empty function is refused here because notifyProperty calls what it finds without
    // checking.
    if (!listener)
        return kErrParam;
    propertyListeners_.emplace_back(property, std::move(listener));
    return kNoErr;
}

void AudioSession::notifyProperty(SessionProperty property, const nlohmann::json& value) {
    std::vector<PropertyListener> listeners;
    {
        std::lock_guard lock(mutex_);
        // Matching listeners are copied first and called after the lock is released, in the order
        // they were added, on the calling thread.
        for (const auto& [p, fn] : propertyListeners_)
            if (p == property)
                listeners.push_back(fn);
    }
    for (const auto& fn : listeners)
        fn(property, value);
}

void AudioSession::raiseInterruption(std::uint32_t state) {
    {
        std::lock_guard lock(mutex_);
        // Takes effect at once, before the listener hears of it. The end of an interruption does
        // not set active_ again; that takes a call to setActive.
        if (state == kInterruptionBegin)
            active_ = false;
    }
    foundation::TaskRunner::main().post([weak = weak_from_this(), state] {
        auto self = weak.lock();
        if (!self)
            return;
        InterruptionListener listener;
        {
            // The listener is read when the task runs and copied out, so it is called without the
            // lock.
            std::lock_guard lock(self->mutex_);
            listener = self->interruptionListener_;
        }
        if (listener)
            listener(state);
    });
}

void AudioSession::raiseRouteChange(RouteChangeReason reason) {
    nlohmann::json change;
    {
        std::lock_guard lock(mutex_);
        change["OutputDeviceDidChange_Reason"] = static_cast<std::int32_t>(reason);
        // Must be read before the override is cleared below. With PlayAndRecord, override 1 and
        // input present, the old route is "SpeakerAndMicrophone", while getAudioRoute afterwards
        // answers "ReceiverAndMicrophone".
        change["OutputDeviceDidChange_OldRoute"] = routeLocked();
        // A device coming or going takes the output back to the default
        // route of the category.
        if (reason != RouteChangeReason::CategoryChange && reason != RouteChangeReason::Override)
            speakerOverride_ = 0;
    }
    foundation::TaskRunner::main().post([weak = weak_from_this(), change = std::move(change)] {
        if (auto self = weak.lock())
            self->notifyProperty(SessionProperty::AudioRouteChange, change);
    });
}

void AudioSession::audioDevicesChanged(bool capture, bool added) {
    if (capture) {
        std::vector<std::uint64_t> ids;
        bool now = false;
        {
            std::lock_guard lock(mutex_);
            now = computeInputAvailable();
            // A second microphone leaves the value true and so notifies no availability listener.
            // An empty lastInputAvailable_ differs from both true and false, so a first event
            // without a baseline counts as a change.
            if (lastInputAvailable_ != now) {
                lastInputAvailable_ = now;
                for (const auto& [id, fn] : listeners_)
                    ids.push_back(id);
            }
        }
        if (!ids.empty())
            postInputAvailability(std::move(ids), now);
    }
    // Posted for playback devices as well, and for capture devices that left availability
    // unchanged.
    raiseRouteChange(added ? RouteChangeReason::NewDeviceAvailable : RouteChangeReason::OldDeviceUnavailable);
}

namespace {

// SDL calls this for every event it queues, on the thread that queues it.
int watchAudioDevices(void*, SDL_Event* event) {
    if (event->type == SDL_AUDIODEVICEADDED || event->type == SDL_AUDIODEVICEREMOVED) {
        const bool capture = event->adevice.iscapture != 0;
        const bool added = event->type == SDL_AUDIODEVICEADDED;
        // Passing the event on keeps the session's mutex and listeners off SDL's thread. The
        // session is looked up when the task runs, not when the event arrives.
        foundation::TaskRunner::main().post(
            [capture, added] { AudioSession::shared().audioDevicesChanged(capture, added); });
    }
    // SDL ignores the result of an event watch, so this does not filter the event.
    return 0;
}

}  // namespace

void AudioSession::startDeviceWatch() {
    // The audio subsystem and the watch stay up for the process, so that SDL
    // goes on reporting devices as they come and go; the watch tells the
    // session of the app context of the moment.
    static std::mutex sdlMutex;
    static bool watching = false;
    {
        // A separate static mutex, because the flag is shared by all sessions while mutex_ belongs
        // to one. If SDL fails to start, the flag stays false and a later session tries again.
        std::lock_guard sdlLock(sdlMutex);
        if (!watching) {
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
                return;
            SDL_AddEventWatch(&watchAudioDevices, nullptr);
            watching = true;
        }
    }
    std::lock_guard lock(mutex_);
    if (deviceWatch_)
        return;
    deviceWatch_ = true;
    // Read again once the audio subsystem is up, as the baseline for the device events that
    // follow.
    lastInputAvailable_ = computeInputAvailable();
}

}  // namespace audio
