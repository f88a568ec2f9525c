#include "tools/skins/Skins.h"

#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <system_error>
#include <utility>

#include "tools/skins/AboutSkins.h"
#include "tools/skins/AdArt.h"
#include "tools/skins/PromoSkins.h"
#include "tools/skins/PromptSkins.h"
#include "tools/skins/RateSkins.h"
#include "tools/skins/SkinDrawing.h"

namespace zibboskins {

namespace {

// --- the alert popup ---

// A cat's paw print centred at (x, y), `size` across.
void pawPrint(cairo_t* cr, double x, double y, double size) {
    double k = size / 10;
    cairo_new_path(cr);
    cairo_save(cr);
    cairo_translate(cr, x, y + 1.5 * k);
    cairo_scale(cr, 3.2 * k, 2.6 * k);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_fill(cr);
    const double toes[4][2] = {{-3.6, -2.2}, {-1.3, -4.4}, {1.3, -4.4}, {3.6, -2.2}};
    for (auto& t : toes) {
        cairo_arc(cr, x + t[0] * k, y + t[1] * k, 1.25 * k, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

// Stretched at its centre row and column only: everything but the flat
// middle lies in the corners and edges.
void popupPanel(cairo_t* cr, double w, double h) {
    double u = w / 280;
    roundedRect(cr, 0, 0, w, h, 16 * u);
    setColor(cr, kPanelEdge);
    cairo_fill(cr);
    roundedRect(cr, 2 * u, 2 * u, w - 4 * u, h - 4 * u, 14 * u);
    setColor(cr, kPanelFill);
    cairo_fill(cr);
    // A light rim inside the edge and a gloss along the top.
    roundedRect(cr, 5.5 * u, 5.5 * u, w - 11 * u, h - 11 * u, 11 * u);
    setColor(cr, rgb255(255, 206, 150), 0.9);
    cairo_set_line_width(cr, 1.5 * u);
    cairo_stroke(cr);
    roundedRect(cr, 8 * u, 8 * u, w - 16 * u, 22 * u, 9 * u);
    cairo_pattern_t* gloss = cairo_pattern_create_linear(0, 8 * u, 0, 30 * u);
    cairo_pattern_add_color_stop_rgba(gloss, 0, 1, 1, 1, 0.28);
    cairo_pattern_add_color_stop_rgba(gloss, 1, 1, 1, 1, 0.0);
    cairo_set_source(cr, gloss);
    cairo_fill(cr);
    cairo_pattern_destroy(gloss);
    // Paw prints in two corners.
    setColor(cr, {1, 1, 1}, 0.3);
    pawPrint(cr, 17 * u, 19 * u, 11 * u);
    pawPrint(cr, w - 17 * u, h - 15 * u, 11 * u);
}

void popupButton(cairo_t* cr, double w, double h) {
    double u = h / 40;
    roundedRect(cr, 0.75 * u, 0.75 * u, w - 1.5 * u, h - 1.5 * u, 11 * u);
    verticalGradient(cr, 0, h, kCream, kCreamDeep);
    cairo_fill_preserve(cr);
    setColor(cr, kButtonEdge);
    cairo_set_line_width(cr, 1.5 * u);
    cairo_stroke(cr);
    roundedRect(cr, 4 * u, 3 * u, w - 8 * u, h * 0.42, 8 * u);
    setColor(cr, {1, 1, 1}, 0.55);
    cairo_fill(cr);
}

// A line that fades out towards both ends: light on top, a dark groove
// below.
void popupLine(cairo_t* cr, double w, double h) {
    auto row = [&](double y, double rh, Rgb c, double a) {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, 0);
        cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, 0);
        cairo_pattern_add_color_stop_rgba(p, 0.45, c.r, c.g, c.b, a);
        cairo_pattern_add_color_stop_rgba(p, 0.55, c.r, c.g, c.b, a);
        cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
        cairo_set_source(cr, p);
        cairo_rectangle(cr, 0, y, w, rh);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    };
    row(0, h / 2, {1, 1, 1}, 0.85);
    row(h / 2, h / 2, kPanelEdge, 0.5);
}

// --- nice buttons ---

void niceButton(cairo_t* cr, double w, double h) {
    double u = h / 44;
    roundedRect(cr, 1 * u, 1 * u, w - 2 * u, h - 2 * u, 12 * u);
    verticalGradient(cr, 0, h, kCream, kCreamDeep);
    cairo_fill_preserve(cr);
    setColor(cr, kButtonEdge);
    cairo_set_line_width(cr, 2 * u);
    cairo_stroke(cr);
    roundedRect(cr, 5 * u, 4 * u, w - 10 * u, h * 0.4, 9 * u);
    setColor(cr, {1, 1, 1}, 0.5);
    cairo_fill(cr);
}

// --- progress bars ---

// Diagonal stripes over the whole image.
void stripes(cairo_t* cr, double w, double h, double period, double alpha) {
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, alpha);
    for (double x = -h; x < w + h; x += period) {
        cairo_move_to(cr, x, h);
        cairo_line_to(cr, x + period / 2, h);
        cairo_line_to(cr, x + period / 2 + h, 0);
        cairo_line_to(cr, x + h, 0);
        cairo_close_path(cr);
    }
    cairo_fill(cr);
    cairo_restore(cr);
}

// The fill, twice as wide as the mask: the left half is the filled bar
// (a gradient with stripes and a gloss, its leading edge rounded at the
// middle of the image), the right half is empty. The bar shows the part of
// width "mask width" that starts "progress x mask width" left of the
// middle, so the filled part slides in from the left under the mask.
Draw barFill(Rgb top, Rgb bottom) {
    return [top, bottom](cairo_t* cr, double w, double h) {
        double half = w / 2;
        cairo_save(cr);
        roundedRect(cr, -h, 0, half + h, h, h / 2);
        cairo_clip(cr);
        cairo_rectangle(cr, 0, 0, half, h);
        verticalGradient(cr, 0, h, top, bottom);
        cairo_fill(cr);
        stripes(cr, half, h, h * 1.2, 0.16);
        cairo_rectangle(cr, 0, h * 0.12, half, h * 0.3);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.3);
        cairo_fill(cr);
        cairo_restore(cr);
    };
}

// The mask: black (shown) in a pill, white (hidden) around it.
void barMask(cairo_t* cr, double w, double h) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    roundedRect(cr, 0, 0, w, h, h / 2);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
}

