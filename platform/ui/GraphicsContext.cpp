/*
 * Paints rectangles and text through a cairo context and renders drawing callbacks into new
 * bitmaps. Colours, alpha, text mode and shadow wait in a separate state record and reach cairo at
 * the moment of drawing, while line width, join, operator, matrix and clip live in cairo itself,
 * so saving and restoring must move both halves together. Text becomes a pango layout that is
 * measured, clipped by height and painted over its shadow. The bitmap renderer lends a context to
 * the callback and wraps the finished pixels as an image.
 */
#include "platform/ui/GraphicsContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Image.h"
#include "platform/ui/PixelBuffers.h"
#include "platform/ui/TextLayout.h"

namespace ui {

// The cairo context is borrowed: no reference is taken here, so it must outlive this object.
GraphicsContext::GraphicsContext(cairo_t* cr) : cr_(cr) {}

void GraphicsContext::saveState() {
    cairo_save(cr_);
    stack_.push_back(state_);
}

void GraphicsContext::restoreState() {
    // An unmatched restore is ignored; passing it on would put the cairo context into an error
    // state in which it stops drawing.
    if (stack_.empty()) return;
    cairo_restore(cr_);
    state_ = stack_.back();
    stack_.pop_back();
}

void GraphicsContext::setFillColor(Color c) { state_.fill = c; }
void GraphicsContext::setStrokeColor(Color c) { state_.stroke = c; }
void GraphicsContext::setLineWidth(double w) { cairo_set_line_width(cr_, w); }
double GraphicsContext::lineWidth() const { return cairo_get_line_width(cr_); }

void GraphicsContext::setLineJoin(LineJoin join) {
    switch (join) {
        case LineJoin::Miter: cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER); break;
        case LineJoin::Round: cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND); break;
        case LineJoin::Bevel: cairo_set_line_join(cr_, CAIRO_LINE_JOIN_BEVEL); break;
    }
}

void GraphicsContext::setBlendMode(BlendMode mode) {
    cairo_operator_t op = CAIRO_OPERATOR_OVER;
    switch (mode) {
        case BlendMode::Normal: op = CAIRO_OPERATOR_OVER; break;
        case BlendMode::SourceAtop: op = CAIRO_OPERATOR_ATOP; break;
        case BlendMode::SourceIn: op = CAIRO_OPERATOR_IN; break;
        case BlendMode::DestinationIn: op = CAIRO_OPERATOR_DEST_IN; break;
        case BlendMode::DestinationOut: op = CAIRO_OPERATOR_DEST_OUT; break;
        case BlendMode::Copy: op = CAIRO_OPERATOR_SOURCE; break;
        case BlendMode::Clear: op = CAIRO_OPERATOR_CLEAR; break;
        case BlendMode::Multiply: op = CAIRO_OPERATOR_MULTIPLY; break;
    }
    cairo_set_operator(cr_, op);
}

void GraphicsContext::translate(double x, double y) { cairo_translate(cr_, x, y); }
void GraphicsContext::scale(double sx, double sy) { cairo_scale(cr_, sx, sy); }
void GraphicsContext::rotate(double radians) { cairo_rotate(cr_, radians); }

void GraphicsContext::concat(const Transform& t) {
    // cairo stores xx, yx, xy, yy, x0, y0, the same order as a, b, c, d, tx, ty. cairo_transform
    // applies the new matrix before the current one, as Transform::scaled() does.
    cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
    cairo_transform(cr_, &m);
}

void GraphicsContext::clipToRect(const Rect& r) {
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    cairo_clip(cr_);
}

void GraphicsContext::addRoundedRect(const Rect& r, double radius) {
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // A 40 by 20 rectangle with radius 15 gets k = 10, so opposite arcs meet instead of crossing.
    const double k = std::min({radius, w / 2, h / 2});
    // Starts without a current point; otherwise cairo_arc would draw a line from the previous path
    // to the first corner. Between the arcs that same joining line forms the straight sides.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x + w - k, y + k, k, -M_PI / 2, 0);
    cairo_arc(cr_, x + w - k, y + h - k, k, 0, M_PI / 2);
    cairo_arc(cr_, x + k, y + h - k, k, M_PI / 2, M_PI);
    cairo_arc(cr_, x + k, y + k, k, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
}

void GraphicsContext::clipToRoundedRect(const Rect& r, double radius) {
    cairo_new_path(cr_);
    addRoundedRect(r, radius);
    cairo_clip(cr_);
}

void GraphicsContext::fillRect(const Rect& r) {
    Color c = state_.fill;
    // Alpha is multiplied in at drawing time, so setAlpha() works before or after setFillColor():
    // a fill alpha of 0.5 under a context alpha of 0.5 paints at 0.25.
    cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a * state_.alpha);
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    cairo_fill(cr_);
}

void GraphicsContext::strokeRect(const Rect& r) {
    Color c = state_.stroke;
    cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a * state_.alpha);
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    cairo_stroke(cr_);
}

void GraphicsContext::clearRect(const Rect& r) {
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
    cairo_fill(cr_);
    cairo_restore(cr_);
}

namespace {

// The layout with its top-left corner at (x, y).
void paintLayout(cairo_t* cr, PangoLayout* layout, double x, double y, TextDrawingMode mode, Color fill, Color stroke,
                 double alpha) {
    cairo_new_path(cr);
    cairo_move_to(cr, x, y);
    if (mode == TextDrawingMode::Fill) {
        cairo_set_source_rgba(cr, fill.r, fill.g, fill.b, fill.a * alpha);
        pango_cairo_show_layout(cr, layout);
        return;
    }
    pango_cairo_layout_path(cr, layout);
    if (mode == TextDrawingMode::FillStroke) {
        cairo_set_source_rgba(cr, fill.r, fill.g, fill.b, fill.a * alpha);
        cairo_fill_preserve(cr);
    }
    cairo_set_source_rgba(cr, stroke.r, stroke.g, stroke.b, stroke.a * alpha);
    cairo_stroke(cr);
}

}  // namespace

