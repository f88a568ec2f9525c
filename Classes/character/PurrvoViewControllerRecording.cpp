// The record button and the control of the session recording: start and
// stop through the recorder, the 0.5 s loop that blinks the button and
// counts down the last seconds before the limit, the count-down plate, and
// the answer that a stop cuts short (its voice and talk frames still go into
// the recording).
//
// Times are the recorder's recording time, which leaves out listening and
// can therefore go down when a listening period ends.
#include <cmath>
#include <cstdio>

#include "Classes/ads/KxPremiumAdManager.h"
#include "Classes/character/PurrvoViewController.h"
#include "Classes/recording/AnimRecording.h"
#include "Classes/voice/AQRecorder.h"
#include "KxMarketing/Analytics/KxAnalitics.h"
#include "platform/ui/View.h"

namespace {

constexpr double kRecordLoopInterval = 0.5;
constexpr double kCountDownSlide = 0.5;
constexpr double kRecButtonFade = 0.1;
// The loop's ticks and the recorder's clock are different clocks; a tick due
// exactly at a mark must not miss it by the clocks' rounding.
constexpr double kClockSlack = 1e-3;

}  // namespace

bool PurrvoViewController::isSessionRecording() const {
    return AnimRecording::sharedRecording()->isRecording();
}

bool PurrvoViewController::hasRecordTimer() const {
    return recTimer_ != 0 && foundation::RunLoop::main().isValid(recTimer_);
}

void PurrvoViewController::toggleRecording() {
    // The replay of a recording is on screen: the button does nothing.
    if (recAnimation_ && currAnimation_ == recAnimation_ && !recAnimation_->animationPaused()) return;
    KxPremiumAdManager::closeSharedRichMediaFloaterAdIfShown();
    if (isSessionRecording())
        stopAnimationRecording();
    else
        startAnimationRecording();
}

void PurrvoViewController::startAnimationRecording() {
    recButtonAnimImageIndex_ = -1;
    animateRecButtonImage();
    auto recording = AnimRecording::sharedRecording();
    recording->startRecording();
    // A listening period already running does not count.
    if (listeningAnim_ && currAnimation_ == listeningAnim_) recording->markListeningStart();
    startCharacterAnimationRecording();
    if (!hasRecordTimer()) {
        recTimer_ = foundation::RunLoop::main().scheduleTimer(
            kRecordLoopInterval, true, [this] { animationRecordingLoop(); }, this);
    }
}

void PurrvoViewController::animationRecordingLoop() {
    animateRecButtonImage();
    auto recording = AnimRecording::sharedRecording();
    if (!recording->isRecording()) return;
    const double t = recording->recordingTime() + kClockSlack;
    const int limit = maxRecordingSeconds().load();
    const int countDownStart = countdownStartSeconds().load();
    if (t >= limit) {
        stopAnimationRecording();
    } else if (t >= countDownStart - 1 && t < countDownStart && !isCountDownPlateVisible()) {
        showCountDown();
    } else if (t >= countDownStart || isCountDownPlateVisible()) {
        showCountDown();
        if (countDownLabel_) {
            char text[16];
            std::snprintf(text, sizeof text, "%d", static_cast<int>(std::lround(limit - t + kClockSlack)));
            countDownLabel_->setText(text);
        }
    } else {
        resetCountDown();
    }
}

void PurrvoViewController::stopAnimationRecording(bool openSharing, bool stopAudio) {
    (void)openSharing;  // the character opens the sharing screen
    if (recTimer_ != 0) foundation::RunLoop::main().invalidate(recTimer_);
    recTimer_ = 0;
    const SoundAnimationPtr a = currAnimation_;
    auto recording = AnimRecording::sharedRecording();
    recording->markRecordingStop();
    pauseAnimations(stopAudio);
    if (recording->isRecording()) {
        processBufferedAnimationRecording(a);
        recording->stopRecording();
        const double t = recording->recordingTime();
        if (t > 0) {
            const int b = static_cast<int>(std::floor(t + kClockSlack)) / 5 * 5;
            char duration[32];
            std::snprintf(duration, sizeof duration, "%d-%d", b, b + 5);
            KxAnalitics::event("VideoRecording", {{"duration", duration}});
        }
    }
    stopCharacterAnimationRecording();
    setRecButtonImage(isTablet() ? "RecButton1-120.png" : "RecButton1.png", false);
    resetCountDown();
}

void PurrvoViewController::stopRecording() {
    if (isSessionRecording()) stopAnimationRecording(false, false);
}

