#pragma once

#include "Classes/character/SoundAnimation.h"

// Scratching the screen: frames 0..19 silent, the sound from frame 20 on. A
// press after frame 20 of a running scratch jumps back to frame 20 with the
// sound; an earlier press starts again from frame 0. The owner turns the
// engine's own sound start off (-1).
class ScratchAnimation : public SoundAnimation {
public:
    static constexpr std::int32_t kLoopFrame = 20;

    ScratchAnimation(const std::string& folder, const nlohmann::json& sounds);
    static std::shared_ptr<ScratchAnimation> animationWithFolder(const std::string& folder,
                                                                 const nlohmann::json& sounds);

    void play(const ui::ImageViewPtr& view) override;
    Path nextFramePath() override;

    bool isRepeatedAnimation() const { return isRepeatedAnimation_; }

private:
    bool isRepeatedAnimation_ = false;
};
