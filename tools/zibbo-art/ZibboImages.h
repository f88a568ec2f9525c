#pragma once

// The images of the character screen (action, record, info and video
// buttons, badge, count-down plate) and of the first-run screen (background,
// the two figures, the progress box), per device family under the names the
// screens load.

#include <string>
#include <vector>

#include "tools/zibbo-art/ZibboRender.h"

namespace zibboart {

struct ImageFile {
    std::string name;
    int width = 0, height = 0;  // pixels
    Bytes data;                 // PNG, or JPEG for ".jpg" names
};

std::vector<ImageFile> screenImages();

// The touch zones of the character screen laid on the drawn cat, in points
// of the screen's interface layout: "phone" (320 x 480 points; the
// 320 x 512-point frame sits bottom-aligned, 32 points above the top edge)
// and "tablet" (768 x 1024 points). A JSON document.
std::string touchZonesJson();

}  // namespace zibboart
