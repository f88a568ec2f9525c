#include "tools/skins/AdArt.h"

#include <cairo.h>

#include <cmath>
#include <functional>

// fontconfig keeps its caches for the life of the process; the leak checker
// is told so (as the UI layer's font code does).
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace zibboskins {

namespace {

std::string toPng(cairo_surface_t* s) {
    std::string out;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    return out;
}

SkinFile draw(const std::string& name, double w, double h, double scale,
              const std::function<void(cairo_t*, double, double)>& fn) {
    int pw = static_cast<int>(std::lround(w * scale)), ph = static_cast<int>(std::lround(h * scale));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    fn(cr, w, h);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    SkinFile f{name, pw, ph, toPng(s)};
    cairo_surface_destroy(s);
    return f;
}

// A tab with its two free corners rounded: the bottom ones for a label that
// hangs below a top banner, the top ones for one that sits above a bottom
// banner; "Ad" in the middle.
void labelTab(cairo_t* cr, double w, double h, bool roundTop) {
    const double r = h * 0.45;
    cairo_new_path(cr);
    if (roundTop) {
        cairo_move_to(cr, 0, h);
        cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
        cairo_arc(cr, w - r, r, r, 3 * M_PI / 2, 2 * M_PI);
        cairo_line_to(cr, w, h);
    } else {
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, w, 0);
        cairo_arc(cr, w - r, h - r, r, 0, M_PI / 2);
        cairo_arc(cr, r, h - r, r, M_PI / 2, M_PI);
    }
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0.96, 0.78, 0.18, 0.95);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.45, 0.28, 0.05, 1);
    cairo_set_line_width(cr, h / 13);
    cairo_stroke(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, h * 0.72);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, "Ad", &ext);
    cairo_move_to(cr, (w - ext.width) / 2 - ext.x_bearing, (h - ext.height) / 2 - ext.y_bearing);
    cairo_set_source_rgb(cr, 0.25, 0.14, 0.02);
    cairo_show_text(cr, "Ad");
}

}  // namespace

std::vector<SkinFile> adLabelImages() {
    std::vector<SkinFile> out;
    for (bool bottom : {false, true}) {
        const std::string base = std::string("KxAds.bundle/") + (bottom ? "ad_label_bottom" : "ad_label");
        auto tab = [bottom](cairo_t* cr, double w, double h) { labelTab(cr, w, h, bottom); };
        out.push_back(draw(base + ".png", kAdLabel.width, kAdLabel.height, 1, tab));
        out.push_back(draw(base + "@2x.png", kAdLabel.width, kAdLabel.height, 2, tab));
        out.push_back(draw(base + "_ipad.png", 2 * kAdLabel.width, 2 * kAdLabel.height, 1, tab));
        out.push_back(draw(base + "_ipad@2x.png", 2 * kAdLabel.width, 2 * kAdLabel.height, 2, tab));
    }
    return out;
}

}  // namespace zibboskins
