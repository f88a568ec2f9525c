#include "Classes/recording/KxVideoConverter.h"

#include <cairo.h>

#include <cmath>

namespace {

cairo_filter_t filterFor(KxInterpolationQuality quality) {
    switch (quality) {
        case KxInterpolationQuality::None: return CAIRO_FILTER_NEAREST;
        case KxInterpolationQuality::Low: return CAIRO_FILTER_FAST;
        case KxInterpolationQuality::High: return CAIRO_FILTER_BEST;
        case KxInterpolationQuality::Medium:
        case KxInterpolationQuality::Default: break;
    }
    return CAIRO_FILTER_GOOD;
}

}  // namespace

ui::ImagePtr KxVideoConverter::resizedImage(const ui::Image& image, ui::Size newSize, const ui::Rect& newRect,
                                            const ui::Transform& transform, KxInterpolationQuality quality) {
    const int w = static_cast<int>(std::lround(newSize.width));
    const int h = static_cast<int>(std::lround(newSize.height));
    if (w <= 0 || h <= 0 || image.pixelWidth() <= 0 || image.pixelHeight() <= 0) return nullptr;
    if (newRect.width() <= 0 || newRect.height() <= 0) return nullptr;

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    // Bitmap coordinates with the origin at the bottom left, then the
    // caller's transform.
    cairo_translate(cr, 0, h);
    cairo_scale(cr, 1, -1);
    cairo_matrix_t m;
    cairo_matrix_init(&m, transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty);
    cairo_transform(cr, &m);
    // The image upright in the rectangle: its top row at the rectangle's top.
    cairo_translate(cr, newRect.x(), newRect.y() + newRect.height());
    cairo_scale(cr, newRect.width() / image.pixelWidth(), -newRect.height() / image.pixelHeight());
    cairo_set_source_surface(cr, image.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), filterFor(quality));
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, image.pixelWidth(), image.pixelHeight());
    cairo_fill(cr);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    ui::ImagePtr out = ok ? ui::Image::withSurface(surface, 1.0) : nullptr;
    cairo_surface_destroy(surface);
    return out;
}
