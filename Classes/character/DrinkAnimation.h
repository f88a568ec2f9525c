#pragma once

#include "Classes/character/SoundAnimation.h"

// Drinking milk: the frames in order, with the pouring sound "pour_milk"
// started at frame 17 besides the animation's own sound.
class DrinkAnimation : public SoundAnimation {
public:
    static constexpr std::int32_t kPourFrame = 17;

    DrinkAnimation(const std::string& folder, const nlohmann::json& sounds);
    static std::shared_ptr<DrinkAnimation> animationWithFolder(const std::string& folder, const std::string& sound);

    Path nextFramePath() override;
};
