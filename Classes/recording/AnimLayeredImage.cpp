/*
 * Tells whether an output frame has an overlay to show, and draws merged and plain pictures.
 */
#include "Classes/recording/AnimLayeredImage.h"

#include <algorithm>

#include "platform/ui/GraphicsContext.h"

bool AnimLayeredImage::hasLayers() const {
    return std::any_of(layeredImages.begin(), layeredImages.end(),
                       [](const AnimRecordingImage& i) { return !i.isNullImage(); });
}

ui::ImagePtr AnimLayeredImage::mergeImage(const ui::ImagePtr& image, const ui::ImagePtr& over, ui::Point position,
                                          double alpha) {
    if (!image) return nullptr;
    return ui::drawImage(image->size(), false, image->scale(), [&](ui::GraphicsContext& ctx) {
        image->drawAtPoint(ctx, ui::Point{0, 0});
        if (over) over->drawAtPoint(ctx, position, alpha);
    });
}

ui::ImagePtr AnimLayeredImage::makeBlankImage(ui::Color color, ui::Size size) {
    // Written as a negated comparison so that a size that is not a number is refused too.
    if (!(size.width > 0) || !(size.height > 0)) return nullptr;
    // Opaque just for a full alpha; at scale 1 a point is one pixel.
    return ui::drawImage(size, color.a >= 1.0, 1.0, [&](ui::GraphicsContext& ctx) {
        ctx.setFillColor(color);
        ctx.fillRect(ui::Rect(0, 0, size.width, size.height));
    });
}
