/*
 * Draws the promo player's buttons and the update banner's pieces as vector shapes and returns
 * them as named picture files. promoImages pairs each name with a size and one of the drawers
 * above it, and render runs that drawer at scale 1 and again at scale 2. A drawer gets the
 * picture's size in points and works its shapes out from it, so the phone and tablet pictures
 * share one drawer. Paint goes on in call order, with later shapes covering earlier ones, and a
 * colour or line width stays set until the next call changes it.
 */
#include "tools/skins/PromoSkins.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/skins/SkinDrawing.h"

namespace zibboskins {

namespace {

const Rgb kOrange = rgb255(240, 128, 38);
const Rgb kOrangeLight = rgb255(252, 176, 84);
const Rgb kEdge = rgb255(118, 54, 14);
const Rgb kPromoCreamDeep = rgb255(250, 214, 140);
const Rgb kGreen = rgb255(92, 184, 64);
const Rgb kGreenDark = rgb255(44, 120, 36);
const Rgb kDark = rgb255(30, 30, 34);

// A dark disc with a white ring and a white cross.
void closeDisc(cairo_t* cr, double w, double h) {
    // The 2-point inset leaves room for the ring, whose stroke is centred on this radius. In the
    // 44-point phone picture r is 20 and the ring 2.4 wide, so it ends 21.2 from the centre,
    // inside the 22 available.
    const double r = std::min(w, h) / 2 - 2;
    cairo_arc(cr, w / 2, h / 2, r, 0, 2 * M_PI);
    setColor(cr, kDark, 0.85);
    cairo_fill_preserve(cr);
    setColor(cr, kWhite);
    cairo_set_line_width(cr, r * 0.12);
    cairo_stroke(cr);
    const double d = r * 0.4;
    cairo_set_line_width(cr, r * 0.16);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, w / 2 - d, h / 2 - d);
    cairo_line_to(cr, w / 2 + d, h / 2 + d);
    cairo_move_to(cr, w / 2 + d, h / 2 - d);
    cairo_line_to(cr, w / 2 - d, h / 2 + d);
    cairo_stroke(cr);
}

// A green pill with a note and "BUY".
void buyButton(cairo_t* cr, double w, double h) {
    // The radius is half the inset height, which makes both ends half circles: at height 36 the
    // pill is 34 tall with radius 17.
    roundedRect(cr, 1, 1, w - 2, h - 2, h / 2 - 1);
    verticalGradient(cr, 0, h, kGreen, kGreenDark);
    cairo_fill(cr);
    // cairo_fill has used up the path, so the same outline is built again for the rim.
    roundedRect(cr, 1, 1, w - 2, h - 2, h / 2 - 1);
    setColor(cr, kWhite);
    cairo_set_line_width(cr, h * 0.05);
    cairo_stroke(cr);
    // The note.
    const double s = h / 36;
    // The note is still painted in the rim's white. At height 36 its head is centred at y 24.48,
    // where the stem drawn next also ends, and the stem (x 18.32 to 20.72) overlaps the head's
    // right edge at 19.62.
    cairo_arc(cr, h * 0.42, h * 0.68, 4.5 * s, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_rectangle(cr, h * 0.42 + 3.2 * s, h * 0.22, 2.4 * s, h * 0.46);
    cairo_fill(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, h * 0.5);
    // This is the left end of the text's baseline. The caption is not measured, so a longer word
    // would run on to the right instead of being centred or shrunk.
    cairo_move_to(cr, h * 0.75, h * 0.68);
    cairo_show_text(cr, "BUY");
}

// A cream pill for a black caption; only its middle column stretches.
void fullMovieButton(cairo_t* cr, double w, double h) {
    // At height 30 the round ends take up 15 points on each side, well inside the 41-point cap.
    // The columns between them are alike, so stretching one does not show; keep detail out of the
    // middle.
    roundedRect(cr, 1, 1, w - 2, h - 2, h / 2 - 1);
    verticalGradient(cr, 0, h, kCream, kPromoCreamDeep);
    cairo_fill(cr);
    roundedRect(cr, 1, 1, w - 2, h - 2, h / 2 - 1);
    setColor(cr, kEdge);
    cairo_set_line_width(cr, h * 0.06);
    cairo_stroke(cr);
}

// A white ring arrow on a dark disc.
void replayButton(cairo_t* cr, double w, double h) {
    const double r = std::min(w, h) / 2 - 2;
    cairo_arc(cr, w / 2, h / 2, r, 0, 2 * M_PI);
    setColor(cr, kDark, 0.6);
    cairo_fill(cr);
    setColor(cr, kWhite);
    cairo_set_line_width(cr, r * 0.16);
    // The ring runs clockwise from -63 to 261 degrees, leaving a 36-degree gap at the top.
    cairo_arc(cr, w / 2, h / 2, r * 0.55, -M_PI * 0.35, M_PI * 1.45);
    cairo_stroke(cr);
    // This repeats the arc's start angle; change both together, or the arrowhead leaves the end of
    // the ring.
    const double a = -M_PI * 0.35;
    const double tx = w / 2 + r * 0.55 * std::cos(a);
    const double ty = h / 2 + r * 0.55 * std::sin(a);
    cairo_move_to(cr, tx + r * 0.28, ty - r * 0.05);
    cairo_line_to(cr, tx - r * 0.12, ty - r * 0.28);
    cairo_line_to(cr, tx - r * 0.02, ty + r * 0.2);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The banner: an orange panel with a darker rim.
void bannerPanel(cairo_t* cr, double w, double h) {
    const double r = h * 0.16;
    roundedRect(cr, 2, 2, w - 4, h - 4, r);
    verticalGradient(cr, 0, h, kOrangeLight, kOrange);
    cairo_fill(cr);
    roundedRect(cr, 2, 2, w - 4, h - 4, r);
    setColor(cr, kEdge);
    cairo_set_line_width(cr, h * 0.03);
    cairo_stroke(cr);
}

// The banner's button: a cream tab open at the bottom.
void bannerButton(cairo_t* cr, double w, double h) {
    // The shape is made taller than the picture so that its lower corners are cut off. At height
    // 40 it reaches down to y 53 with radius 12, so the corners would begin at 41 and the sides
    // stay straight to the edge.
    roundedRect(cr, 1, 1, w - 2, h + h * 0.3, h * 0.3);
    verticalGradient(cr, 0, h, kCream, kPromoCreamDeep);
    cairo_fill(cr);
}

// A green arrow pointing down into the button's caption.
void bannerArrow(cairo_t* cr, double w, double h) {
    setColor(cr, kGreenDark);
    // The outline mirrors around w / 2: a shaft 0.3 of the width, then a head 0.64 wide that
    // starts at half height.
    cairo_move_to(cr, w * 0.35, h * 0.18);
    cairo_line_to(cr, w * 0.65, h * 0.18);
    cairo_line_to(cr, w * 0.65, h * 0.5);
    cairo_line_to(cr, w * 0.82, h * 0.5);
    cairo_line_to(cr, w * 0.5, h * 0.86);
    cairo_line_to(cr, w * 0.18, h * 0.5);
    cairo_line_to(cr, w * 0.35, h * 0.5);
    cairo_close_path(cr);
    cairo_fill(cr);
}

}  // namespace

std::vector<SkinFile> promoImages() {
    std::vector<SkinFile> out;
    // The base is passed whole because the tablet names do not share one ending: "Ipad", "_iPad"
    // and "_ipad" all occur.
    auto add = [&](const std::string& base, SkinSize s, const Draw& draw) {
        out.push_back(render(base + ".png", s.width, s.height, 1.0, draw));
        out.push_back(render(base + "@2x.png", s.width, s.height, 2.0, draw));
    };
    add("mediaClose", kMediaClose, closeDisc);
    add("mediaCloseIpad", kMediaCloseIpad, closeDisc);
    add("buyMusic", kBuyMusic, buyButton);
    add("buyMusic_iPad", kBuyMusicIpad, buyButton);
    add("fullMovieBtn", kFullMovie, fullMovieButton);
    add("fullMovieBtn_ipad", kFullMovieIpad, fullMovieButton);
    add("replay", kReplay, replayButton);
    add("replay_ipad", kReplayIpad, replayButton);
    add("updatebanner_bg", kBannerPanel, bannerPanel);
    add("updatebanner_bg_ipad", kBannerPanelIpad, bannerPanel);
    add("updatebanner_button", kBannerButton, bannerButton);
    add("updatebanner_button_ipad", kBannerButtonIpad, bannerButton);
    add("updatebanner_arrow", kBannerArrow, bannerArrow);
    add("updatebanner_arrow_ipad", kBannerArrowIpad, bannerArrow);
    return out;
}

}  // namespace zibboskins
