/*
 * Places the text by moving the rectangle the base label computes for it, then drawing into that
 * rectangle.
 */
#include "Classes/recording/gallery/VerticallyAlignedLabel.h"

void VerticallyAlignedLabel::setVerticalAlignment(int alignment) {
    if (alignment == verticalAlignment_) return;
    verticalAlignment_ = alignment;
    markChanged();
}

ui::Rect VerticallyAlignedLabel::textRectForBounds(const ui::Rect& bounds, int numberOfLines) const {
    ui::Rect r = ui::Label::textRectForBounds(bounds, numberOfLines);
    // With bounds from y 10 and 100 high and text 20 high, the top is 10, the bottom 110 - 20 = 90
    // and the middle 10 + 80 / 2 = 50. Unknown values count as middle.
    switch (verticalAlignment_) {
        case kTop:
            r.origin.y = bounds.y();
            break;
        case kBottom:
            r.origin.y = bounds.maxY() - r.height();
            break;
        default:
            r.origin.y = bounds.y() + (bounds.height() - r.height()) / 2;
            break;
    }
    return r;
}

void VerticallyAlignedLabel::draw(ui::GraphicsContext& ctx, const ui::Rect&) {
    // The text is centred within its own rectangle, so placing that
    // rectangle places the text.
    ui::Rect r = textRectForBounds(bounds(), numberOfLines());
    r.origin.x = bounds().x();
    r.size.width = bounds().width();
    drawTextInRect(ctx, r);
}
