/*
 * Draws a wheel of twelve fading spokes and turns it by redrawing. While animating, a repeating
 * timer marks the view changed twelve times a second, and draw() derives the leading spoke from
 * the run loop's clock, so no frame counter is kept. The timer id doubles as the animation state,
 * zero meaning stopped.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <cairo.h>

#include <cmath>

namespace ui {

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style) : View(Rect()), style_(style) {
    setUserInteractionEnabled(false);
    setStyle(style);
    setHidden(true);
}

ActivityIndicatorView::~ActivityIndicatorView() {
    if (timer_) foundation::RunLoop::main().invalidate(timer_);
}

void ActivityIndicatorView::setStyle(ActivityIndicatorStyle s) {
    style_ = s;
    color_ = s == ActivityIndicatorStyle::Gray ? Color::gray() : Color::white();
    Size size = sizeThatFits({});
    // The centre is read before the bounds change and put back afterwards, so a change from 20 to
    // 37 points grows the wheel in place.
    Point c = center();
    setBounds(Rect(0, 0, size.width, size.height));
    setCenter(c);
}

Size ActivityIndicatorView::sizeThatFits(Size) const {
    double d = style_ == ActivityIndicatorStyle::WhiteLarge ? 37 : 20;
    return {d, d};
}

void ActivityIndicatorView::setHidesWhenStopped(bool on) {
    hidesWhenStopped_ = on;
    if (!isAnimating()) setHidden(on);
}

void ActivityIndicatorView::startAnimating() {
    // A second start would overwrite the id of the running timer, which could then no longer be
    // invalidated.
    if (timer_) return;
    setHidden(false);
    timer_ = foundation::RunLoop::main().scheduleTimer(1.0 / 12, true, [] { View::markChanged(); }, this);
    markChanged();
}

void ActivityIndicatorView::stopAnimating() {
    if (!timer_) return;
    foundation::RunLoop::main().invalidate(timer_);
    timer_ = 0;
    if (hidesWhenStopped_) setHidden(true);
    markChanged();
}

void ActivityIndicatorView::draw(GraphicsContext& ctx, const Rect&) {
    cairo_t* cr = ctx.cairo();
    Rect b = bounds();
    double r = std::min(b.width(), b.height()) / 2;
    int lead = isAnimating() ? static_cast<int>(std::floor(foundation::RunLoop::main().now() * 12)) % 12 : 0;
    cairo_save(cr);
    cairo_translate(cr, b.midX(), b.midY());
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, r * 0.18);
    for (int i = 0; i < 12; ++i) {
        // Steps since spoke i was the leading one, kept in 0 to 11: lead 2 and i 5 give 9, hence
        // an opacity factor of 1 - 9/12 * 0.8 = 0.4.
        double age = ((lead - i) % 12 + 12) % 12;
        double a = 1.0 - age / 12.0 * 0.8;
        double ang = i * M_PI / 6 - M_PI / 2;
        cairo_set_source_rgba(cr, color_.r, color_.g, color_.b, color_.a * a * ctx.alpha());
        cairo_move_to(cr, std::cos(ang) * r * 0.5, std::sin(ang) * r * 0.5);
        cairo_line_to(cr, std::cos(ang) * r * 0.9, std::sin(ang) * r * 0.9);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

}  // namespace ui
