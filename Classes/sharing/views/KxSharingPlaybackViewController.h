#pragma once

// Replays the finished recording full screen, picture and sound, when the
// user presses Play on the sharing screen: the recording animation draws
// into the screen's animation view and waits for the sound, which the audio
// controller's player plays from the recording (at the player's 44100 Hz,
// whatever the microphone's format). It dismisses itself at the end of the
// recording, on its stop button, or when the app resigns active; stopping
// runs once per replay. Main thread; "playbackQueueStarted" arrives on the
// audio thread and only hands its time to the main thread.

#include <memory>

#include "Classes/character/SoundAnimation.h"
#include "KxMarketing/UI/KxViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

class RecordingAnimation;
class SpeakHereController;

class KxSharingPlaybackViewController : public KxViewController, public SoundAnimationDelegate {
public:
    static constexpr const char* kPlaybackQueueStarted = "playbackQueueStarted";

    KxSharingPlaybackViewController();
    ~KxSharingPlaybackViewController() override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    void startPlayback();
    // Stops sound and picture and dismisses the screen; once per replay.
    void stopPlayback();
    void animationDidFinish(SoundAnimation& animation) override;
    // The start date (seconds of foundation::Clock) of the player's queue.
    void playbackQueueStarted(double startTime);
    void applicationWillResignActive();

    ui::ImageView* animationView() const { return animationView_.get(); }
    ui::Button* stopButton() const { return stopButton_.get(); }
    void setRecordingAnimation(std::shared_ptr<RecordingAnimation> a) { recordingAnimation_ = std::move(a); }
    const std::shared_ptr<RecordingAnimation>& recordingAnimation() const { return recordingAnimation_; }
    // Not owned; must outlive the screen.
    void setAudioController(SpeakHereController* c) { audioController_ = c; }
    SpeakHereController* audioController() const { return audioController_; }
    bool isPlaying() const { return playing_; }

private:
    std::weak_ptr<SoundAnimationDelegate> weakDelegate();
    void layoutAnimationView();

    bool prevIdleTimerDisabled_ = false;
    std::shared_ptr<ui::ImageView> animationView_;
    std::shared_ptr<RecordingAnimation> recordingAnimation_;
    SpeakHereController* audioController_ = nullptr;
    std::shared_ptr<ui::Button> stopButton_;
    bool playing_ = false;
    foundation::ObserverToken resignToken_, startedToken_;
};
