#pragma once

// The process-wide bridge between the audio session's interruption callback
// and whichever object owns the session at the moment, plus the session
// helpers the voice engine shares (category choice, speaker route, input
// test). Main thread only.

#include <cstdint>
#include <optional>
#include <string>

// The owner of the audio session: hears interruptions (state 1 begin,
// 0 end). Not owned by the listener; a delegate leaves the listener when it
// is destroyed.
class AudioSessionListenerDelegate {
public:
    virtual ~AudioSessionListenerDelegate();
    virtual void asInterruptionListener(std::uint32_t state) = 0;
};

class AudioSessionListener {
public:
    explicit AudioSessionListener(AudioSessionListenerDelegate* delegate = nullptr) : delegate_(delegate) {}

    // The listener of the app context, made on first use.
    static AudioSessionListener& sharedListener();

    // Sends the interruption state to the shared listener's delegate, if any.
    static void callDelegate(std::uint32_t state);
    static void setSharedDelegate(AudioSessionListenerDelegate* delegate);
    // Play-and-record when `force` or an input exists, else media playback;
    // set only when it differs from the current category. A failure prints
    // "couldn't set audio category!".
    static void setCorrectSessionType(bool force);
    static bool isPodTouch();
    // The current route as text; none on failure.
    static std::optional<std::string> getAudioRoute();
    // Routes play-and-record output to the loudspeaker.
    static void fixAudioRouteIfNeeded();
    static bool hasAudioInput();
    static float getVolume();

    AudioSessionListenerDelegate* delegate() const { return delegate_; }
    void setDelegate(AudioSessionListenerDelegate* delegate) { delegate_ = delegate; }

private:
    AudioSessionListenerDelegate* delegate_ = nullptr;
};
