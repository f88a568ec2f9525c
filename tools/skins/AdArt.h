#pragma once

// The ad layer's art, drawn with cairo: the "Ad" label tab shown beside a
// banner ("KxAds.bundle/ad_label.png" below a top banner,
// "KxAds.bundle/ad_label_bottom.png" above a bottom one, in the phone,
// "@2x" and tablet "_ipad" variants). Output is deterministic.

#include <string>
#include <vector>

#include "tools/skins/Skins.h"

namespace zibboskins {

// Label tab sizes in points (phone; tablets take the "_ipad" file, twice as big).
constexpr SkinSize kAdLabel{28, 13};

std::vector<SkinFile> adLabelImages();

}  // namespace zibboskins
