#pragma once

// The pictures of the prompts: the grown-up gate's entry field, keys, clear
// and close buttons (the phone close button also in the library's bundle,
// for the video gallery); the child-mode bubble; the microphone popups' panel,
// button, icons and settings path; the app icon; the tap alert's
// background. Sizes in points of the phone variants ("name.png" and
// "name@2x.png"); tablet variants where the prompts load them.

#include <vector>

#include "tools/skins/Skins.h"

namespace zibboskins {

constexpr SkinSize kGateField{60, 44};
constexpr SkinSize kGateKey{52, 52};
constexpr SkinSize kGateClear{28, 28};
constexpr SkinSize kGateClose{30, 30};
// The bubble ends left of the info button (50 points from the right edge of
// a phone, 100 of a tablet) with its tail towards it.
constexpr SkinSize kChildModeBubble{264, 60};
constexpr SkinSize kChildModeBubbleIpad{660, 96};
constexpr SkinSize kMicPopup{280, 132};
constexpr SkinSize kMicButton{100, 36};
constexpr SkinSize kMicCharacterIcon{80, 80};
constexpr SkinSize kMicSettingsIcon{40, 40};
constexpr SkinSize kMicArrow{12, 14};
constexpr SkinSize kMicOnSwitch{51, 31};
constexpr SkinSize kTapAlert{260, 110};

std::vector<SkinFile> promptImages();

}  // namespace zibboskins