Size GraphicsContext::drawText(const std::string& text, const Rect& rect, const Font& font,
                               TextAlignment alignment, LineBreakMode mode, int maxLines) {
    if (text.empty()) return {};
    bool truncating = mode == LineBreakMode::TruncateHead || mode == LineBreakMode::TruncateMiddle ||
                      mode == LineBreakMode::TruncateTail;
    bool singleLine = maxLines == 1;
    // Without a wrap width (-1) the line may run past the rectangle, and pango has no width to
    // align in. Alignment is then done by hand below: a 60 point line in a 100 point rectangle
    // moves by 20 for Center and 40 for Right.
    double width = (singleLine && !truncating) ? -1 : rect.width();
    auto layout = detail::createLayout(text, font, width, mode, alignment, maxLines,
                                       singleLine || !truncating ? -1 : rect.height());
    Size size = detail::layoutSize(layout.get());
    double x = rect.x();
    if (width < 0) {
        if (alignment == TextAlignment::Center) x += (rect.width() - size.width) / 2;
        if (alignment == TextAlignment::Right) x += rect.width() - size.width;
    }
    cairo_save(cr_);
    if (!singleLine) {
        // Only the lines that fit the rectangle's height are shown.
        double fitBottom = 0;
        PangoLayoutIter* it = pango_layout_get_iter(layout.get());
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(it, nullptr, &logical);
            double bottom = (logical.y + logical.height) / double(PANGO_SCALE);
            // Half a point of slack absorbs rounding, and the fitBottom test lets the first line
            // through however small the rectangle is. With lines of 20 points in a height of 45,
            // the bottoms are 20, 40 and 60, so fitBottom stays at 40.
            if (bottom > rect.height() + 0.5 && fitBottom > 0) break;
            fitBottom = bottom;
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
        // Room for strokes, overhanging glyphs and the shadow above and below the lines. Sideways
        // the clip is practically open, because the height alone should cut text.
        double m = 4 + std::max(0.0, lineWidth());
        if (state_.shadow) m += std::fabs(state_.shadow->offset.height) + state_.shadow->blur;
        cairo_rectangle(cr_, rect.x() - 1e4, rect.y() - m, 2e4 + rect.width(), fitBottom + 2 * m);
        cairo_clip(cr_);
    }
    if (state_.shadow && !state_.shadow->color.isClear()) {
        const Shadow& sh = *state_.shadow;
        Color c = sh.color;
        // The shadow is painted without its own alpha into a group and then laid down once with
        // it, so a fill under a stroke does not darken it twice.
        cairo_push_group(cr_);
        if (sh.blur <= 0) {
            paintLayout(cr_, layout.get(), x + sh.offset.width, rect.y() + sh.offset.height, state_.textMode,
                        c.withAlpha(1), c.withAlpha(1), 1);
        } else {
            // A soft shadow: the text drawn at points around the offset.
            double r = sh.blur / 2;
            // Eight passes on a circle of half the blur plus one in the centre (i == n), each at a
            // quarter alpha. Where all nine overlap, plain fills add up to 1 - 0.75^9, about 0.92;
            // towards the rim fewer passes meet and the shadow fades.
            const int n = 8;
            for (int i = 0; i <= n; ++i) {
                double dx = 0, dy = 0;
                if (i < n) {
                    dx = r * std::cos(2 * M_PI * i / n);
                    dy = r * std::sin(2 * M_PI * i / n);
                }
                paintLayout(cr_, layout.get(), x + sh.offset.width + dx, rect.y() + sh.offset.height + dy,
                            state_.textMode, c.withAlpha(0.25), c.withAlpha(0.25), 1);
            }
        }
        cairo_pop_group_to_source(cr_);
        cairo_paint_with_alpha(cr_, c.a * state_.alpha);
    }
    paintLayout(cr_, layout.get(), x, rect.y(), state_.textMode, state_.fill, state_.stroke, state_.alpha);
    cairo_restore(cr_);
    // cairo_restore() does not bring back the path, so the current point left by the text is
    // removed here.
    cairo_new_path(cr_);
    return size;
}

ImagePtr drawImage(Size size, bool opaque, double scale, const std::function<void(GraphicsContext&)>& draw) {
    if (scale <= 0) scale = foundation::DeviceProfile::current().scale;
    int w = std::max(0, static_cast<int>(std::ceil(size.width * scale - 1e-9)));
    int h = std::max(0, static_cast<int>(std::ceil(size.height * scale - 1e-9)));
    cairo_surface_t* surface = newImageSurface(w, h);
    cairo_t* cr = cairo_create(surface);
    if (opaque) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    }
    cairo_scale(cr, scale, scale);
    {
        GraphicsContext ctx(cr);
        if (draw) draw(ctx);
    }
    cairo_destroy(cr);
    if (opaque) {
        // Whatever was drawn with alpha lies on black; the bitmap has none.
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
            // Operators such as Clear can lower the alpha of the black background. The pixels are
            // premultiplied, so setting alpha to 0xff alone composes them over black: 0x80800000
            // becomes 0xff800000.
            for (int x = 0; x < w; ++x) row[x] |= 0xff000000u;
        }
        cairo_surface_mark_dirty(surface);
    }
    ImagePtr image = Image::withSurface(surface, scale);
    cairo_surface_destroy(surface);
    return image;
}

}  // namespace ui
