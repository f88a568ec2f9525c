/*
 * Plays sounds in step with an animation's frames. setSoundsForFrame fills a map from frame number
 * to sound paths, and nextFramePath looks up currentFrame_ there after each base step.
 */
#include "Classes/character/SoundsAnimation.h"

#include "Classes/character/Random32.h"

SoundsAnimation::SoundsAnimation(const std::string& folder)
    : SoundAnimation(folder, nlohmann::json::array({nullptr})) {
    soundFrameStart_ = -1;
}

void SoundsAnimation::setSoundsForFrame(std::int32_t frame, const nlohmann::json& soundNames,
                                        bool usePermutations) {
    std::vector<std::string> paths;
    const nlohmann::json resolved = getSoundPathsFromNames(soundNames);
    if (resolved.is_array())
        for (const auto& p : resolved)
            if (p.is_string()) paths.push_back(p.get<std::string>());
    if (paths.empty()) {
        soundsByFrame_.erase(frame);
        return;
    }
    FrameSounds sounds;
    // The generator is built before the next statement moves the vector away; in the other order
    // it would receive an emptied list.
    if (usePermutations) sounds.cycle = std::make_unique<PermutationGenerator<std::string>>(paths);
    sounds.paths = std::move(paths);
    soundsByFrame_[frame] = std::move(sounds);
}

SoundAnimation::Path SoundsAnimation::nextFramePath() {
    // The base step comes first, so playSound sees currentFrame_ as that step leaves it.
    Path path = SoundAnimation::nextFramePath();
    playSound();
    return path;
}

void SoundsAnimation::playSound() {
    auto it = soundsByFrame_.find(currentFrame_);
    if (it == soundsByFrame_.end()) return;
    FrameSounds& sounds = it->second;
    // The modulo below never divides by zero, because setSoundsForFrame erases a frame rather than
    // storing an empty list.
    if (sounds.cycle) audioQueuePlayFile(sounds.cycle->nextObject());
    else audioQueuePlayFile(sounds.paths[random32() % sounds.paths.size()]);
}
