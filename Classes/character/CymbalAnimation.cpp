/*
 * Plays the clash from the frame step instead of from a timer: play only notes whether the press
 * came in mid-run, and the next nextFramePath acts on that note.
 */
#include "Classes/character/CymbalAnimation.h"

CymbalAnimation::CymbalAnimation(const std::string& folder, const nlohmann::json& sounds)
    : SoundAnimation(folder, sounds) {}

std::shared_ptr<CymbalAnimation> CymbalAnimation::animationWithFolder(const std::string& folder,
                                                                      const nlohmann::json& sounds) {
    return std::make_shared<CymbalAnimation>(folder, sounds);
}

void CymbalAnimation::play(const ui::ImageViewPtr& view) {
    isRepeatedAnimation_ = currentFrame_ > 0 && currentFrame_ < frameCount();
    SoundAnimation::play(view);
}

SoundAnimation::Path CymbalAnimation::nextFramePath() {
    // Pressed at frame 5, the next call jumps to 9; the call that finds 10 goes to 2, clears the
    // flag and so clashes again.
    if (isRepeatedAnimation_) {
        if (currentFrame_ == kLoopTo) {
            currentFrame_ = kClashFrame;
            isRepeatedAnimation_ = false;
        } else {
            currentFrame_ = kLoopFrom;
        }
    }
    if (currentFrame_ == kClashFrame) SoundAnimation::playSound();
    return frameAt(currentFrame_);
}
