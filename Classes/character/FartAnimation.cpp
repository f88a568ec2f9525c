/*
 * Draws the sound and the number of extra loops at the press, then uses both in the frame step.
 * That step replaces the cymbals' one, so the repeat flag set by CymbalAnimation::play moves no
 * frames here.
 */
#include "Classes/character/FartAnimation.h"

#include "Classes/character/Random32.h"

FartAnimation::FartAnimation(const std::string& folder, const nlohmann::json& sounds)
    : CymbalAnimation(folder, sounds) {}

std::shared_ptr<FartAnimation> FartAnimation::animationWithFolder(const std::string& folder,
                                                                  const nlohmann::json& sounds) {
    return std::make_shared<FartAnimation>(folder, sounds);
}

void FartAnimation::play(const ui::ImageViewPtr& view) {
    if (soundIDs_.is_array() && !soundIDs_.empty()) {
        fartSoundIndex_ = static_cast<std::int32_t>(random32() % soundIDs_.size());
        // Each press sets the counter afresh, so a short sound chosen during a long one ends the
        // looping.
        fartCounter_ = fartSoundIndex_ == kLongSoundIndex ? kLongExtraLoops : 0;
    }
    CymbalAnimation::play(view);
}

SoundAnimation::Path FartAnimation::nextFramePath() {
    // With the counter at 5, frame 6 is turned back to 4 five times and shown on the sixth
    // arrival.
    if (currentFrame_ == kLoopEnd && fartCounter_ >= 1) {
        --fartCounter_;
        currentFrame_ = kLoopStart;
    }
    if (currentFrame_ == kSoundFrame && soundIDs_.is_array() && fartSoundIndex_ >= 0 &&
        static_cast<std::size_t>(fartSoundIndex_) < soundIDs_.size()) {
        const auto& sound = soundIDs_[static_cast<std::size_t>(fartSoundIndex_)];
        if (sound.is_string()) audioQueuePlayFile(sound.get<std::string>());
    }
    return frameAt(currentFrame_);
}
