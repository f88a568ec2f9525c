#pragma once

#include "platform/ui/Image.h"

// The image category `Resize`: an image turned or mirrored by an orientation
// code.
class KxImageResize {
public:
    // Code 0 answers the image itself; 1 half a turn; 2 a quarter turn
    // anticlockwise and 3 clockwise (width and height exchanged); 4 mirrored
    // left to right, 5 top to bottom; 6 and 7 mirrored and turned a quarter
    // (anticlockwise, clockwise). Redrawn at the screen's scale. Any other
    // code throws std::logic_error("Invalid image orientation").
    static ui::ImagePtr kximageByRotatingImage(const ui::ImagePtr& image, int orientation);
};