// The glass over a trough of the given rectangle: a faint tint, a gloss on
// its upper part and a rim. The fill lies under it.
void troughGlass(cairo_t* cr, double x, double y, double w, double h, Rgb rim, double rimWidth, Rgb tint,
                 double tintAlpha) {
    roundedRect(cr, x, y, w, h, h / 2);
    setColor(cr, tint, tintAlpha);
    cairo_fill(cr);
    roundedRect(cr, x + h * 0.3, y + h * 0.12, w - h * 0.6, h * 0.32, h * 0.16);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_fill(cr);
    roundedRect(cr, x + rimWidth / 2, y + rimWidth / 2, w - rimWidth, h - rimWidth, (h - rimWidth) / 2);
    setColor(cr, rim);
    cairo_set_line_width(cr, rimWidth);
    cairo_stroke(cr);
}

// Style 0: a plate with a trough where the fill shows, at (13, 12.5) of a
// 200 x 40 plate (twice that on tablets).
void plainBarFrame(cairo_t* cr, double w, double h) {
    double u = w / 200;
    roundedRect(cr, 0.5 * u, 0.5 * u, w - 1 * u, h - 1 * u, 12 * u);
    verticalGradient(cr, 0, h, rgb255(78, 92, 108), rgb255(40, 50, 62), 0.95);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.4);
    cairo_set_line_width(cr, 1 * u);
    cairo_stroke(cr);
    double tx = 13 * u, ty = 12.5 * u, tw = 174 * u, th = 15 * u;
    roundedRect(cr, tx, ty, tw, th, th / 2);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    troughGlass(cr, tx - 0.5 * u, ty - 0.5 * u, tw + 1 * u, th + 1 * u, rgb255(20, 26, 34), 1.2 * u, {0, 0, 0}, 0.2);
}

