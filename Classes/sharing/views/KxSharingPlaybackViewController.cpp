/*
 * Plays a recording's picture and sound in step on a black full-screen view and closes itself
 * afterwards. viewWillAppear shows a paused first frame; viewDidAppear calls startPlayback, which
 * restarts the animation in a waiting state and then starts the audio. The player's start
 * notification brings the time to playbackQueueStarted, which lets the picture join the sound. The
 * stop button, the animation's end and the app resigning active all lead to stopPlayback, and
 * playing_ makes sure that each start is undone once.
 */
#include "Classes/sharing/views/KxSharingPlaybackViewController.h"

#include <any>

#include "Classes/character/replay/RecordingAnimation.h"
#include "Classes/voice/AQPlayer.h"
#include "Classes/voice/SpeakHereController.h"
#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/ui/Window.h"

// The animation view exists from construction on, so animationView() is valid before the screen's
// view is loaded.
KxSharingPlaybackViewController::KxSharingPlaybackViewController()
    : animationView_(std::make_shared<ui::ImageView>(ui::Rect())) {
    animationView_->setClipsToBounds(true);
    animationView_->setUserInteractionEnabled(true);
}

KxSharingPlaybackViewController::~KxSharingPlaybackViewController() = default;

// Builds an aliasing shared_ptr: it shares ownership with the controller but points at its
// SoundAnimationDelegate base. The weak pointer made from it therefore expires with the controller
// and does not keep it alive. The controller must already be owned by a shared_ptr, or
// shared_from_this throws.
std::weak_ptr<SoundAnimationDelegate> KxSharingPlaybackViewController::weakDelegate() {
    return std::shared_ptr<SoundAnimationDelegate>(shared_from_this(), static_cast<SoundAnimationDelegate*>(this));
}

void KxSharingPlaybackViewController::layoutAnimationView() {
    animationView_->setFrame(ui::Rect(0, 0, KxPurrvoUtils::realScreenWidth(), KxPurrvoUtils::realScreenHeight()));
}

void KxSharingPlaybackViewController::loadView() {
    KxViewController::loadView();
    view()->setBackgroundColor(ui::Color::black());
    layoutAnimationView();
    view()->addSubview(animationView_);
    // The button survives in its member, so a repeated loadView adds the same one again and its
    // target is registered once.
    if (!stopButton_) {
        bool tablet = foundation::DeviceProfile::current().isTablet();
        ui::ImagePtr image = ui::Image::named(tablet ? "RecButton3-120.png" : "RecButton3.png");
        ui::Size s = image ? image->size() : ui::Size{};
        stopButton_ = std::make_shared<ui::Button>(ui::Rect(0, 0, s.width, s.height));
        stopButton_->setImage(image);
        stopButton_->setExclusiveTouch(true);
        // The controller owns the button and the button keeps this handler; a strong pointer here
        // would be a cycle that keeps both alive.
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        stopButton_->addTarget(ui::ControlEvent::TouchUpInside, [weak](ui::Control&) {
            if (auto s = std::dynamic_pointer_cast<KxSharingPlaybackViewController>(weak.lock())) s->stopPlayback();
        });
    }
    view()->addSubview(stopButton_);
}

void KxSharingPlaybackViewController::viewWillAppear(bool) {
    layoutAnimationView();
    if (!recordingAnimation_) return;
    // The first frame is on screen during the transition.
    recordingAnimation_->setDelegate(weakDelegate());
    // Playing and pausing at once leaves the opening picture standing. The delegate is then
    // cleared until startPlayback sets it again, so the preview reports nothing to this screen.
    recordingAnimation_->play(animationView_);
    recordingAnimation_->setAnimationPaused(true);
    recordingAnimation_->setDelegate({});
}

void KxSharingPlaybackViewController::viewDidAppear(bool) { startPlayback(); }

void KxSharingPlaybackViewController::startPlayback() {
    // A second call during a replay would save the already disabled idle timer as the earlier
    // setting and register the observers again.
    if (playing_) return;
    playing_ = true;
    auto& app = ui::Application::shared();
    // Has to be read before the next line overwrites it; stopPlayback decides by it whether
    // auto-lock comes back.
    prevIdleTimerDisabled_ = app.isIdleTimerDisabled();
    app.setIdleTimerDisabled(true);

    auto& center = foundation::NotificationCenter::defaultCenter();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto self = [weak] { return std::dynamic_pointer_cast<KxSharingPlaybackViewController>(weak.lock()); };
    resignToken_ = center.addObserver(foundation::AppLifecycle::kWillResignActiveNotification, nullptr,
                                      [self](const foundation::Notification&) {
                                          if (auto s = self()) s->applicationWillResignActive();
                                      });
    if (recordingAnimation_) {
        recordingAnimation_->setDelegate(weakDelegate());
        recordingAnimation_->play(animationView_);
        // Holds the picture until playbackQueueStarted passes on the time at which the sound
        // began.
        recordingAnimation_->setWaitingForSoundSync(true);
    }
    // Posted on the audio thread: only the time crosses to the main thread,
    // and only while this screen is alive.
    startedToken_ = center.addObserver(kPlaybackQueueStarted, nullptr, [weak](const foundation::Notification& n) {
        // The pointer form of any_cast yields null for a payload that is not a double, where the
        // reference form would throw on the audio thread.
        const double* date = std::any_cast<double>(&n.payload);
        if (!date) return;
        const double time = *date;
        foundation::TaskRunner::main().post([weak, time] {
            if (auto s = std::dynamic_pointer_cast<KxSharingPlaybackViewController>(weak.lock()))
                s->playbackQueueStarted(time);
        });
    });
    if (audioController_ && audioController_->player() && recordingAnimation_) {
        AQPlayer* player = audioController_->player();
        player->disposeQueue(true);
        // A queue that cannot be set up is printed where it failed; the
        // replay then shows without sound.
        (void)player->setupWithReplaySource(recordingAnimation_->animRecording());
        player->listenWhilePlaying = false;
        // Comes last, when the observer for the queue's start is registered and the animation is
        // already waiting; started earlier, the sound could announce itself before anyone listens.
        audioController_->play();
    }
}

void KxSharingPlaybackViewController::playbackQueueStarted(double startTime) {
    // The posted task may run after stopPlayback, so playing_ is checked again on the main thread.
    if (playing_ && recordingAnimation_) recordingAnimation_->doSoundSyncWithTimeInterval(startTime);
}

void KxSharingPlaybackViewController::animationDidFinish(SoundAnimation&) { stopPlayback(); }

void KxSharingPlaybackViewController::applicationWillResignActive() { stopPlayback(); }

void KxSharingPlaybackViewController::stopPlayback() {
    if (!playing_) return;
    // Cleared before the teardown, so a call that comes back here from one of the steps below
    // returns at the guard.
    playing_ = false;
    // If the idle timer was already disabled before the replay, it simply stays so. Otherwise
    // switching it on and off restarts the idle count, and the device does not lock right after a
    // long replay.
    if (!prevIdleTimerDisabled_) {
        auto& app = ui::Application::shared();
        app.setIdleTimerDisabled(true);
        app.setIdleTimerDisabled(false);
    }
    resignToken_.reset();
    if (recordingAnimation_) {
        recordingAnimation_->setAnimationPaused(true);
        // With the delegate gone, the animation can no longer report its end to a screen that is
        // closing.
        recordingAnimation_->setDelegate({});
    }
    if (audioController_) audioController_->stopPlayQueue();
    startedToken_.reset();
    dismissViewController(true);
}
