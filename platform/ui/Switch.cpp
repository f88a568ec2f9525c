#include "platform/ui/Switch.h"

#include <cairo.h>

#include <cmath>

namespace ui {

Switch::Switch(const Rect& frame) : Control(Rect(frame.x(), frame.y(), 51, 31)) {}

void Switch::setOn(bool on, bool) {
    if (on_ == on) return;
    on_ = on;
    markChanged();
}

void Switch::endTracking(const Touch& touch, const Event&) {
    if (!isEnabled()) return;
    if (bounds().insetBy(-kTouchSlop, -kTouchSlop).contains(touch.locationInView(this))) {
        on_ = !on_;
        markChanged();
        sendActionsForControlEvents(ControlEvent::ValueChanged);
    }
}

void Switch::draw(GraphicsContext& ctx, const Rect&) {
    cairo_t* cr = ctx.cairo();
    Rect b = bounds();
    double a = ctx.alpha() * (isEnabled() ? 1.0 : 0.5);
    Color track = on_ ? onTint_ : Color::white(0.9);
    ctx.addRoundedRect(b, b.height() / 2);
    cairo_set_source_rgba(cr, track.r, track.g, track.b, track.a * a);
    cairo_fill(cr);
    double d = b.height() - 4;
    double x = on_ ? b.maxX() - 2 - d : b.x() + 2;
    cairo_arc(cr, x + d / 2, b.midY(), d / 2, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 1, 1, 1, a);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.15 * a);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
}

}  // namespace ui