// Styles 1-4: the frame is the size of the mask, a glass pill with a rim
// and a light tint that shows the empty part of the track.
Draw slimBarFrame(Rgb rim, double rimUnits, double tint) {
    return [rim, rimUnits, tint](cairo_t* cr, double w, double h) {
        double u = h / 16;
        troughGlass(cr, 0, 0, w, h, rim, rimUnits * u, {1, 1, 1}, tint);
    };
}

// --- the sharing screen ---

const Rgb kShareBlue = rgb255(49, 82, 113);
const Rgb kShareSky = rgb255(120, 167, 211);

void centredText(cairo_t* cr, const char* text, double cx, double cy, double size, Rgb c, double a = 1.0) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
    setColor(cr, c, a);
    cairo_show_text(cr, text);
}

// The panel the sharing views draw on: a sky-blue card with a light rim
// and paw prints in the corners. The phone's panel is stretched at its
// middle, so its corners stay round at any size.
void sharePanel(cairo_t* cr, double w, double h) {
    double u = std::min(w, h) / 300;
    roundedRect(cr, 0, 0, w, h, 18 * u);
    verticalGradient(cr, 0, h, rgb255(146, 196, 236), rgb255(70, 122, 178));
    cairo_fill(cr);
    roundedRect(cr, 4 * u, 4 * u, w - 8 * u, h - 8 * u, 15 * u);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.55);
    cairo_set_line_width(cr, 2 * u);
    cairo_stroke(cr);
    setColor(cr, {1, 1, 1}, 0.22);
    pawPrint(cr, 24 * u, 26 * u, 16 * u);
    pawPrint(cr, w - 24 * u, h - 22 * u, 16 * u);
}

// What shows in the corners of the phone's (opaque) panel: the card's own
// blues, so that the round corners do not stand out when it is stretched.
void sharePanelGround(cairo_t* cr, double w, double h) {
    cairo_rectangle(cr, 0, 0, w, h);
    verticalGradient(cr, 0, h, rgb255(146, 196, 236), rgb255(70, 122, 178));
    cairo_fill(cr);
}

// The phone's (opaque) panel: the card over its own blues, so that the
// round corners do not stand out when it is stretched.
void sharePanelOpaque(cairo_t* cr, double w, double h) {
    sharePanelGround(cr, w, h);
    sharePanel(cr, w, h);
}

void closeButton(cairo_t* cr, double w, double h) {
    double r = std::min(w, h) / 2;
    cairo_arc(cr, w / 2, h / 2, r - 1, 0, 2 * M_PI);
    setColor(cr, kPanelEdge);
    cairo_fill(cr);
    cairo_arc(cr, w / 2, h / 2, r - 3 * r / 18, 0, 2 * M_PI);
    verticalGradient(cr, 0, h, rgb255(255, 170, 90), kPanelFill);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, r * 0.28);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    double k = r * 0.38;
    cairo_move_to(cr, w / 2 - k, h / 2 - k);
    cairo_line_to(cr, w / 2 + k, h / 2 + k);
    cairo_move_to(cr, w / 2 + k, h / 2 - k);
    cairo_line_to(cr, w / 2 - k, h / 2 + k);
    cairo_stroke(cr);
}

// A flow button's plate: cream like the nice buttons, with a blue edge.
void shareButton(cairo_t* cr, double w, double h) {
    double u = h / 42;
    roundedRect(cr, 1 * u, 1 * u, w - 2 * u, h - 2 * u, 10 * u);
    verticalGradient(cr, 0, h, kCream, rgb255(222, 232, 242));
    cairo_fill_preserve(cr);
    setColor(cr, kShareBlue);
    cairo_set_line_width(cr, 2 * u);
    cairo_stroke(cr);
    roundedRect(cr, 5 * u, 4 * u, w - 10 * u, h * 0.38, 7 * u);
    setColor(cr, {1, 1, 1}, 0.6);
    cairo_fill(cr);
}

