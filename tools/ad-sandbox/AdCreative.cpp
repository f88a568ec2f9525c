#include "tools/ad-sandbox/AdCreative.h"

#include <cairo.h>

#include <cmath>

// fontconfig keeps its caches for the life of the process; the leak checker
// is told so (as the UI layer's font code does).
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace adsandbox {

std::string adCreativePng(const std::string& text, double w, double h, double scale) {
    int pw = static_cast<int>(std::lround(w * scale)), ph = static_cast<int>(std::lround(h * scale));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    {
               unsigned hash = 2166136261u;
               for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
               const double hue = (hash % 360) / 360.0;
               auto channel = [&](double offset) { return 0.55 + 0.35 * std::sin(2 * M_PI * (hue + offset)); };
               cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, h);
               cairo_pattern_add_color_stop_rgb(p, 0, channel(0), channel(1.0 / 3), channel(2.0 / 3));
               cairo_pattern_add_color_stop_rgb(p, 1, channel(0) * 0.6, channel(1.0 / 3) * 0.6, channel(2.0 / 3) * 0.6);
               cairo_set_source(cr, p);
               cairo_paint(cr);
               cairo_pattern_destroy(p);
               // A paw print at the left.
               cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
               const double k = h / 10;
               cairo_arc(cr, h * 0.5, h * 0.6, 2.2 * k, 0, 2 * M_PI);
               cairo_fill(cr);
               const double toes[4][2] = {{-2.6, -1.6}, {-0.9, -3.2}, {0.9, -3.2}, {2.6, -1.6}};
               for (auto& t : toes) {
                   cairo_arc(cr, h * 0.5 + t[0] * k, h * 0.6 + t[1] * k, 0.9 * k, 0, 2 * M_PI);
                   cairo_fill(cr);
               }
               cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
               cairo_set_font_size(cr, h * 0.42);
               cairo_text_extents_t ext;
               cairo_text_extents(cr, text.c_str(), &ext);
               cairo_move_to(cr, h + (w - h - ext.width) / 2 - ext.x_bearing, (h - ext.height) / 2 - ext.y_bearing);
               cairo_set_source_rgb(cr, 1, 1, 1);
               cairo_show_text(cr, text.c_str());
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
    std::string out;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}


}  // namespace adsandbox
