/*
 * Adds a second sound to the base animation when its frame step reaches the pouring frame, and
 * leaves the frame number as it found it.
 */
#include "Classes/character/DrinkAnimation.h"

DrinkAnimation::DrinkAnimation(const std::string& folder, const nlohmann::json& sounds)
    : SoundAnimation(folder, sounds) {}

std::shared_ptr<DrinkAnimation> DrinkAnimation::animationWithFolder(const std::string& folder,
                                                                    const std::string& sound) {
    // The base class takes a list of sounds, so the single one is wrapped.
    return std::make_shared<DrinkAnimation>(folder, nlohmann::json::array({sound}));
}

SoundAnimation::Path DrinkAnimation::nextFramePath() {
    if (currentFrame_ == kPourFrame) audioQueuePlayFile(getSoundPath("pour_milk"));
    return frameAt(currentFrame_);
}