// The Play plate: orange, stretched at its middle to the Play width.
void playButton(cairo_t* cr, double w, double h) {
    double u = h / 44;
    roundedRect(cr, 1 * u, 1 * u, w - 2 * u, h - 2 * u, 12 * u);
    verticalGradient(cr, 0, h, rgb255(255, 176, 84), rgb255(226, 100, 22));
    cairo_fill_preserve(cr);
    setColor(cr, kPanelEdge);
    cairo_set_line_width(cr, 2 * u);
    cairo_stroke(cr);
    roundedRect(cr, 5 * u, 4 * u, w - 10 * u, h * 0.38, 8 * u);
    setColor(cr, {1, 1, 1}, 0.35);
    cairo_fill(cr);
}

// The glyphs of the services, drawn in a unit square of side `s` at (x, y).
void glyph(cairo_t* cr, const std::string& id, double x, double y, double s, Rgb c) {
    setColor(cr, c);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (id == "photos") {
        roundedRect(cr, x + s * 0.05, y + s * 0.15, s * 0.9, s * 0.7, s * 0.08);
        cairo_set_line_width(cr, s * 0.08);
        cairo_stroke(cr);
        cairo_move_to(cr, x + s * 0.12, y + s * 0.78);
        cairo_line_to(cr, x + s * 0.4, y + s * 0.42);
        cairo_line_to(cr, x + s * 0.6, y + s * 0.66);
        cairo_line_to(cr, x + s * 0.72, y + s * 0.54);
        cairo_line_to(cr, x + s * 0.88, y + s * 0.78);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_arc(cr, x + s * 0.72, y + s * 0.33, s * 0.08, 0, 2 * M_PI);
        cairo_fill(cr);
    } else if (id == "mail") {
        cairo_rectangle(cr, x + s * 0.06, y + s * 0.2, s * 0.88, s * 0.6);
        cairo_set_line_width(cr, s * 0.08);
        cairo_stroke(cr);
        cairo_move_to(cr, x + s * 0.06, y + s * 0.22);
        cairo_line_to(cr, x + s * 0.5, y + s * 0.55);
        cairo_line_to(cr, x + s * 0.94, y + s * 0.22);
        cairo_stroke(cr);
    } else if (id == "play") {
        cairo_move_to(cr, x + s * 0.22, y + s * 0.1);
        cairo_line_to(cr, x + s * 0.88, y + s * 0.5);
        cairo_line_to(cr, x + s * 0.22, y + s * 0.9);
        cairo_close_path(cr);
        cairo_fill(cr);
    } else if (id == "youtube") {
        roundedRect(cr, x, y + s * 0.15, s, s * 0.7, s * 0.18);
        cairo_fill(cr);
        cairo_move_to(cr, x + s * 0.4, y + s * 0.33);
        cairo_line_to(cr, x + s * 0.68, y + s * 0.5);
        cairo_line_to(cr, x + s * 0.4, y + s * 0.67);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
    } else {
        // A rounded badge with the service's letter.
        const char* letter = id == "facebook" ? "f" : id == "twitter" ? "t" : id == "renren" ? "R" : "W";
        roundedRect(cr, x, y, s, s, s * 0.2);
        cairo_fill(cr);
        centredText(cr, letter, x + s / 2, y + s / 2, s * 0.8, {1, 1, 1});
    }
}

Rgb serviceColour(const std::string& id) {
    if (id == "photos") return rgb255(236, 120, 40);
    if (id == "mail") return rgb255(60, 120, 200);
    if (id == "facebook") return rgb255(59, 89, 152);
    if (id == "twitter") return rgb255(64, 168, 230);
    if (id == "youtube") return rgb255(220, 30, 30);
    if (id == "renren") return rgb255(0, 92, 180);
    if (id == "weibo") return rgb255(224, 40, 40);
    return kShareBlue;
}

Draw buttonIcon(const std::string& id) {
    return [id](cairo_t* cr, double w, double h) { glyph(cr, id, 0, 0, std::min(w, h), serviceColour(id)); };
}

