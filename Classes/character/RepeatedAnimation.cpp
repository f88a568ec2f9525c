/*
 * Decides in play() whether a press continues a running loop, and carries out the jump in
 * nextFramePath(), where the sound for the resulting frame is started as well.
 */
#include "Classes/character/RepeatedAnimation.h"

RepeatedAnimation::RepeatedAnimation(const std::string& folder, const nlohmann::json& sounds)
    : SoundAnimation(folder, sounds) {
    soundFrameStart_ = -1;
}

void RepeatedAnimation::play(const ui::ImageViewPtr& view) {
    repeatAgain_ = false;
    repeatAgainAfterEndFrame_ = false;
    // Worked out before the base play(), which resets currentFrame_ and already runs the first
    // tick. With a start frame of 20, a press at frame 20 counts only in repeatStartFrameMode.
    const bool past = repeatStartFrameMode_ ? currentFrame_ >= repeatStartFrame_ : currentFrame_ > repeatStartFrame_;
    isRepeatedAnimation_ = currentFrame_ < frameCount() && past;
    SoundAnimation::play(view);
}

SoundAnimation::Path RepeatedAnimation::nextFramePath() {
    if (isRepeatedAnimation_ || repeatAgain_) {
        currentFrame_ = repeatStartFrame_;
        isRepeatedAnimation_ = false;
        repeatAgain_ = false;
    }
    if (repeatAgainAfterEndFrame_ && currentFrame_ > repeatEndFrame_) {
        currentFrame_ = repeatStartFrame_;
        repeatAgainAfterEndFrame_ = false;
    }
    // At most one sound starts per frame; where frame numbers coincide, the loop sound wins.
    if (currentFrame_ == repeatSoundStartFrame_) SoundAnimation::playSound();
    else if (currentFrame_ == beforeRepeatSoundStart_) audioQueuePlayFile(beforeRepeatSoundPath_);
    else if (currentFrame_ == afterRepeatSoundStart_) audioQueuePlayFile(afterRepeatSoundPath_);
    return frameAt(currentFrame_);
}

void RepeatedAnimation::checkIfBetweenOtherAnimation(const std::shared_ptr<SoundAnimation>& other) {
    if (other.get() != this) resetCurrentFrame();
}
