#pragma once

// Zibbo's character screen: the main screen with this character's table of
// animations, touch zones and sounds (filled in with the screen's work).

#include "Classes/character/PurrvoViewController.h"

class MewzieViewController : public PurrvoViewController {
public:
    static constexpr int kPlaybackUpsampleFactor = 4;
    int playbackUpsampleFactor() const override { return kPlaybackUpsampleFactor; }
};
