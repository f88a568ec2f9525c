#pragma once

// Makes the animation that replays the session recording. It lives in a
// library above the character screen, so the screen is handed a maker
// through the app context; without one the screen has no replay animation.
// Main thread only.

#include "Classes/character/SoundAnimation.h"

class ReplayAnimationMaker {
public:
    virtual ~ReplayAnimationMaker() = default;
    virtual SoundAnimationPtr makeReplayAnimation() = 0;
};
