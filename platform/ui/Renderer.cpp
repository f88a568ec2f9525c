#include "platform/ui/Renderer.h"

#include <cairo.h>

#include "platform/ui/Window.h"

namespace ui {
namespace {

void drawTree(GraphicsContext& ctx, View& v, bool root) {
    double alpha = v.presentationAlpha();
    if (!root && (v.isHidden() || alpha <= 0)) return;
    cairo_t* cr = ctx.cairo();
    Rect b = v.presentationBounds();
    ctx.saveState();
    if (root) {
        ctx.translate(-b.x(), -b.y());
    } else {
        Point c = v.presentationCenter();
        ctx.translate(c.x, c.y);
        ctx.concat(v.presentationTransform());
        ctx.translate(-(b.x() + b.width() / 2), -(b.y() + b.height() / 2));
    }
    bool group = alpha < 1.0;
    if (group) cairo_push_group(cr);
    if (v.clipsToBounds() && v.cornerRadius() > 0)
        ctx.clipToRoundedRect(b, v.cornerRadius());
    else if (v.clipsToBounds())
        ctx.clipToRect(b);
    Color bg = v.presentationBackgroundColor();
    if (!bg.isClear()) {
        ctx.setFillColor(bg);
        ctx.fillRect(b);
    }
    ctx.saveState();
    v.draw(ctx, b);
    ctx.restoreState();
    auto subs = v.subviews();
    for (auto& s : subs) drawTree(ctx, *s, false);
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha);
    }
    ctx.restoreState();
}

}  // namespace

void Renderer::drawView(GraphicsContext& ctx, View& view) {
    view.layoutIfNeeded();
    drawTree(ctx, view, true);
}

ImagePtr Renderer::snapshot(View& view, double scale, bool opaque) {
    view.layoutIfNeeded();
    Size size = view.bounds().size;
    return drawImage(size, opaque, scale, [&](GraphicsContext& ctx) { drawTree(ctx, view, true); });
}

ImagePtr Renderer::renderWindow(Window& window, double scale) { return snapshot(window, scale, true); }

foundation::ErrorOr<void> Renderer::writePNG(View& view, const std::filesystem::path& path, double scale) {
    ImagePtr img = snapshot(view, scale);
    if (!img) return foundation::Error{kErrorDomain, kNothingToRender, "nothing to render"};
    return img->writePNG(path);
}

void Renderer::renderInto(cairo_surface_t* surface, Window& window, double scale) {
    window.layoutIfNeeded();
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_scale(cr, scale, scale);
    {
        GraphicsContext ctx(cr);
        drawTree(ctx, window, true);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
}

}  // namespace ui
