/*
 * Tints an image by drawing it and then filling its rectangle with a colour.
 */
#include "KxMarketing/UI/KxTitle.h"

#include "platform/ui/Window.h"

ui::ImagePtr KxTitle::tintImageWithcColor(const ui::ImagePtr& image, ui::Color color) {
    if (!image) return nullptr;
    ui::Size size = image->size();
    return ui::drawImage(size, false, ui::Screen::scale(), [&](ui::GraphicsContext& ctx) {
        ui::Rect r(0, 0, size.width, size.height);
        image->drawInRect(ctx, r);
        ctx.setFillColor(color);
        // Set after the image is drawn, so that it affects the fill alone.
        ctx.setBlendMode(ui::BlendMode::SourceAtop);
        ctx.fillRect(r);
    });
}
