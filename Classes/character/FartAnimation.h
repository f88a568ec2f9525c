#pragma once

#include "Classes/character/CymbalAnimation.h"

// A fart with one of its sounds chosen at random at each press, started at
// frame 3. The third sound is the long one: frames 4 and 5 then play six
// times in all before frame 6 and the rest.
class FartAnimation : public CymbalAnimation {
public:
    static constexpr std::int32_t kSoundFrame = 3;
    static constexpr std::int32_t kLoopStart = 4;
    static constexpr std::int32_t kLoopEnd = 6;
    static constexpr std::int32_t kLongSoundIndex = 2;
    static constexpr std::int32_t kLongExtraLoops = 5;

    FartAnimation(const std::string& folder, const nlohmann::json& sounds);
    static std::shared_ptr<FartAnimation> animationWithFolder(const std::string& folder,
                                                              const nlohmann::json& sounds);

    void play(const ui::ImageViewPtr& view) override;
    Path nextFramePath() override;

    std::int32_t fartCounter() const { return fartCounter_; }
    std::int32_t fartSoundIndex() const { return fartSoundIndex_; }

private:
    std::int32_t fartCounter_ = 0;
    std::int32_t fartSoundIndex_ = 0;
};