void PurrvoViewController::stopRecAndPauseAnimations() {
    if (isSessionRecording())
        stopAnimationRecording(false, false);
    else
        pauseAnimations(false);
}

void PurrvoViewController::processBufferedAnimationRecording(const SoundAnimationPtr& a) {
    if (!a || (a != listeningAnim_ && a != talkAnimation_)) return;
    if (!audioController_ || !audioController_->recorder()) return;
    auto recording = AnimRecording::sharedRecording();
    if (a == listeningAnim_) {
        audioController_->finishUtterance();
        recording->markListeningStop();
        if (talkAnimation_) talkAnimation_->resetTalkAnimation();
    }
    if (audioController_->addAnswerToRecording(*recording) > 0) handleAnimationRecordingExtraImages();
}

int PurrvoViewController::handleAnimationRecordingExtraImages() {
    if (!talkAnimation_) return 0;
    // The answer's frames until its mouth levels are used up and three more,
    // each moving the stopped clock on by one frame.
    return AnimRecording::sharedRecording()->addTalkFramesAfterStop(
        [this] { return talkAnimation_->nextFramePath(); },
        [this] { return talkAnimation_->isTalkAnimationOutOfSoundBins(); });
}

// --- the button's looks -------------------------------------------------------

void PurrvoViewController::setRecButtonImage(const std::string& imageName, bool animated) {
    if (recordVideoButton_) {
        // The look is the background; the foreground image the button was
        // built with would cover it.
        recordVideoButton_->setImage(nullptr);
        recordVideoButton_->setBackgroundImage(ui::Image::named(imageName));
        recordVideoButton_->setTitle("");
    }
    if (countDownLabel_) countDownLabel_->setText("");
    if (!animated) stopRecButtonAnimation();
}

void PurrvoViewController::animateRecButtonImage() {
    const bool tablet = isTablet();
    static const char* const kPhone[] = {"RecButton0.png", "RecButton2.png"};
    static const char* const kTablet[] = {"RecButton0-120.png", "RecButton2-120.png"};
    constexpr int kCount = 2;
    recButtonAnimImageIndex_ = (recButtonAnimImageIndex_ + 1) % kCount;
    if (recButtonAnimImageIndex_ < 0) recButtonAnimImageIndex_ = 0;
    setRecButtonImage((tablet ? kTablet : kPhone)[recButtonAnimImageIndex_], false);
}

void PurrvoViewController::stopRecButtonAnimation() {
    if (!recordVideoButton_) return;
    auto button = recordVideoButton_;
    ui::View::animate(kRecButtonFade, [button] { button->setAlpha(1.0); });
}

// --- the count-down plate -----------------------------------------------------

bool PurrvoViewController::isCountDownPlateVisible() const {
    return countDownPlate_ && !countDownPlate_->isHidden();
}

void PurrvoViewController::showCountDown() {
    if (!countDownPlate_ || !recordVideoButton_) return;
    const ui::Rect f = countDownPlate_->frame();
    if (!countDownPlate_->isHidden() || f.y() == resetCountDownPosShow_) return;
    auto plate = countDownPlate_;
    const ui::Rect shown{recordVideoButton_->frame().x(), static_cast<double>(resetCountDownPosShow_), f.width(),
                         f.height()};
    plate->setHidden(false);
    ui::AnimationOptions options;
    options.curve = ui::AnimationCurve::EaseIn;
    ui::View::animate(kCountDownSlide, 0, options, [plate, shown] { plate->setFrame(shown); });
}

void PurrvoViewController::resetCountDown() {
    if (!countDownPlate_) return;
    if (isSessionRecording()) return;
    const ui::Rect f = countDownPlate_->frame();
    if (f.y() == resetCountDownPosHide_) return;
    auto plate = countDownPlate_;
    const ui::Rect hidden{f.x(), static_cast<double>(resetCountDownPosHide_), f.width(), f.height()};
    const int hideY = resetCountDownPosHide_;
    ui::AnimationOptions options;
    options.curve = ui::AnimationCurve::EaseOut;
    // The plate keeps its animation and so the completion: hold it weakly.
    std::weak_ptr<ui::ImageView> weak = plate;
    ui::View::animate(
        kCountDownSlide, 0, options, [plate, hidden] { plate->setFrame(hidden); },
        [weak, hideY](bool) {
            if (auto p = weak.lock(); p && p->frame().y() == hideY) p->setHidden(true);
        });
}
