/*
 * Sets the look of the sharing views' text once, in the constructor, and casts its shadow at draw
 * time, around the base class's own drawing.
 */
#include "Classes/sharing/views/KxSharingLabel.h"

#include "platform/foundation/DeviceProfile.h"


KxSharingLabel::KxSharingLabel(const ui::Rect& frame) : KxSharingLabel(frame, foundation::isTablet() ? 28 : 20) {}

KxSharingLabel::KxSharingLabel(const ui::Rect& frame, double fontSize) : KxLabel(frame) {
    setBackgroundColor(ui::Color::clear());
    setTextColor(ui::Color::white());
    setTextAlignment(ui::TextAlignment::Center);
    setNumberOfLines(0);
    setLineBreakMode(ui::LineBreakMode::WordWrap);
    setFont(ui::Font::boldSystemFont(fontSize));
}

void KxSharingLabel::drawTextInRect(ui::GraphicsContext& ctx, const ui::Rect& rect) {
    // The shadow belongs to the context's state, so it is set between save and restore; without
    // the pair, whatever is drawn next in this context would cast it too.
    ctx.saveState();
    bool tablet = foundation::isTablet();
    ctx.setShadow(ui::Shadow{ui::Size{0, tablet ? 2.0 : 1.0}, tablet ? 3.0 : 1.5, ui::Color::black(0.6)});
    KxLabel::drawTextInRect(ctx, rect);
    ctx.restoreState();
}

void KxSharingLabel::updateTextWithFontSizeAdjustment(const std::string& text) {
    setText(text);
    adjustFontSizeToFit();
}
