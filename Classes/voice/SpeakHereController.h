#pragma once

// The voice engine's controller: owns the microphone recorder and the player,
// links them so that playing suspends listening, sets up the audio session
// (play-and-record with the loudspeaker route, or media playback without an
// input; 44100 Hz preferred) and follows interruptions, route changes and input
// availability. Its owner hands it the user's choice of a longer silence
// before an utterance ends (setLongerSilence). Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Classes/voice/AQPlayer.h"
#include "Classes/voice/AQRecorder.h"
#include "Classes/voice/AudioSessionListener.h"
#include "platform/audio/AudioSession.h"

class SpeakHereController;

// The character screen, held weakly.
class SpeakHereControllerDelegate {
public:
    virtual ~SpeakHereControllerDelegate() = default;
    // The input device appeared or went away (see audioInputAvailable()).
    virtual void audioInputChanged(SpeakHereController& controller) {}
};

class SpeakHereController : public AudioSessionListenerDelegate {
public:
    // The engine: recorder, player and the audio session.
    SpeakHereController();
    // Only the audio session, without recorder or player.
    static std::unique_ptr<SpeakHereController> initOnlyAudioSession();
    ~SpeakHereController() override;
    SpeakHereController(const SpeakHereController&) = delete;
    SpeakHereController& operator=(const SpeakHereController&) = delete;

    // Stops the player if it runs and disposes its queue, closing the file.
    void stopPlayQueue();
    void pausePlayQueue();
    // `name` in the Documents folder.
    static std::string dataFilePath(const std::string& name);
    // Makes the recorder's processor the player's source: the next play()
    // plays the answer.
    void setupPlayerWithRecordBuffer();
    void stopRecord();
    // Toggles playback: stops a running player (or resumes a paused one);
    // otherwise activates the session and starts from the beginning.
    void play();
    // Toggles recording.
    void record();

    // Interruption state 1 (begin) or 0 (end).
    void asInterruptionListener(std::uint32_t state) override;

    // Makes this controller (true) or nobody (false) the session's listener
    // delegate; with `doSetActive` also (de)activates the session.
    void activateAudioSession(bool active, bool doSetActive);
    void activateAudioSession(bool active) { activateAudioSession(active, true); }
    void setCorrectSessionType(bool force);
    // 30 silent buffers end an utterance when `longer` is on, else 5 (the
    // default); applies to the live recorder's processor.
    void setLongerSilence(bool longer);
    void setPreferredSampleRate(double rate);
    // Back to the playback rate, 44100 Hz.
    void resetPreferredSampleRate();
    void initAudioSession(double rate);

    AQPlayer* player() const { return player_.get(); }
    AQRecorder* recorder() const { return recorder_.get(); }
    bool recordingWasInterrupted() const { return recordingWasInterrupted_; }
    void setRecordingWasInterrupted(bool on) { recordingWasInterrupted_ = on; }
    bool playbackWasInterrupted() const { return playbackWasInterrupted_; }
    void setPlaybackWasInterrupted(bool on) { playbackWasInterrupted_ = on; }
    bool audioInputAvailable() const { return audioInputAvailable_; }
    void setAudioInputAvailable(bool on) { audioInputAvailable_ = on; }
    std::shared_ptr<SpeakHereControllerDelegate> delegate() const { return delegate_.lock(); }
    // Utterances the recorder handed to the player (setupPlayerWithRecordBuffer)
    // and answers the player started from the beginning with one of them.
    int utterancesHeard() const { return utterancesHeard_; }
    int answersPlayed() const { return answersPlayed_; }
    void setDelegate(std::weak_ptr<SpeakHereControllerDelegate> delegate) { delegate_ = std::move(delegate); }

private:
    struct OnlySession {};
    explicit SpeakHereController(OnlySession);
    void initAudio();
    // The session's route-change and input-availability listener.
    void propertyListener(audio::SessionProperty property, const nlohmann::json& value);
    static void sessionPropertyChanged(audio::SessionProperty property, const nlohmann::json& value);

    std::unique_ptr<AQPlayer> player_;
    std::unique_ptr<AQRecorder> recorder_;
    bool recordingWasInterrupted_ = false;
    bool playbackWasInterrupted_ = false;
    bool playbackWasPaused_ = false;
    std::string recordFilePath_;
    bool audioInputAvailable_ = false;
    // The player's source is the latest utterance, not yet started.
    bool answerReady_ = false;
    int utterancesHeard_ = 0;
    int answersPlayed_ = 0;
    std::weak_ptr<SpeakHereControllerDelegate> delegate_;
};