// A service's logo for the progress views: a white card with the glyph and
// the service's name.
Draw progressLogo(const std::string& id, const char* name) {
    return [id, name](cairo_t* cr, double w, double h) {
        double u = h / 70;
        roundedRect(cr, 1 * u, 1 * u, w - 2 * u, h - 2 * u, 14 * u);
        setColor(cr, {1, 1, 1}, 0.92);
        cairo_fill_preserve(cr);
        setColor(cr, kShareBlue);
        cairo_set_line_width(cr, 2 * u);
        cairo_stroke(cr);
        glyph(cr, id, 10 * u, 15 * u, 40 * u, serviceColour(id));
        centredText(cr, name, (w + 50 * u) / 2, h / 2, 17 * u, serviceColour(id));
    };
}

// The soft shade behind the "Share to:" title.
void titleShade(cairo_t* cr, double w, double h) {
    cairo_save(cr);
    cairo_translate(cr, w / 2, h / 2);
    cairo_scale(cr, w / 2, h / 2);
    cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.45);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
    cairo_set_source(cr, p);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

// The dark inset behind a text box or field.
void textBackground(cairo_t* cr, double w, double h) {
    double u = std::min(w, h) / 36;
    double r = std::min(10.0 * u, 10.0);
    roundedRect(cr, 1, 1, w - 2, h - 2, r);
    setColor(cr, rgb255(22, 40, 62), 0.82);
    cairo_fill_preserve(cr);
    setColor(cr, kShareSky);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

// The stop button of the replay: a red disc with a white square.
void stopButton(cairo_t* cr, double w, double h) {
    double r = std::min(w, h) / 2;
    cairo_arc(cr, w / 2, h / 2, r * 0.9, 0, 2 * M_PI);
    setColor(cr, {1, 1, 1}, 0.9);
    cairo_fill(cr);
    cairo_arc(cr, w / 2, h / 2, r * 0.78, 0, 2 * M_PI);
    verticalGradient(cr, 0, h, rgb255(240, 70, 60), rgb255(170, 20, 20));
    cairo_fill(cr);
    cairo_rectangle(cr, w / 2 - r * 0.3, h / 2 - r * 0.3, r * 0.6, r * 0.6);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
}

struct Variant {
    const char* suffix;  // "" or "@2x"
    double scale;
};
constexpr Variant kVariants[] = {{"", 1.0}, {"@2x", 2.0}};

// --- the news screen's close button ---

// A dark disc with a white ring and a white cross.
void newsClose(cairo_t* cr, double w, double h) {
    double r = std::min(w, h) / 2 * 0.8, cx = w / 2, cy = h / 2;
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0.08, 0.08, 0.1, 0.85);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, r * 0.14);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_stroke(cr);
    double d = r * 0.42;
    cairo_set_line_width(cr, r * 0.18);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, cx - d, cy - d);
    cairo_line_to(cr, cx + d, cy + d);
    cairo_move_to(cr, cx + d, cy - d);
    cairo_line_to(cr, cx - d, cy + d);
    cairo_stroke(cr);
}

}  // namespace

