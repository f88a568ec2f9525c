#pragma once

// Zibbo's animations: every frame folder of the character, its frames as
// poses of the cat, and the sounds it plays.

#include <string>
#include <vector>

#include "tools/zibbo-art/ZibboCat.h"

namespace zibboart {

struct AnimationSpec {
    std::string folder;               // frame folder name
    std::vector<Pose> frames;         // one pose per frame, in play order
    std::vector<std::string> sounds;  // sound names the animation may play (none: silent)
    std::string shows;                // what the animation shows, in a few words
};

// Every animation of the character, in a fixed order.
const std::vector<AnimationSpec>& zibboAnimations();
const AnimationSpec* findAnimation(const std::string& folder);

// The talk animation's mouth frame for a level (0 closed .. 15 widest).
Pose talkPose(int level);

// Every sound name the animations use (including those started by the
// special animations themselves), sorted.
std::vector<std::string> zibboSoundNames();

// Frame file name for frame index i: "0000.jpg", "0001.jpg", ...
std::string frameFileName(int index);

}  // namespace zibboart
