#include "tools/skins/AboutSkins.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/skins/SkinDrawing.h"

namespace zibboskins {

namespace {

const Rgb kRowTop = rgb255(252, 252, 250);
const Rgb kRowBottom = rgb255(214, 226, 236);
const Rgb kRowEdge = rgb255(49, 82, 113);

// A light rounded row with a thin dark edge.
void aboutRow(cairo_t* cr, double w, double h) {
    double u = h / 45;
    roundedRect(cr, 1.5 * u, 1.5 * u, w - 3 * u, h - 3 * u, 10 * u);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(g, 0, kRowTop.r, kRowTop.g, kRowTop.b);
    cairo_pattern_add_color_stop_rgb(g, 1, kRowBottom.r, kRowBottom.g, kRowBottom.b);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    setColor(cr, kRowEdge, 0.8);
    cairo_set_line_width(cr, 2 * u);
    cairo_stroke(cr);
}

// A chevron pointing right (tinted by the screen).
void aboutArrow(cairo_t* cr, double w, double h) {
    cairo_set_line_width(cr, w * 0.28);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, w * 0.25, h * 0.15);
    cairo_line_to(cr, w * 0.75, h * 0.5);
    cairo_line_to(cr, w * 0.25, h * 0.85);
    setColor(cr, kWhite);
    cairo_stroke(cr);
}

// A big button: a rounded row with a coloured disc on the right holding a
// simple sign (0 toys: a ball, 1 website: a globe, 2 how to play: "?").
Draw aboutBig(Rgb disc, int sign) {
    return [disc, sign](cairo_t* cr, double w, double h) {
        aboutRow(cr, w, h);
        double r = h * 0.36, cx = w - h * 0.55, cy = h / 2;
        cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
        setColor(cr, disc);
        cairo_fill_preserve(cr);
        setColor(cr, kWhite);
        cairo_set_line_width(cr, r * 0.14);
        cairo_stroke(cr);
        setColor(cr, kWhite);
        cairo_set_line_width(cr, r * 0.16);
        if (sign == 0) {
            cairo_arc(cr, cx, cy, r * 0.45, 0, 2 * M_PI);
            cairo_fill(cr);
        } else if (sign == 1) {
            cairo_arc(cr, cx, cy, r * 0.55, 0, 2 * M_PI);
            cairo_move_to(cr, cx - r * 0.55, cy);
            cairo_line_to(cr, cx + r * 0.55, cy);
            cairo_move_to(cr, cx, cy - r * 0.55);
            cairo_curve_to(cr, cx + r * 0.35, cy - r * 0.2, cx + r * 0.35, cy + r * 0.2, cx, cy + r * 0.55);
            cairo_curve_to(cr, cx - r * 0.35, cy + r * 0.2, cx - r * 0.35, cy - r * 0.2, cx, cy - r * 0.55);
            cairo_stroke(cr);
        } else {
            cairo_arc(cr, cx, cy - r * 0.2, r * 0.28, M_PI, 2.3 * M_PI);
            cairo_line_to(cr, cx, cy + r * 0.2);
            cairo_stroke(cr);
            cairo_arc(cr, cx, cy + r * 0.5, r * 0.1, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    };
}

// The page header: a dark band with a light line below.
void aboutHeader(cairo_t* cr, double w, double h) {
    verticalGradient(cr, 0, h, rgb255(40, 72, 110), rgb255(24, 46, 74));
    cairo_rectangle(cr, 0, h - 3, w, 3);
    setColor(cr, rgb255(255, 242, 42), 0.9);
    cairo_fill(cr);
}

// A brown disc with a white rim and a white cross.
void aboutCloseIpad(cairo_t* cr, double w, double h) {
    double r = std::min(w, h) / 2;
    cairo_arc(cr, w / 2, h / 2, r * 0.9, 0, 2 * M_PI);
    setColor(cr, rgb255(118, 54, 14));
    cairo_fill_preserve(cr);
    setColor(cr, kWhite);
    cairo_set_line_width(cr, r * 0.13);
    cairo_stroke(cr);
    cairo_set_line_width(cr, r * 0.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    double d = r * 0.34;
    cairo_move_to(cr, w / 2 - d, h / 2 - d);
    cairo_line_to(cr, w / 2 + d, h / 2 + d);
    cairo_move_to(cr, w / 2 + d, h / 2 - d);
    cairo_line_to(cr, w / 2 - d, h / 2 + d);
    cairo_stroke(cr);
}

}  // namespace

std::vector<SkinFile> aboutImages() {
    std::vector<SkinFile> out;
    auto add = [&](const std::string& base, SkinSize phone, SkinSize tablet, const Draw& draw) {
        out.push_back(render(base + ".png", phone.width, phone.height, 1.0, draw));
        out.push_back(render(base + "@2x.png", phone.width, phone.height, 2.0, draw));
        out.push_back(render(base + "_ipad.png", tablet.width, tablet.height, 1.0, draw));
    };
    add("about_small_button", kAboutRow, kAboutRowIpad, aboutRow);
    add("about_arrow", kAboutArrow, SkinSize{20, 32}, aboutArrow);
    add("about_toys", kAboutBig, kAboutBigIpad, aboutBig(rgb255(240, 128, 38), 0));
    add("about_website", kAboutBig, kAboutBigIpad, aboutBig(rgb255(52, 152, 219), 1));
    add("about_htp", kAboutBig, kAboutBigIpad, aboutBig(rgb255(88, 176, 72), 2));
    add("about_header", kAboutHeader, kAboutHeaderIpad, aboutHeader);
    // The tablet close button beside the phone one the prompts draw, at the
    // resources' root (the info screens) and in the library's bundle (the
    // video gallery).
    for (const char* name : {"about_close_button_ipad.png", "KxResources.bundle/images/about_close_button_ipad.png"})
        out.push_back(render(name, kAboutCloseIpad.width, kAboutCloseIpad.height, 1.0, aboutCloseIpad));
    return out;
}

}  // namespace zibboskins
