/*
 * Paints the rate dialog's pictures and the library's close buttons with cairo and returns them as
 * PNG files held in memory. Each drawing function fills an area measured in points and knows
 * nothing of pixels or file names; button and star first build such a function from their
 * parameters. rateImages pairs the drawings with names and sizes and sends them through render at
 * both scales. Some measures are fixed in points and others are fractions of the area, so a tablet
 * picture is not always a plain enlargement of the phone's.
 */
#include "tools/skins/RateSkins.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "tools/skins/SkinDrawing.h"

namespace zibboskins {

namespace {

const Rgb kGold = rgb255(255, 204, 52);
const Rgb kGoldEdge = rgb255(196, 128, 16);
const Rgb kEmpty = rgb255(226, 226, 232);
const Rgb kEmptyEdge = rgb255(140, 140, 152);
const Rgb kFace = rgb255(74, 42, 20);

void panel(cairo_t* cr, double w, double h) {
    // The inset of 1 is half the line width: the 2-point outline is centred on the path and so
    // ends exactly at the image's edge instead of being cut.
    roundedRect(cr, 1, 1, w - 2, h - 2, 14);
    verticalGradient(cr, 0, h, rgb255(58, 112, 168), rgb255(28, 62, 104));
    cairo_fill_preserve(cr);
    setColor(cr, rgb255(240, 240, 255));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

Draw button(Rgb top, Rgb bottom, Rgb edge) {
    // Captures the colours by copy, because the drawing runs after button() has returned.
    return [=](cairo_t* cr, double w, double h) {
        roundedRect(cr, 1, 1, w - 2, h - 2, h * 0.3);
        verticalGradient(cr, 0, h, top, bottom);
        cairo_fill_preserve(cr);
        setColor(cr, edge);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    };
}

void textBox(cairo_t* cr, double w, double h) {
    roundedRect(cr, 1, 1, w - 2, h - 2, 6);
    setColor(cr, rgb255(255, 255, 255), 0.95);
    cairo_fill_preserve(cr);
    setColor(cr, rgb255(120, 130, 150));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

// A five-pointed star with a face: 0 none, 1 smile, 2 frown, 3 straight.
Draw star(int face, bool full) {
    return [=](cairo_t* cr, double w, double h) {
        // The centre sits 4% low because the top point reaches further than the two lower ones. At
        // 48 x 48, cy is 25.92 and outer 22.56, which leaves about 3.4 points above the star and
        // 3.8 below.
        const double cx = w / 2, cy = h / 2 + h * 0.04, outer = std::min(w, h) * 0.47, inner = outer * 0.48;
        for (int i = 0; i < 10; ++i) {
            // Starts straight up (y grows downwards) and turns 36 degrees a step, even steps on
            // the outer radius and odd ones on the inner.
            double a = -M_PI / 2 + i * M_PI / 5, r = i % 2 ? inner : outer;
            if (i == 0)
                cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
            else
                cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
        }
        cairo_close_path(cr);
        setColor(cr, full ? kGold : kEmpty);
        cairo_fill_preserve(cr);
        setColor(cr, full ? kGoldEdge : kEmptyEdge);
        cairo_set_line_width(cr, w * 0.04);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
        if (face == 0) return;
        setColor(cr, full ? kFace : kEmptyEdge);
        const double eye = w * 0.035, ey = cy - h * 0.04;
        cairo_arc(cr, cx - w * 0.08, ey, eye, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_arc(cr, cx + w * 0.08, ey, eye, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_set_line_width(cr, w * 0.035);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        const double my = cy + h * 0.08, mw = w * 0.1;
        // With y growing downwards, 0.2 to 0.8 pi is the lower part of a circle, a smile, and 1.2
        // to 1.8 pi the upper part, a frown. The centres move up or down to keep both mouths near
        // my.
        if (face == 1) {
            cairo_arc(cr, cx, my - h * 0.04, mw, 0.2 * M_PI, 0.8 * M_PI);
        } else if (face == 2) {
            cairo_arc(cr, cx, my + h * 0.07, mw, 1.2 * M_PI, 1.8 * M_PI);
        } else {
            cairo_move_to(cr, cx - mw, my);
            cairo_line_to(cr, cx + mw, my);
        }
        cairo_stroke(cr);
    };
}

void closeCross(cairo_t* cr, double w, double h) {
    // The 0.86 leaves room for the ring, whose outer edge lies at 1.07 r: for 30 x 30, r is 12.9
    // and the ring ends 13.8 from the centre.
    const double r = std::min(w, h) / 2 * 0.86, cx = w / 2, cy = h / 2;
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    setColor(cr, rgb255(30, 30, 36), 0.9);
    cairo_fill_preserve(cr);
    setColor(cr, rgb255(255, 255, 255));
    cairo_set_line_width(cr, r * 0.14);
    cairo_stroke(cr);
    const double d = r * 0.42;
    cairo_set_line_width(cr, r * 0.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, cx - d, cy - d);
    cairo_line_to(cr, cx + d, cy + d);
    cairo_move_to(cr, cx + d, cy - d);
    cairo_line_to(cr, cx - d, cy + d);
    cairo_stroke(cr);
}

}  // namespace

std::vector<SkinFile> rateImages() {
    std::vector<SkinFile> out;
    auto add = [&](const std::string& base, SkinSize s, const Draw& draw) {
        out.push_back(render(base + ".png", s.width, s.height, 1.0, draw));
        out.push_back(render(base + "@2x.png", s.width, s.height, 2.0, draw));
    };
    // The dialog's images, looked up per device family.
    auto universal = [&](const std::string& name, SkinSize s, const Draw& draw) {
        const std::string base = std::string("KxResources.bundle/rateapp/") + name;
        add(base, s, draw);
        add(base + "_ipad", SkinSize{2 * s.width, 2 * s.height}, draw);
    };
    universal("rateBg", kRateBackground, panel);
    universal("yellowBtn", kRateButton, button(rgb255(255, 226, 92), rgb255(242, 170, 24), rgb255(170, 110, 10)));
    universal("btn", kRateButton, button(rgb255(240, 244, 250), rgb255(186, 198, 214), rgb255(100, 112, 130)));
    universal("textField", kRateTextField, textBox);
    // The numbers are the face codes star() tests for.
    const std::pair<const char*, int> faces[] = {{"", 0}, {"_happy", 1}, {"_sad", 2}, {"_neutral", 3}};
    for (const auto& [suffix, face] : faces) {
        universal(std::string("fullStar") + suffix, kRateStar, star(face, true));
        universal(std::string("emptyStar") + suffix, kRateStar, star(face, false));
    }
    // These go through add, since the tablet's button has its own name and a size that is not
    // twice the phone's.
    add("KxResources.bundle/images/close", kLibraryClose, closeCross);
    add("KxResources.bundle/images/ipad-close", kLibraryCloseIpad, closeCross);
    return out;
}

}  // namespace zibboskins
