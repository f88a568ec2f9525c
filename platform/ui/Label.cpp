/*
 * Measures and draws one text with the label's font, colours and line settings. fontForWidth()
 * does the shrinking for both textRectForBounds() and drawing, so the two agree on the font;
 * sizeThatFits() measures with the full font. Setters store their value and mark the view changed,
 * and draw() passes the bounds through the overridable drawTextInRect().
 */
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

namespace ui {

Label::Label(const Rect& frame) : View(frame) {
    setUserInteractionEnabled(false);
    setOpaque(false);
}

void Label::setText(const std::string& text) {
    // Setting the same text again causes no redraw.
    if (text == text_) return;
    text_ = text;
    markChanged();
}
void Label::setFont(const Font& font) {
    font_ = font;
    markChanged();
}
void Label::setTextColor(Color c) { textColor_ = c; markChanged(); }
void Label::setShadowColor(Color c) { shadowColor_ = c; markChanged(); }
void Label::setShadowOffset(Size s) { shadowOffset_ = s; markChanged(); }
void Label::setTextAlignment(TextAlignment a) { alignment_ = a; markChanged(); }
void Label::setLineBreakMode(LineBreakMode m) { lineBreak_ = m; markChanged(); }
// Negative counts become 0, which means no limit.
void Label::setNumberOfLines(int n) { lines_ = std::max(0, n); markChanged(); }
void Label::setAdjustsFontSizeToFitWidth(bool on) { adjusts_ = on; markChanged(); }
void Label::setMinimumScaleFactor(double f) { minScale_ = std::clamp(f, 0.0, 1.0); markChanged(); }
void Label::setEnabled(bool on) { enabled_ = on; markChanged(); }
void Label::setHighlighted(bool on) { highlighted_ = on; markChanged(); }

Font Label::fontForWidth(double width) const {
    if (!adjusts_ || lines_ != 1 || text_.empty()) return font_;
    double size = font_.pointSize();
    // The floor is never under 1 point. With a 17-point font and a factor of 0.8 it is 13.6, so
    // the half-point steps end at 14 at the latest, since 13.5 would be below it.
    double minSize = std::max(1.0, minScale_ > 0 ? size * minScale_ : 1.0);
    Font f = font_;
    // Half-point steps down to the smallest size allowed.
    while (text::sizeWithFont(text_, f).width > width && f.pointSize() - 0.5 >= minSize - 1e-9)
        f = f.fontWithSize(f.pointSize() - 0.5);
    return f;
}

Rect Label::textRectForBounds(const Rect& bounds, int numberOfLines) const {
    // Empty text gives a zero-size rectangle at the left edge, half way down, whatever the
    // alignment.
    if (text_.empty()) return {bounds.x(), bounds.midY(), 0, 0};
    Font f = fontForWidth(bounds.width());
    Size s = numberOfLines == 1 ? text::sizeWithFont(text_, f)
                                : text::measure(text_, f, bounds.width(), lineBreak_, numberOfLines);
    // Capping the size at the bounds keeps the alignment offsets below from going negative.
    s.width = std::min(s.width, bounds.width());
    s.height = std::min(s.height, bounds.height());
    double x = bounds.x();
    if (alignment_ == TextAlignment::Center) x += (bounds.width() - s.width) / 2;
    if (alignment_ == TextAlignment::Right) x += bounds.width() - s.width;
    return {x, bounds.y() + (bounds.height() - s.height) / 2, s.width, s.height};
}

void Label::drawTextInRect(GraphicsContext& ctx, const Rect& rect) {
    Color color = textColor_;
    if (highlighted_ && !highlightedTextColor_.isClear()) color = highlightedTextColor_;
    // Disabled wins over highlighted, and keeps the alpha of the normal text colour.
    if (!enabled_) color = Color::gray().withAlpha(textColor_.a);
    drawTextInRectWithColor(ctx, rect, color);
}

void Label::drawTextInRectWithColor(GraphicsContext& ctx, const Rect& rect, Color color) {
    if (text_.empty()) return;
    Font f = fontForWidth(rect.width());
    Size s = lines_ == 1 ? text::sizeWithFont(text_, f) : text::measure(text_, f, rect.width(), lineBreak_, lines_);
    double h = std::min(s.height, rect.height());
    if (lines_ == 1) h = s.height;  // one line is centred even when taller
    // The full width is passed on because drawText() gets the alignment itself.
    Rect textRect(rect.x(), rect.y() + (rect.height() - h) / 2, rect.width(), h);
    ctx.saveState();
    ctx.setColor(color);
    // A shadow already set on the context takes precedence over the label's own.
    if (!ctx.shadow() && !shadowColor_.isClear()) ctx.setShadow(Shadow{shadowOffset_, 0, shadowColor_});
    ctx.drawText(text_, textRect, f, alignment_, lineBreak_, lines_);
    ctx.restoreState();
}

void Label::draw(GraphicsContext& ctx, const Rect&) { drawTextInRect(ctx, bounds()); }

Size Label::sizeThatFits(Size size) const {
    if (text_.empty()) return {0, 0};
    // One line reports its full width, even beyond the width offered.
    if (lines_ == 1) return text::sizeWithFont(text_, font_);
    // A width of zero or less is passed on as -1, not as a real width.
    double w = size.width > 0 ? size.width : -1;
    return text::measure(text_, font_, w, lineBreak_, lines_);
}

}  // namespace ui
