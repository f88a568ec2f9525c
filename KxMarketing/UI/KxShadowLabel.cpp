/*
 * Draws white bold text that shrinks to its width, with a soft dark shadow set at drawing time.
 */
#include "KxMarketing/UI/KxShadowLabel.h"

KxShadowLabel::KxShadowLabel(const ui::Rect& frame, int fontSize) : ui::Label(frame) {
    setTextColor(ui::Color::white());
    setBackgroundColor(ui::Color::clear());
    setFont(ui::Font::boldSystemFont(fontSize));
    setAdjustsFontSizeToFitWidth(true);
}

void KxShadowLabel::drawTextInRect(ui::GraphicsContext& ctx, const ui::Rect& rect) {
    // Saving and restoring the state keeps the shadow from reaching whatever is drawn next in this
    // context.
    ctx.saveState();
    ctx.setShadow(ui::Shadow{ui::Size{0, 1}, 3, ui::Color::black(0.8)});
    ui::Label::drawTextInRect(ctx, rect);
    ctx.restoreState();
}
