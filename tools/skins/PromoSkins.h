#pragma once

// The pictures of the promo video player (close, buy, full-version and
// replay buttons) and of the update banner (panel, button, arrow), phone
// and tablet names, each as "name.png" and "name@2x.png". Sizes in points.

#include <vector>

#include "tools/skins/Skins.h"

namespace zibboskins {

constexpr SkinSize kMediaClose{44, 44};
constexpr SkinSize kMediaCloseIpad{80, 80};
constexpr SkinSize kBuyMusic{96, 36};
constexpr SkinSize kBuyMusicIpad{160, 60};
constexpr SkinSize kFullMovie{90, 30};        // caps 41 x 14
constexpr SkinSize kFullMovieIpad{180, 60};   // caps 82 x 28
constexpr SkinSize kReplay{80, 80};
constexpr SkinSize kReplayIpad{160, 160};
constexpr SkinSize kBannerPanel{300, 100};
constexpr SkinSize kBannerPanelIpad{600, 200};
constexpr SkinSize kBannerButton{160, 40};
constexpr SkinSize kBannerButtonIpad{320, 80};
constexpr SkinSize kBannerArrow{40, 32};
constexpr SkinSize kBannerArrowIpad{80, 64};

std::vector<SkinFile> promoImages();

}  // namespace zibboskins
