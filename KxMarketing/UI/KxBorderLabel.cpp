/*
 * Draws the same text twice, first stroked in the border colour and then filled through the base
 * class, with sizes picked by device family.
 */
#include "KxMarketing/UI/KxBorderLabel.h"

#include "platform/foundation/DeviceProfile.h"

KxBorderLabel::KxBorderLabel(const ui::Rect& frame) : KxLabel(frame) {
    bool tablet = foundation::DeviceProfile::current().isTablet();
    setBackgroundColor(ui::Color::clear());
    setTextColor(ui::Color::rgb255(49, 82, 113));
    borderColor_ = ui::Color::rgb255(120, 167, 211);
    setTextAlignment(ui::TextAlignment::Center);
    setFont(ui::Font::boldSystemFont(tablet ? 36 : 29));
    setShadowOffset(ui::Size{0, 0});
    borderSize_ = tablet ? 20 : 15;
}

void KxBorderLabel::drawTextInRect(ui::GraphicsContext& ctx, const ui::Rect& rect) {
    // A stroke is centred on the glyph's edge, so its inner half covers the letters; filling
    // afterwards brings them back and leaves about half the width visible outside.
    ctx.setLineWidth(borderSize_);
    ctx.setLineJoin(ui::LineJoin::Round);
    ctx.setTextDrawingMode(ui::TextDrawingMode::Stroke);
    drawTextInRectWithColor(ctx, rect, borderColor_);
    ctx.setTextDrawingMode(ui::TextDrawingMode::Fill);
    KxLabel::drawTextInRect(ctx, rect);
}
