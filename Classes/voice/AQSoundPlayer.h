#pragma once

// Plays one sound file at a time through its own player (no microphone is
// linked), with a volume; for small screens that only play sounds. It owns
// the audio session while active and hears its interruptions. Main thread
// only.

#include <memory>
#include <optional>
#include <string>

#include "Classes/voice/AQPlayer.h"
#include "Classes/voice/AudioSessionListener.h"
#include "platform/foundation/ErrorOr.h"

class AQSoundPlayer : public AudioSessionListenerDelegate {
public:
    AQSoundPlayer();
    ~AQSoundPlayer() override;
    AQSoundPlayer(const AQSoundPlayer&) = delete;
    AQSoundPlayer& operator=(const AQSoundPlayer&) = delete;

    void stopPlayQueue();
    void pausePlayQueue();
    // Starts (or, with `resume`, resumes) the queue, activating the audio
    // session first when needed. Posts "playbackQueueResumed" on success.
    audio::Status startPlayQueue(bool resume);
    void setQueueVolume(float volume);
    // Stops what plays and plays the file at `path`. A file that cannot be
    // played is answered as an error and starts nothing.
    foundation::ErrorOr<void> playSoundFromFile(const std::string& path);
    foundation::ErrorOr<void> playSoundFromFile(const std::string& path, float volume);
    // The file `name` in the Documents folder. Only a plain file name is
    // taken: none for a path, "." or "..".
    static std::optional<std::string> dataFilePath(const std::string& name);
    // Paused: resume; running: stop; idle: start.
    void playToggle();

    void asInterruptionListener(std::uint32_t state) override;
    void activateAudioSession(bool active);

    AQPlayer& player() { return *player_; }
    bool playbackWasInterrupted() const { return playbackWasInterrupted_; }
    void setPlaybackWasInterrupted(bool v) { playbackWasInterrupted_ = v; }
    bool playbackWasPaused() const { return playbackWasPaused_; }
    bool audioSessionActive() const { return audioSessionActive_; }

private:
    void initAudio();

    std::unique_ptr<AQPlayer> player_;
    bool playbackWasInterrupted_ = false;
    bool playbackWasPaused_ = false;
    bool audioSessionActive_ = false;
};
