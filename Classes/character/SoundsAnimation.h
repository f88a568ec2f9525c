#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KxMarketing/Utils/PermutationGenerator.h"
#include "Classes/character/SoundAnimation.h"

// Sounds by frame: when a frame with sounds is taken, one of its sounds
// starts (a random one, or the next of a shuffled cycle).
class SoundsAnimation : public SoundAnimation {
public:
    explicit SoundsAnimation(const std::string& folder);

    // Resolves the names and keeps their paths for the frame (as a shuffled
    // cycle with `usePermutations`); no usable name removes the frame's
    // sounds.
    void setSoundsForFrame(std::int32_t frame, const nlohmann::json& soundNames, bool usePermutations);
    Path nextFramePath() override;
    void playSound() override;
    bool hasSoundsForFrame(std::int32_t frame) const { return soundsByFrame_.count(frame) != 0; }

private:
    struct FrameSounds {
        std::vector<std::string> paths;
        std::unique_ptr<PermutationGenerator<std::string>> cycle;
    };
    std::map<std::int32_t, FrameSounds> soundsByFrame_;
};
