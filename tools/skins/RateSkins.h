#pragma once

// The rate dialog's skins: its panel, buttons and comment box, the star
// faces (plain, happy, sad, neutral; full and empty) under
// "KxResources.bundle/rateapp/", and the library's close buttons under
// "KxResources.bundle/images/". Each comes as "name.png" and "name@2x.png";
// the dialog's own images also as "name_ipad" at twice the size.

#include <vector>

#include "tools/skins/Skins.h"

namespace zibboskins {

constexpr SkinSize kRateBackground{60, 60};  // stretched from its middle
constexpr SkinSize kRateButton{120, 44};
constexpr SkinSize kRateTextField{60, 40};
constexpr SkinSize kRateStar{48, 48};
constexpr SkinSize kLibraryClose{30, 30};
constexpr SkinSize kLibraryCloseIpad{50, 50};

std::vector<SkinFile> rateImages();

}  // namespace zibboskins
