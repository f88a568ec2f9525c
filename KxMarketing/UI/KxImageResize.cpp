#include "KxMarketing/UI/KxImageResize.h"

#include <cmath>
#include <stdexcept>

#include "platform/ui/Window.h"

ui::ImagePtr KxImageResize::kximageByRotatingImage(const ui::ImagePtr& image, int orientation) {
    if (orientation < 0 || orientation > 7) throw std::logic_error("Invalid image orientation");
    if (!image || orientation == 0) return image;
    ui::Size s = image->size();
    double w = s.width, h = s.height;
    bool swap = orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
    ui::Size out = swap ? ui::Size{h, w} : ui::Size{w, h};
    // Maps the image's own coordinates into the new bitmap.
    ui::Transform t;
    switch (orientation) {
        case 1: t = {-1, 0, 0, -1, w, h}; break;      // half a turn
        case 2: t = {0, -1, 1, 0, 0, w}; break;       // quarter turn anticlockwise
        case 3: t = {0, 1, -1, 0, h, 0}; break;       // quarter turn clockwise
        case 4: t = {-1, 0, 0, 1, w, 0}; break;       // mirrored left to right
        case 5: t = {1, 0, 0, -1, 0, h}; break;       // mirrored top to bottom
        case 6: t = {0, 1, 1, 0, 0, 0}; break;        // mirrored, then a quarter turn anticlockwise
        case 7: t = {0, -1, -1, 0, h, w}; break;      // mirrored, then a quarter turn clockwise
        default: break;
    }
    return ui::drawImage(out, false, ui::Screen::scale(), [&](ui::GraphicsContext& ctx) {
        ctx.concat(t);
        image->drawInRect(ctx, ui::Rect(0, 0, w, h));
    });
}