std::vector<SkinFile> skinImages() {
    std::vector<SkinFile> out;
    // `base` + suffix + ".png" in both resolutions, `w` x `h` points.
    auto add = [&](const std::string& base, double w, double h, const Draw& draw) {
        for (const auto& v : kVariants) out.push_back(render(base + v.suffix + ".png", w, h, v.scale, draw));
    };

    // The alert popup. The panel and its button are looked up by device
    // family: phones take "name" (and "name@2x"), tablets "name_ipad" or
    // the phone's "@2x" file at one pixel per point, so tablets get twice
    // the phone's size in points.
    auto universal = [&](const std::string& base, SkinSize s, const Draw& draw) {
        add(base, s.width, s.height, draw);
        add(base + "_ipad", 2 * s.width, 2 * s.height, draw);
    };
    universal("general_popup", kPopupPanel, popupPanel);
    universal("general_popup_button", kPopupButton, popupButton);
    add("popup_lineSplitter", kPopupLine.width, kPopupLine.height, popupLine);

    // Nice buttons.
    add("niceButton", kNiceButton.width, kNiceButton.height, niceButton);
    add("niceButtonIpad", kNiceButtonIpad.width, kNiceButtonIpad.height, niceButton);
    add("niceButtonResizable", kNiceButtonResizable.width, kNiceButtonResizable.height, niceButton);
    add("niceButtonResizableIpad", kNiceButtonResizableIpad.width, kNiceButtonResizableIpad.height, niceButton);

    // Progress bars. Style 0.
    Draw green = barFill(rgb255(168, 232, 84), rgb255(62, 150, 32));
    add("pb-layer1", kPlainBarFrame.width, kPlainBarFrame.height, plainBarFrame);
    add("pb-layer2", 2 * kPlainBarFill.width, kPlainBarFill.height, green);
    add("pb-mask", kPlainBarFill.width, kPlainBarFill.height, barMask);
    add("pb-layer1Ipad", kPlainBarFrameIpad.width, kPlainBarFrameIpad.height, plainBarFrame);
    add("pb-layer2Ipad", 2 * kPlainBarFillIpad.width, kPlainBarFillIpad.height, green);
    add("pb-maskIpad", kPlainBarFillIpad.width, kPlainBarFillIpad.height, barMask);
    // Styles 1 and 2 (one size on every device) and the shared mask.
    add("addons-pb-layer1-list", kSlimBar.width, kSlimBar.height, slimBarFrame({1, 1, 1}, 1.5, 0.12));
    add("addons-pb-layer2-list", 2 * kSlimBar.width, kSlimBar.height,
        barFill(rgb255(255, 214, 80), rgb255(240, 118, 26)));
    add("addons-pb-mask", kSlimBar.width, kSlimBar.height, barMask);
    add("addons-pb-mask_iPad", kSlimBarIpad.width, kSlimBarIpad.height, barMask);
    // Style 3.
    Draw blue = barFill(rgb255(120, 206, 255), rgb255(28, 104, 196));
    Draw detailFrame = slimBarFrame(rgb255(47, 60, 70), 2, 0.18);
    add("addons-pb-layer1-detail", kSlimBar.width, kSlimBar.height, detailFrame);
    add("addons-pb-layer2-detail", 2 * kSlimBar.width, kSlimBar.height, blue);
    add("addons-pb-layer1-detail_iPad", kSlimBarIpad.width, kSlimBarIpad.height, detailFrame);
    add("addons-pb-layer2-detail_iPad", 2 * kSlimBarIpad.width, kSlimBarIpad.height, blue);
    // Style 4.
    Draw plum = barFill(rgb255(240, 140, 222), rgb255(134, 48, 168));
    Draw goldFrame = slimBarFrame(rgb255(226, 176, 58), 2, 0.18);
    add("pb-layer1-thornwick", kSlimBar.width, kSlimBar.height, goldFrame);
    add("pb-layer2-thornwick", 2 * kSlimBar.width, kSlimBar.height, plum);
    add("pb-layer1-thornwick_iPad", kSlimBarIpad.width, kSlimBarIpad.height, goldFrame);
    add("pb-layer2-thornwick_iPad", 2 * kSlimBarIpad.width, kSlimBarIpad.height, plum);

    // The news screen's close button (phone and tablet).
    add("KxResources.bundle/images/kxnewsClose", kNewsClose.width, kNewsClose.height, newsClose);
    add("KxResources.bundle/images/kxnewsCloseIpad", kNewsCloseIpad.width, kNewsCloseIpad.height, newsClose);

    // The sharing screen: panels, buttons, icons, logos and text boxes,
    // phone names and tablet ("_ipad", "Ipad") names.
    add("share_content_background_ipad", kSharePanelIpad.width, kSharePanelIpad.height, sharePanel);
    add("ButtonClose", kShareClose.width, kShareClose.height, closeButton);
    add("ButtonCloseIpad", kShareCloseIpad.width, kShareCloseIpad.height, closeButton);
    add("share_button", kShareButton.width, kShareButton.height, shareButton);
    add("share_button_ipad", kShareButtonIpad.width, kShareButtonIpad.height, shareButton);
    add("sharing_play_button", kSharePlay.width, kSharePlay.height, playButton);
    add("sharing_play_button_ipad", kSharePlayIpad.width, kSharePlayIpad.height, playButton);
    for (const char* id : {"photos", "mail", "facebook", "twitter", "youtube", "renren", "weibo", "play"}) {
        std::string base = std::string("share_button_") + id + "_icon";
        add(base, kShareIcon.width, kShareIcon.height, buttonIcon(id));
        add(base + "_ipad", kShareIconIpad.width, kShareIconIpad.height, buttonIcon(id));
    }
    const std::pair<const char*, const char*> logos[] = {{"photos", "Photos"},   {"mail", "Mail"},
                                                          {"facebook", "Facebook"}, {"twitter", "Twitter"},
                                                          {"youtube", "YouTube"},   {"renren", "Renren"}};
    for (const auto& [id, name] : logos) {
        std::string base = std::string("share_progress_") + id + "_logo";
        add(base, kShareLogo.width, kShareLogo.height, progressLogo(id, name));
        add(base + "_ipad", kShareLogoIpad.width, kShareLogoIpad.height, progressLogo(id, name));
    }
    add("share_content_shade_portrait", kShareShade.width, kShareShade.height, titleShade);
    add("share_content_shade_ipad", kShareShadeIpad.width, kShareShadeIpad.height, titleShade);
    add("share_textview_background", kShareTextView.width, kShareTextView.height, textBackground);
    add("share_textview_background_ipad", kShareTextViewIpad.width, kShareTextViewIpad.height, textBackground);
    add("share_textfield_background", kShareTextField.width, kShareTextField.height, textBackground);
    add("share_textfield_background_ipad", kShareTextFieldIpad.width, kShareTextFieldIpad.height, textBackground);
    add("RecButton3", kStopButton.width, kStopButton.height, stopButton);
    out.push_back(render("RecButton3-120.png", kStopButtonIpad.width, kStopButtonIpad.height, 1.0, stopButton));
    // The phone's panel is a JPEG (it has no transparent parts to keep).
    for (const auto& v : kVariants)
        out.push_back(render(std::string("general_about_background") + v.suffix + ".jpg", kSharePanel.width,
                             kSharePanel.height, v.scale, sharePanelOpaque, 92));

    for (auto& f : promptImages()) out.push_back(std::move(f));
    // The ad layer's label tabs.
    for (auto& f : adLabelImages()) out.push_back(std::move(f));
    // The info screen's buttons and header.
    for (auto& f : aboutImages()) out.push_back(std::move(f));
    // The promo video player and the update banner.
    for (auto& f : promoImages()) out.push_back(std::move(f));
    // The rate dialog and the library's close buttons.
    for (auto& f : rateImages()) out.push_back(std::move(f));
    return out;
}

// Not the files module: the generator links no library of the project (generator/CMakeLists.txt).
foundation::ErrorOr<void> writeSkins(const std::filesystem::path& dir) {
    constexpr const char* kDomain = "zibboskins";
    const auto failure = [](const char* what, const std::filesystem::path& path, int code) {
        return foundation::Error{kDomain, code, std::string(what) + " " + path.string() + ": " + std::strerror(code)};
    };
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return failure("cannot create", dir, ec.value());
    for (const auto& f : skinImages()) {
        const std::filesystem::path p = dir / f.name;
        std::filesystem::create_directories(p.parent_path(), ec);
        if (ec) return failure("cannot create", p.parent_path(), ec.value());
        std::FILE* out = std::fopen(p.c_str(), "wb");
        if (!out) return failure("cannot write", p, errno);
        const bool whole = std::fwrite(f.data.data(), 1, f.data.size(), out) == f.data.size();
        const int writeError = whole ? 0 : errno;
        const int closeError = std::fclose(out) == 0 ? 0 : errno;
        if (writeError || closeError) return failure("cannot write", p, writeError ? writeError : closeError);
    }
    return {};
}

}  // namespace zibboskins
