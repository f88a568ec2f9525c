/*
 * Picks the image to show, colours it if a tint is set, and places it in the view's bounds.
 * rectForContentMode() is pure geometry and draw() uses its result. The tinted copy is made on the
 * first draw that needs it and kept in tinted_. Each setter that changes an image, the highlight
 * or the tint drops that copy and marks the view changed, so the next draw builds it anew.
 */
#include "platform/ui/ImageView.h"

#include <algorithm>

namespace ui {

// A 100x50 image in 200x200 bounds at the origin has ratios 2 and 4. Fit takes 2 and gives 200x100
// at y 50; Fill takes 4 and gives 400x200 at x -100, beyond the bounds on both sides.
Rect rectForContentMode(ContentMode mode, Size c, const Rect& b) {
    double w = c.width, h = c.height;
    switch (mode) {
        case ContentMode::ScaleToFill:
        case ContentMode::Redraw:
            return b;
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            // An empty size would divide by zero below.
            if (w <= 0 || h <= 0) return b;
            double sx = b.width() / w, sy = b.height() / h;
            double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
            return {b.x() + (b.width() - w * s) / 2, b.y() + (b.height() - h * s) / 2, w * s, h * s};
        }
        default: break;
    }
    // The other modes keep the image's size. They start centred, and the switch then moves only
    // the axes the mode names.
    double x = b.x() + (b.width() - w) / 2, y = b.y() + (b.height() - h) / 2;
    switch (mode) {
        case ContentMode::Top: y = b.y(); break;
        case ContentMode::Bottom: y = b.maxY() - h; break;
        case ContentMode::Left: x = b.x(); break;
        case ContentMode::Right: x = b.maxX() - w; break;
        case ContentMode::TopLeft: x = b.x(); y = b.y(); break;
        case ContentMode::TopRight: x = b.maxX() - w; y = b.y(); break;
        case ContentMode::BottomLeft: x = b.x(); y = b.maxY() - h; break;
        case ContentMode::BottomRight: x = b.maxX() - w; y = b.maxY() - h; break;
        default: break;
    }
    return {x, y, w, h};
}

ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(ImagePtr image) : ImageView(image ? Rect(Point{0, 0}, image->size()) : Rect()) {
    image_ = std::move(image);
}

void ImageView::setImage(ImagePtr image) {
    image_ = std::move(image);
    tinted_.reset();
    markChanged();
}

void ImageView::setHighlightedImage(ImagePtr image) {
    highlightedImage_ = std::move(image);
    tinted_.reset();
    markChanged();
}

void ImageView::setHighlighted(bool on) {
    highlighted_ = on;
    tinted_.reset();
    markChanged();
}

void ImageView::setTintColor(std::optional<Color> c) {
    tint_ = c;
    tinted_.reset();
    markChanged();
}

void ImageView::draw(GraphicsContext& ctx, const Rect&) {
    ImagePtr img = (highlighted_ && highlightedImage_) ? highlightedImage_ : image_;
    if (!img) return;
    if (tint_) {
        if (!tinted_) {
            tinted_ = img->tinted(*tint_);
            // Gives the tinted copy the source's caps, so the resizable test below goes the same
            // way with and without a tint.
            if (img->isResizable()) tinted_ = tinted_->resizableImage(img->capInsets(), img->resizingMode());
        }
        img = tinted_;
    }
    Rect b = bounds();
    // Only these two modes hand the whole bounds to a resizable image; the others place it by its
    // size first.
    if (img->isResizable() && (contentMode() == ContentMode::ScaleToFill || contentMode() == ContentMode::Redraw)) {
        img->drawInRect(ctx, b);
        return;
    }
    Rect r = rectForContentMode(contentMode(), img->size(), b);
    bool clipNeeded = !b.contains(r);
    // An overhanging image is cut only when the view clips; otherwise it is drawn past the bounds.
    if (clipNeeded && clipsToBounds()) {
        ctx.saveState();
        ctx.clipToRect(b);
        img->drawInRect(ctx, r);
        ctx.restoreState();
    } else {
        img->drawInRect(ctx, r);
    }
}

// The highlighted image and the offered size play no part.
Size ImageView::sizeThatFits(Size) const { return image_ ? image_->size() : Size{0, 0}; }

}  // namespace ui
