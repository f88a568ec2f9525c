/*
 * Drives one AQPlayer: the constructor builds it and activates the audio session, and the play,
 * stop and pause calls then work on that single queue. Three flags carry the state between calls:
 * paused, interrupted and session active. playSoundFromFile clears the old queue, sets up the new
 * file and goes through startPlayQueue, which activates the session again if it is not active.
 * Interruptions arrive through the shared listener, whose delegate activateAudioSession sets.
 */
#include "Classes/voice/AQSoundPlayer.h"

#include <cstdio>

#include "platform/audio/AudioSession.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Log.h"

AQSoundPlayer::AQSoundPlayer() {
    initAudio();
}

AQSoundPlayer::~AQSoundPlayer() = default;

void AQSoundPlayer::initAudio() {
    // Made first, because the other methods use player_ without testing it.
    player_ = std::make_unique<AQPlayer>();
    player_->setDataFormat(makePlaybackFormat());
    AudioSessionListener::setCorrectSessionType(false);
    AudioSessionListener::fixAudioRouteIfNeeded();
    activateAudioSession(true);
    playbackWasInterrupted_ = false;
    playbackWasPaused_ = false;
}

void AQSoundPlayer::stopPlayQueue() {
    if (player_->isActive()) player_->stopQueue();
    player_->disposeQueue(true);
    playbackWasPaused_ = false;
}

void AQSoundPlayer::pausePlayQueue() {
    if (!player_->isActive()) return;
    player_->pause();
    playbackWasPaused_ = true;
}

audio::Status AQSoundPlayer::startPlayQueue(bool resume) {
    if (!audioSessionActive_) {
        activateAudioSession(true);
        // activateAudioSession returns nothing, so the flag tells whether it worked.
        if (!audioSessionActive_) return audio::kErrParam;
    }
    playbackWasPaused_ = false;
    const audio::Status st = player_->startQueue(resume);
    if (st == audio::kNoErr)
        foundation::NotificationCenter::defaultCenter().post("playbackQueueResumed", player_.get());
    else
        foundation::Log::write("ERROR STARTING AUDIO QUEUE! " + std::to_string(static_cast<int>(st)));
    return st;
}

void AQSoundPlayer::setQueueVolume(float volume) {
    player_->setVolume(volume);
}

foundation::ErrorOr<void> AQSoundPlayer::playSoundFromFile(const std::string& path) {
    return playSoundFromFile(path, 1.0f);
}

foundation::ErrorOr<void> AQSoundPlayer::playSoundFromFile(const std::string& path, float volume) {
    if (player_->isActive()) player_->stopQueue();
    player_->disposeQueue(true);
    playbackWasPaused_ = false;
    // Only a file that was set up is played: a failed set-up leaves no queue
    // to start.
    ZB_TRY(player_->setupWithFile(path));
    setQueueVolume(volume);
    const audio::Status st = startPlayQueue(false);
    if (st != audio::kNoErr)
        return foundation::Error{kAQPlayerFileErrorDomain, static_cast<long>(st), "the player could not start"};
    return {};
}

std::optional<std::string> AQSoundPlayer::dataFilePath(const std::string& name) {
    if (!foundation::AppHome::isPlainFileName(name)) return std::nullopt;
    return (foundation::AppHome::documents() / name).string();
}

void AQSoundPlayer::playToggle() {
    // Tested before plain activity, since a paused queue still counts as active here and would
    // otherwise be stopped.
    if (player_->isActive() && playbackWasPaused_)
        startPlayQueue(true);
    else if (player_->isActive())
        stopPlayQueue();
    else
        startPlayQueue(false);
}

void AQSoundPlayer::asInterruptionListener(std::uint32_t state) {
    // The start of an interruption only announces and remembers it; its end restarts the queue
    // only if that was remembered, so an idle player stays silent.
    if (state == 1 && player_->isActive()) {
        foundation::NotificationCenter::defaultCenter().post("playbackQueueStopped", player_.get());
        playbackWasInterrupted_ = true;
    } else if (state == 0 && playbackWasInterrupted_) {
        player_->startQueue(true);
        playbackWasInterrupted_ = false;
    }
}

void AQSoundPlayer::activateAudioSession(bool active) {
    // The delegate changes before the session call and whatever its result.
    AudioSessionListener::setSharedDelegate(active ? this : nullptr);
    const audio::Status st = audio::AudioSession::shared().setActive(active);
    if (st == audio::kNoErr) {
        audioSessionActive_ = active;
        if (active) foundation::NotificationCenter::defaultCenter().post("AQInterruptionListenerChanged", this);
    } else {
        // A failed change leaves the opposite state: a failed activation gives false, a failed
        // deactivation true.
        audioSessionActive_ = !active;
    }
}
