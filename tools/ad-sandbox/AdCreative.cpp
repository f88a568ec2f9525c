/*
 * Draws advertising pictures with cairo and returns each as PNG bytes in a string. The drawing
 * functions work in points on a surface of points times scale pixels, then hand context and
 * surface to finish(), which encodes and releases them. Colours come from a hash of the text, so
 * the same text gives the same colours on every run. The interstitial and premium pictures share
 * one poster and differ in the note below it.
 */
#include "tools/ad-sandbox/AdCreative.h"

#include <cairo.h>

#include <cmath>

// fontconfig keeps its caches for the life of the process; the leak checker
// is told so (as the UI layer's font code does).
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace adsandbox {

namespace {
// Declared ahead because callers stand above the definitions; the reopened unnamed namespaces
// below are the same one.
std::string finish(cairo_t* cr, cairo_surface_t* s);
std::string posterPng(const std::string& text, const std::string& note, double w, double h, double scale);

// Hashes the text with 32-bit FNV-1a, whose unsigned overflow wraps by design, and turns it into
// one colour channel between 0.2 and 0.9. Callers pass offsets 0, 1/3 and 2/3 for red, green and
// blue. A hash with remainder 90 gives hue 0.25 and the channels 0.9, 0.375 and 0.375.
double channelOf(const std::string& text, double offset) {
    unsigned hash = 2166136261u;
    // Reads unsigned bytes, as a signed char above 127 would also flip the upper bits of the hash.
    for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
    const double hue = (hash % 360) / 360.0;
    return 0.55 + 0.35 * std::sin(2 * M_PI * (hue + offset));
}

// Draws in the source colour set by the caller, with (x, y) as the centre of the pad. The whole
// print reaches 4.1 k up, 2.2 k down and 3.5 k to each side.
void paw(cairo_t* cr, double x, double y, double k) {
    cairo_arc(cr, x, y, 2.2 * k, 0, 2 * M_PI);
    // Filling also clears the path; otherwise the next arc would be joined to this one by a line.
    cairo_fill(cr);
    const double toes[4][2] = {{-2.6, -1.6}, {-0.9, -3.2}, {0.9, -3.2}, {2.6, -1.6}};
    for (auto& t : toes) {
        cairo_arc(cr, x + t[0] * k, y + t[1] * k, 0.9 * k, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

// The text centred on cx, its baseline at y, shrunk to at most maxWidth.
void centredText(cairo_t* cr, const std::string& text, double cx, double y, double size, double maxWidth = 1e9) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    if (ext.width > maxWidth && ext.width > 0) {
        // Text measuring 500 at size 40 with a limit of 400 is set at size 32. It is measured
        // again because the position below needs the new width.
        cairo_set_font_size(cr, size * maxWidth / ext.width);
        cairo_text_extents(cr, text.c_str(), &ext);
    }
    // The bearing is the gap between the pen and the first ink. With cx 160, width 100 and bearing
    // 2 the pen starts at 108 and the ink covers 110 to 210.
    cairo_move_to(cr, cx - ext.width / 2 - ext.x_bearing, y);
    cairo_show_text(cr, text.c_str());
}

// The caller owns both the returned context and the surface, and passes them to finish().
cairo_t* canvas(double w, double h, double scale, cairo_surface_t** surface) {
    int pw = static_cast<int>(std::lround(w * scale)), ph = static_cast<int>(std::lround(h * scale));
    *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(*surface);
    // From here on coordinates are points; only the surface size was rounded to whole pixels.
    cairo_scale(cr, scale, scale);
    return cr;
}
}  // namespace

std::string interstitialCreativePng(const std::string& text, double w, double h, double scale) {
    return posterPng(text, "Tap X to close", w, h, scale);
}

std::string premiumCreativePng(const std::string& text, double w, double h, double scale) {
    return posterPng(text, "Back to Zibbo in a moment", w, h, scale);
}

namespace {

// A poster in the text's colour with a big paw, the text and a note below.
std::string posterPng(const std::string& text, const std::string& note, double w, double h, double scale) {
    cairo_surface_t* s;
    cairo_t* cr = canvas(w, h, scale, &s);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(p, 0, channelOf(text, 0), channelOf(text, 1.0 / 3), channelOf(text, 2.0 / 3));
    // The bottom has the same hue at 40 percent of the brightness.
    cairo_pattern_add_color_stop_rgb(p, 1, channelOf(text, 0) * 0.4, channelOf(text, 1.0 / 3) * 0.4,
                                     channelOf(text, 2.0 / 3) * 0.4);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    // The context holds its own reference to the pattern, so this one can be given up.
    cairo_pattern_destroy(p);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    paw(cr, w / 2, h * 0.45, w / 20);
    centredText(cr, text, w / 2, h * 0.68, w / 10, w * 0.9);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.7);
    centredText(cr, note, w / 2, h * 0.76, w / 22);
    return finish(cr, s);
}

}  // namespace

std::string floaterCreativePng(const std::string& text, double w, double h, double scale) {
    cairo_surface_t* s;
    cairo_t* cr = canvas(w, h, scale, &s);
    // Clear everywhere but a rounded badge in the lower right quarter.
    const double bw = w * 0.42, bh = h * 0.2, bx = w - bw - w * 0.04, by = h * 0.62, r = bh * 0.2;
    // Starts without a current point, so no line leads into the first arc. The four corner arcs
    // run clockwise and cairo joins them with the straight edges. At 320 by 480 the badge spans x
    // 172.8 to 307.2 and y 297.6 to 393.6.
    cairo_new_sub_path(cr);
    cairo_arc(cr, bx + bw - r, by + r, r, -M_PI / 2, 0);
    cairo_arc(cr, bx + bw - r, by + bh - r, r, 0, M_PI / 2);
    cairo_arc(cr, bx + r, by + bh - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, bx + r, by + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, channelOf(text, 0), channelOf(text, 1.0 / 3), channelOf(text, 2.0 / 3));
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    paw(cr, bx + bh * 0.5, by + bh * 0.6, bh / 12);
    // The paw takes a square of side bh at the left of the badge; the text is centred in the rest
    // and shrunk to 90 percent of it.
    centredText(cr, text, bx + bh + (bw - bh) / 2, by + bh * 0.6, bh * 0.22, (bw - bh) * 0.9);
    return finish(cr, s);
}

std::string gridButtonPng(int pixels) {
    cairo_surface_t* s;
    const double side = 60;
    // The drawing is always 60 units wide, so 120 pixels give a scale of 2 and the layout below
    // never changes.
    cairo_t* cr = canvas(side, side, pixels / side, &s);
    auto roundedSquare = [cr](double x, double y, double w, double r) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
        cairo_arc(cr, x + w - r, y + w - r, r, 0, M_PI / 2);
        cairo_arc(cr, x + r, y + w - r, r, M_PI / 2, M_PI);
        cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    };
    roundedSquare(1, 1, side - 2, 12);
    cairo_set_source_rgb(cr, 0.16, 0.2, 0.32);
    cairo_fill(cr);
    const char* apps[9] = {"Zibbo", "Mewzie", "Purrvo", "Glimmer", "Dodi", "Vandrel", "Rivu", "Tune", "Paw"};
    // Centres the grid: (60 - 39 - 8) / 2 is 6.5, so tiles start at 6.5, 23.5 and 40.5 and the
    // last ends at 53.5.
    const double tile = 13, gap = 4, origin = (side - 3 * tile - 2 * gap) / 2;
    for (int i = 0; i < 9; ++i) {
        const std::string app = apps[i];
        cairo_set_source_rgb(cr, channelOf(app, 0), channelOf(app, 1.0 / 3), channelOf(app, 2.0 / 3));
        // Fills row by row: tile 5 is column 2 of row 1, at (40.5, 23.5).
        roundedSquare(origin + (i % 3) * (tile + gap), origin + (i / 3) * (tile + gap), tile, 3);
        cairo_fill(cr);
    }
    return finish(cr, s);
}

std::string adCreativePng(const std::string& text, double w, double h, double scale) {
    int pw = static_cast<int>(std::lround(w * scale)), ph = static_cast<int>(std::lround(h * scale));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    {
               // Same formula as channelOf(), so a text has the same base colours here as on the
               // posters.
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
               // The print sits in a square of side h. At h 50 the pad has radius 11 and its
               // centre at (25, 30).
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
               // Centres the ink in the width left beside the paw. The vertical bearing is
               // negative for ink above the baseline, so subtracting it moves the pen down: at h
               // 50, ink height 16 and bearing -15 give a baseline of 32.
               cairo_move_to(cr, h + (w - h - ext.width) / 2 - ext.x_bearing, (h - ext.height) / 2 - ext.y_bearing);
               cairo_set_source_rgb(cr, 1, 1, 1);
               cairo_show_text(cr, text.c_str());
    }
    return finish(cr, s);
}

namespace {
// Takes over both objects, so callers must not touch them afterwards. The context goes first, and
// the surface is released only once it has been encoded.
std::string finish(cairo_t* cr, cairo_surface_t* s) {
    cairo_destroy(cr);
    cairo_surface_flush(s);
    std::string out;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            // Cairo delivers the PNG in several pieces, which are appended in order. The lambda
            // captures nothing, as it must convert to a C function pointer, so the string comes in
            // through closure.
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}
}  // namespace


}  // namespace adsandbox
