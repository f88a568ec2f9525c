/*
 * Lets a press during the sounding part of a scratch restart that part: play() notes the repeat,
 * and nextFramePath() then jumps and starts the sound.
 */
#include "Classes/character/ScratchAnimation.h"

ScratchAnimation::ScratchAnimation(const std::string& folder, const nlohmann::json& sounds)
    : SoundAnimation(folder, sounds) {}

std::shared_ptr<ScratchAnimation> ScratchAnimation::animationWithFolder(const std::string& folder,
                                                                        const nlohmann::json& sounds) {
    return std::make_shared<ScratchAnimation>(folder, sounds);
}

void ScratchAnimation::play(const ui::ImageViewPtr& view) {
    // Must come before the base play(), which resets currentFrame_. Frame 20 itself does not count
    // as past.
    isRepeatedAnimation_ = currentFrame_ > kLoopFrame && currentFrame_ < frameCount();
    SoundAnimation::play(view);
}

SoundAnimation::Path ScratchAnimation::nextFramePath() {
    if (isRepeatedAnimation_) {
        currentFrame_ = kLoopFrame;
        isRepeatedAnimation_ = false;
    }
    if (currentFrame_ == kLoopFrame) SoundAnimation::playSound();
    return frameAt(currentFrame_);
}
