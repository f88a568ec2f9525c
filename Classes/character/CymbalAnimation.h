#pragma once

#include "Classes/character/SoundAnimation.h"

// The cymbals: frames in order with the clash (the animation's sound) at
// frame 2. Pressed again while playing, they show frame 9 and then clash
// again from frame 2. The owner turns the engine's own sound start off (-1).
class CymbalAnimation : public SoundAnimation {
public:
    static constexpr std::int32_t kClashFrame = 2;
    static constexpr std::int32_t kLoopFrom = 9;
    static constexpr std::int32_t kLoopTo = 10;

    CymbalAnimation(const std::string& folder, const nlohmann::json& sounds);
    static std::shared_ptr<CymbalAnimation> animationWithFolder(const std::string& folder,
                                                                const nlohmann::json& sounds);

    void play(const ui::ImageViewPtr& view) override;
    Path nextFramePath() override;

    bool isRepeatedAnimation() const { return isRepeatedAnimation_; }

protected:
    bool isRepeatedAnimation_ = false;
};
