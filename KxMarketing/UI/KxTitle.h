#pragma once

#include "platform/ui/Image.h"

// The image category that tints an image.
class KxTitle {
public:
    // The image drawn into a new transparent bitmap of its size at the main
    // screen's scale, then the colour filled over it with the source-atop
    // blend: the colour wherever the image is not transparent, keeping its
    // alpha. None for no image.
    static ui::ImagePtr tintImageWithcColor(const ui::ImagePtr& image, ui::Color color);
};
