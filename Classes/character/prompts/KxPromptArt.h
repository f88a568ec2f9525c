#pragma once

// Small picture helpers the prompts share.

#include <algorithm>

#include "platform/ui/Image.h"

namespace kxprompts {

// Stretchable around its central pixel: caps of half the size less a point.
inline ui::ImagePtr stretchAtCentre(const ui::ImagePtr& image) {
    if (!image) return image;
    ui::Size s = image->size();
    double v = std::max(0.0, s.height / 2 - 1), h = std::max(0.0, s.width / 2 - 1);
    return image->resizableImage(ui::EdgeInsets{v, h, v, h}, ui::ResizingMode::Stretch);
}

}  // namespace kxprompts
