#pragma once

// The pictures of the info screen: its row button, the settings arrow, the
// three big page buttons (toys, website, how to play), the page header and
// the tablet close button (also the video gallery's, in
// "KxResources.bundle/images/"). Phone variants ("name.png", "name@2x.png")
// and tablet variants ("name_ipad.png").

#include <vector>

#include "tools/skins/Skins.h"

namespace zibboskins {

constexpr SkinSize kAboutRow{300, 45};
constexpr SkinSize kAboutRowIpad{500, 70};
constexpr SkinSize kAboutArrow{14, 22};
constexpr SkinSize kAboutBig{300, 70};
constexpr SkinSize kAboutBigIpad{500, 90};
constexpr SkinSize kAboutHeader{320, 50};
constexpr SkinSize kAboutHeaderIpad{768, 100};
constexpr SkinSize kAboutCloseIpad{44, 44};

std::vector<SkinFile> aboutImages();

}  // namespace zibboskins
