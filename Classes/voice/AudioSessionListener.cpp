/*
 * Keeps one listener per app context that points to the current session owner and forwards
 * interruption states to it. The rest are stateless helpers that ask or set the shared audio
 * session directly. An owner registers through setSharedDelegate, and its base destructor
 * withdraws it.
 */
#include "Classes/voice/AudioSessionListener.h"

#include <cstdio>

#include "Classes/Utils/UIDeviceHardware.h"
#include "platform/audio/AudioSession.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/Log.h"

AudioSessionListenerDelegate::~AudioSessionListenerDelegate() {
    AudioSessionListener& shared = AudioSessionListener::sharedListener();
    // Only the current owner is withdrawn: if B registered after A, destroying A leaves B in
    // place.
    if (shared.delegate() == this)
        shared.setDelegate(nullptr);
}

AudioSessionListener& AudioSessionListener::sharedListener() {
    return *foundation::Context::current().findOrCreate<AudioSessionListener>(
        [] { return std::make_shared<AudioSessionListener>(); });
}

void AudioSessionListener::callDelegate(std::uint32_t state) {
    if (AudioSessionListenerDelegate* delegate = sharedListener().delegate())
        delegate->asInterruptionListener(state);
}

void AudioSessionListener::setSharedDelegate(AudioSessionListenerDelegate* delegate) {
    sharedListener().setDelegate(delegate);
}

void AudioSessionListener::setCorrectSessionType(bool force) {
    audio::AudioSession& session = audio::AudioSession::shared();
    audio::SessionCategory current;
    // Without a known current category nothing is changed.
    if (session.getCategory(current) != audio::kNoErr) {
        foundation::Log::write("couldn't set audio category!");
        return;
    }
    // With force false and no input this picks MediaPlayback; force true skips the input test.
    const audio::SessionCategory wanted = (force || hasAudioInput()) ? audio::SessionCategory::PlayAndRecord
                                                                     : audio::SessionCategory::MediaPlayback;
    if (wanted != current && session.setCategory(wanted) != audio::kNoErr)
        foundation::Log::write("couldn't set audio category!");
}

bool AudioSessionListener::isPodTouch() {
    // rfind from position 0 can match only at the start, so "iPod5,1" passes and "my iPod" does
    // not.
    return UIDeviceHardware::platform().rfind("iPod", 0) == 0;
}

std::optional<std::string> AudioSessionListener::getAudioRoute() {
    std::string route;
    if (audio::AudioSession::shared().getAudioRoute(route) != audio::kNoErr)
        return std::nullopt;
    // An empty route is still an answer; only a failed call gives none.
    return route;
}

void AudioSessionListener::fixAudioRouteIfNeeded() {
    audio::AudioSession::shared().setOverrideCategoryDefaultToSpeaker(1);
}

bool AudioSessionListener::hasAudioInput() { return audio::AudioSession::shared().isInputAvailable(); }

float AudioSessionListener::getVolume() { return audio::AudioSession::shared().outputVolume(); }
