/*
 * Draws the pictures for the parental gate, the child-mode bubble, the microphone popups, the app
 * icon and the tap alert. promptImages at the end pairs file names and sizes with the drawers, and
 * render runs each drawer at scale 1 and scale 2. Many drawers first derive a unit u from the
 * picture's height or width and give their measures in it, so one drawer serves several sizes. The
 * cross and the cat's face are shared helpers that paint over what their caller has drawn. Colour,
 * line width and cap style carry over from one step to the next, so the order of calls matters.
 */
#include "tools/skins/PromptSkins.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/skins/SkinDrawing.h"

namespace zibboskins {

namespace {

// The popup's palette (beside the shared one) and Zibbo's colours.
const Rgb kPanelLight = rgb255(252, 168, 78);
// These colours are used by catFace, so a change here shows in both the microphone portrait and
// the app icons.
const Rgb kFur = rgb255(0xF4, 0xA3, 0x40);
const Rgb kFurDark = rgb255(0xD9, 0x7A, 0x2B);
const Rgb kLine = rgb255(0x4A, 0x2A, 0x14);
const Rgb kMuzzle = rgb255(0xFF, 0xF1, 0xDA);
const Rgb kPink = rgb255(0xF5, 0x9A, 0xAB);
const Rgb kIris = rgb255(0x7C, 0xC2, 0x42);

// Strokes an X in whatever colour the caller has set. `half` is measured along each axis, so an
// arm is about 1.41 times that long, plus half of `width` for its round cap. The line width and
// round caps stay set afterwards.
void cross(cairo_t* cr, double cx, double cy, double half, double width) {
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, cx - half, cy - half);
    cairo_line_to(cr, cx + half, cy + half);
    cairo_move_to(cr, cx + half, cy - half);
    cairo_line_to(cr, cx - half, cy + half);
    cairo_stroke(cr);
}

// --- the gate ---

// A dark, sunken field with a light rim; stretched between its caps.
void gateField(cairo_t* cr, double w, double h) {
    // One unit is 1/44 of the height, so corners and rim do not depend on the width; at height 88,
    // u is 2 and the corner radius 20.
    double u = h / 44;
    roundedRect(cr, 1 * u, 1 * u, w - 2 * u, h - 2 * u, 10 * u);
    verticalGradient(cr, 0, h, rgb255(70, 34, 10), rgb255(120, 60, 20), 0.6);
    cairo_fill_preserve(cr);
    setColor(cr, kCream, 0.85);
    cairo_set_line_width(cr, 1.5 * u);
    cairo_stroke(cr);
    // The shadow under the top edge of the hollow.
    roundedRect(cr, 3 * u, 3 * u, w - 6 * u, 8 * u, 6 * u);
    // The shadow goes on after the rim but starts 3 units down, below the rim's inner edge at
    // 1.75, so the rim keeps its colour.
    setColor(cr, {0, 0, 0}, 0.18);
    cairo_fill(cr);
}

// The picture is 52 units high. The base reaches down to 51 and the key's face only to 48, which
// leaves a dark strip along the bottom that reads as the key's side. The face must be painted
// after the base.
void gateKey(cairo_t* cr, double w, double h) {
    double u = h / 52;
    // A darker base under the key makes it stand up.
    roundedRect(cr, 1 * u, 3 * u, w - 2 * u, h - 4 * u, 12 * u);
    setColor(cr, kButtonEdge);
    cairo_fill(cr);
    roundedRect(cr, 1 * u, 1 * u, w - 2 * u, h - 5 * u, 12 * u);
    verticalGradient(cr, 0, h - 4 * u, kCream, kCreamDeep);
    cairo_fill_preserve(cr);
    setColor(cr, kButtonEdge);
    cairo_set_line_width(cr, 1.5 * u);
    cairo_stroke(cr);
    // The gloss covers the upper part of the face, from 4 to about 22.7 units, and lies inside the
    // edge line.
    roundedRect(cr, 5 * u, 4 * u, w - 10 * u, h * 0.36, 9 * u);
    setColor(cr, kWhite, 0.55);
    cairo_fill(cr);
}

// Here the cross takes the dark edge colour set just before the call, unlike gateClose, where it
// stays white.
void gateClear(cairo_t* cr, double w, double h) {
    double r = std::min(w, h) / 2;
    cairo_arc(cr, w / 2, h / 2, r * 0.86, 0, 2 * M_PI);
    setColor(cr, rgb255(245, 235, 220), 0.85);
    cairo_fill(cr);
    setColor(cr, kPanelEdge);
    cross(cr, w / 2, h / 2, r * 0.32, r * 0.18);
}

// The rim's outer edge is at 0.9 + 0.065 = 0.965 of r, inside the picture. aboutCloseIpad uses the
// same ratios for the tablet button, so change both if the two are to go on matching.
void gateClose(cairo_t* cr, double w, double h) {
    double r = std::min(w, h) / 2;
    cairo_arc(cr, w / 2, h / 2, r * 0.9, 0, 2 * M_PI);
    setColor(cr, kPanelEdge);
    cairo_fill_preserve(cr);
    setColor(cr, kWhite);
    cairo_set_line_width(cr, r * 0.13);
    cairo_stroke(cr);
    // The cross is drawn in the white left over from the rim.
    cross(cr, w / 2, h / 2, r * 0.34, r * 0.2);
}

// --- the child-mode bubble ---

// A speech bubble whose tail points right, towards the info button.
void childModeBubble(cairo_t* cr, double w, double h) {
    // The bubble is 60 units high. Its body stops 7 units short of the right edge to make room for
    // the tail.
    double u = h / 60;
    double lw = 2 * u, t = 7 * u, r = 16 * u;
    // The left, top and bottom sides are inset by half the line width, so the outline's outer edge
    // falls on the picture's edge instead of being cut.
    double x0 = lw / 2, y0 = lw / 2, x1 = w - t, y1 = h - lw / 2, mid = h / 2, tw = 7 * u;
    cairo_new_path(cr);
    cairo_move_to(cr, x0 + r, y0);
    cairo_line_to(cr, x1 - r, y0);
    cairo_arc(cr, x1 - r, y0 + r, r, -M_PI / 2, 0);
    // The tail is 14 units wide, from 23 to 37 on the right side. The straight part between the
    // corners runs from 17 to 43, so there are 6 units to spare above and below; a larger radius
    // or tail uses that up.
    cairo_line_to(cr, x1, mid - tw);
    cairo_line_to(cr, w - lw, mid);
    cairo_line_to(cr, x1, mid + tw);
    cairo_line_to(cr, x1, y1 - r);
    cairo_arc(cr, x1 - r, y1 - r, r, 0, M_PI / 2);
    cairo_line_to(cr, x0 + r, y1);
    cairo_arc(cr, x0 + r, y1 - r, r, M_PI / 2, M_PI);
    cairo_line_to(cr, x0, y0 + r);
    cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    verticalGradient(cr, 0, h, kPanelLight, kPanelFill);
    cairo_fill_preserve(cr);
    setColor(cr, kPanelEdge);
    cairo_set_line_width(cr, lw);
    cairo_stroke(cr);
    // Gloss along the top.
    roundedRect(cr, 6 * u, 4 * u, x1 - 12 * u, h * 0.32, 10 * u);
    // The fade has to span the same 4u to 4u + h * 0.32 as the gloss shape, so that it reaches
    // full transparency exactly at the shape's lower edge and leaves no visible line.
    cairo_pattern_t* gloss = cairo_pattern_create_linear(0, 4 * u, 0, 4 * u + h * 0.32);
    cairo_pattern_add_color_stop_rgba(gloss, 0, 1, 1, 1, 0.35);
    cairo_pattern_add_color_stop_rgba(gloss, 1, 1, 1, 1, 0.0);
    cairo_set_source(cr, gloss);
    cairo_fill(cr);
    cairo_pattern_destroy(gloss);
}

// --- the microphone popups ---

void micPanel(cairo_t* cr, double w, double h) {
    // The outline is 1 unit wide and inset by half of that, so it ends on the picture's edge.
    double u = h / 132;
    roundedRect(cr, 0.5 * u, 0.5 * u, w - 1 * u, h - 1 * u, 14 * u);
    verticalGradient(cr, 0, h, rgb255(252, 252, 252), rgb255(240, 240, 243), 0.98);
    cairo_fill_preserve(cr);
    setColor(cr, rgb255(180, 180, 188));
    cairo_set_line_width(cr, 1 * u);
    cairo_stroke(cr);
}

// A clear border of 4 units surrounds the button, so only 28 of the picture's 36 units of height
// are filled. Layout that uses the picture's size must count that border.
void micButton(cairo_t* cr, double w, double h) {
    double u = h / 36;
    roundedRect(cr, 4 * u, 4 * u, w - 8 * u, h - 8 * u, 8 * u);
    verticalGradient(cr, 0, h, kWhite, rgb255(230, 232, 238));
    cairo_fill_preserve(cr);
    setColor(cr, rgb255(170, 176, 190));
    cairo_set_line_width(cr, 1 * u);
    cairo_stroke(cr);
}

// Zibbo's face centred on (cx, cy), `s` the head's radius.
void catFace(cairo_t* cr, double cx, double cy, double s) {
    // Lengths here are fractions of s, and the parts are painted back to front: the ears come
    // first so that the head covers their bases. The face is not symmetric in height: the ears
    // reach 1.2 s above cy, the chin 0.9 s below, and the whiskers 1.05 s to each side.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double lw = s * 0.06;
    // Ears.
    for (int side : {-1, 1}) {
        // `side` is -1 or 1 and mirrors the x offsets, so one set of numbers gives both ears.
        cairo_move_to(cr, cx + side * s * 0.92, cy - s * 0.2);
        cairo_line_to(cr, cx + side * s * 0.78, cy - s * 1.2);
        cairo_line_to(cr, cx + side * s * 0.22, cy - s * 0.82);
        cairo_close_path(cr);
        setColor(cr, kFur);
        cairo_fill_preserve(cr);
        setColor(cr, kLine);
        cairo_set_line_width(cr, lw);
        cairo_stroke(cr);
        cairo_move_to(cr, cx + side * s * 0.78, cy - s * 0.42);
        cairo_line_to(cr, cx + side * s * 0.72, cy - s * 0.98);
        cairo_line_to(cr, cx + side * s * 0.38, cy - s * 0.76);
        cairo_close_path(cr);
        setColor(cr, kPink);
        cairo_fill(cr);
    }
    // Head.
    cairo_save(cr);
    // The squash to 0.9 applies only while the path is being added. It is undone before the
    // stroke, so the outline has the same thickness all round.
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, 1.0, 0.9);
    cairo_arc(cr, 0, 0, s, 0, 2 * M_PI);
    cairo_restore(cr);
    // The light spot sits up and to the left. The outer circle is a little larger than the head,
    // so the dark fur colour is approached but not quite reached at the outline.
    cairo_pattern_t* fur = cairo_pattern_create_radial(cx - s * 0.3, cy - s * 0.4, s * 0.1, cx, cy, s * 1.1);
    cairo_pattern_add_color_stop_rgb(fur, 0, 0.98, 0.74, 0.38);
    cairo_pattern_add_color_stop_rgb(fur, 1, kFurDark.r, kFurDark.g, kFurDark.b);
    cairo_set_source(cr, fur);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(fur);
    setColor(cr, kLine);
    cairo_set_line_width(cr, lw);
    cairo_stroke(cr);
    // Stripes on the forehead.
    setColor(cr, kFurDark);
    cairo_set_line_width(cr, s * 0.08);
    for (int i = -1; i <= 1; ++i) {
        // The stripes lean together towards the bottom. They start at 0.86 s, and with half a line
        // width of 0.04 s for the round cap the middle one just meets the head's top at 0.9 s.
        cairo_move_to(cr, cx + i * s * 0.2, cy - s * 0.86);
        cairo_line_to(cr, cx + i * s * 0.16, cy - s * 0.6);
        cairo_stroke(cr);
    }
    // Muzzle.
    for (int side : {-1, 1}) {
        // The two circles overlap by 0.14 s around the middle and have no outline, so they read as
        // one shape.
        cairo_arc(cr, cx + side * s * 0.2, cy + s * 0.34, s * 0.27, 0, 2 * M_PI);
        setColor(cr, kMuzzle);
        cairo_fill(cr);
    }
    // Eyes.
    for (int side : {-1, 1}) {
        double ex = cx + side * s * 0.38, ey = cy - s * 0.12;
        cairo_save(cr);
        cairo_translate(cr, ex, ey);
        cairo_scale(cr, 0.8, 1.0);
        cairo_arc(cr, 0, 0, s * 0.24, 0, 2 * M_PI);
        cairo_restore(cr);
        setColor(cr, kWhite);
        cairo_fill_preserve(cr);
        setColor(cr, kLine);
        cairo_set_line_width(cr, lw * 0.8);
        cairo_stroke(cr);
        // White, iris, pupil and highlight are stacked in this order, each on top of the last. The
        // iris is shifted slightly outwards by `side`.
        cairo_arc(cr, ex + side * s * 0.02, ey + s * 0.03, s * 0.15, 0, 2 * M_PI);
        setColor(cr, kIris);
        cairo_fill(cr);
        cairo_save(cr);
        cairo_translate(cr, ex + side * s * 0.02, ey + s * 0.03);
        // Squeezing the circle sideways gives a slit pupil, 0.108 s wide and 0.24 s high.
        cairo_scale(cr, 0.45, 1.0);
        cairo_arc(cr, 0, 0, s * 0.12, 0, 2 * M_PI);
        cairo_restore(cr);
        setColor(cr, rgb255(27, 20, 16));
        cairo_fill(cr);
        // This offset does not use `side`: the highlight is at the upper left in both eyes, in
        // keeping with the light on the fur.
        cairo_arc(cr, ex - s * 0.05, ey - s * 0.06, s * 0.045, 0, 2 * M_PI);
        setColor(cr, kWhite);
        cairo_fill(cr);
    }
    // Nose and mouth.
    cairo_move_to(cr, cx - s * 0.1, cy + s * 0.16);
    cairo_line_to(cr, cx + s * 0.1, cy + s * 0.16);
    cairo_line_to(cr, cx, cy + s * 0.28);
    cairo_close_path(cr);
    setColor(cr, kPink);
    cairo_fill_preserve(cr);
    setColor(cr, kLine);
    cairo_set_line_width(cr, lw * 0.7);
    cairo_stroke(cr);
    cairo_move_to(cr, cx, cy + s * 0.28);
    cairo_line_to(cr, cx, cy + s * 0.38);
    // The arc starts at angle 0, which is exactly the point the line has reached, so no extra
    // joining line appears. It then curls down and to the left.
    cairo_arc(cr, cx - s * 0.12, cy + s * 0.38, s * 0.12, 0, M_PI * 0.9);
    cairo_move_to(cr, cx, cy + s * 0.38);
    // The right half mirrors the left, so it must run from M_PI with falling angles; cairo_arc
    // would take it over the top instead of below.
    cairo_arc_negative(cr, cx + s * 0.12, cy + s * 0.38, s * 0.12, M_PI, M_PI * 0.1);
    cairo_stroke(cr);
    // Whiskers.
    cairo_set_line_width(cr, lw * 0.5);
    for (int side : {-1, 1})
        for (int i = -1; i <= 1; ++i) {
            // The whiskers fan out: neighbours are 0.08 s apart at the muzzle and 0.16 s apart at
            // the tips.
            cairo_move_to(cr, cx + side * s * 0.42, cy + s * (0.32 + i * 0.08));
            cairo_line_to(cr, cx + side * s * 1.05, cy + s * (0.26 + i * 0.16));
            cairo_stroke(cr);
        }
}

// The character's portrait for the warning popup (a JPEG: on a light sky).
void micCharacterIcon(cairo_t* cr, double w, double h) {
    double u = h / 80;
    verticalGradient(cr, 0, h, rgb255(180, 224, 250), rgb255(236, 248, 255));
    // The sky must cover the whole picture, because JPEG stores no transparency.
    cairo_paint(cr);
    // The centre is below the middle to make room for the ears: on 80 units the face is centred at
    // 48, the ear tips are near 14 and the chin near 73.
    catFace(cr, w / 2, h * 0.6, 28 * u);
}

// A red badge with a cross over the portrait's lower right corner.
void micCross(cairo_t* cr, double w, double h) {
    double u = h / 80;
    // The badge is placed in a picture of the portrait's size, so laying one over the other with
    // equal frames puts it in the corner. With its rim it extends 15.25 units from a centre 17
    // units in, so nothing is cut off.
    double cx = w - 17 * u, cy = h - 17 * u, r = 14 * u;
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    setColor(cr, rgb255(230, 40, 40));
    cairo_fill_preserve(cr);
    setColor(cr, kWhite);
    cairo_set_line_width(cr, 2.5 * u);
    cairo_stroke(cr);
    cross(cr, cx, cy, r * 0.4, 3 * u);
}

// A rounded square of the system's settings icons in `fill`.
void iconTile(cairo_t* cr, double w, double h, Rgb top, Rgb bottom) {
    // The tile fills the picture to its edges with no margin.
    roundedRect(cr, 0, 0, w, h, w * 0.22);
    verticalGradient(cr, 0, h, top, bottom);
    cairo_fill(cr);
}

void settingsIcon(cairo_t* cr, double w, double h) {
    iconTile(cr, w, h, rgb255(160, 160, 166), rgb255(104, 104, 110));
    double cx = w / 2, cy = h / 2, r = w * 0.3;
    setColor(cr, kWhite);
    for (int i = 0; i < 8; ++i) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_rotate(cr, i * M_PI / 4);
        // Each tooth is centred on the wheel's radius, so its inner half disappears under the disc
        // painted after the loop. At width 40 the radius is 12 and the teeth reach 14.8.
        cairo_rectangle(cr, -w * 0.05, -r - w * 0.07, w * 0.1, w * 0.14);
        cairo_restore(cr);
        cairo_fill(cr);
    }
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r * 0.45, 0, 2 * M_PI);
    // The hub is painted, not cut out: its grey is close to the tile's gradient at mid-height,
    // which makes it look like a hole. Change it along with the tile's colours.
    setColor(cr, rgb255(130, 130, 136));
    cairo_fill(cr);
}

void privacyIcon(cairo_t* cr, double w, double h) {
    iconTile(cr, w, h, rgb255(40, 150, 255), rgb255(0, 100, 230));
    setColor(cr, kWhite);
    double u = w / 40;
    // A raised hand: palm, four fingers and the thumb.
    roundedRect(cr, 12 * u, 18 * u, 16 * u, 15 * u, 5 * u);
    cairo_fill(cr);
    // Each pair is a finger's left edge and top. Fingers are 3.6 wide and 4 apart, which leaves
    // gaps of 0.4, and at 14 long they all end below the palm's top at 18, so they join it.
    const double fingers[4][2] = {{12.2, 10}, {16.2, 7}, {20.2, 7.5}, {24.2, 10.5}};
    for (const auto& f : fingers) {
        roundedRect(cr, f[0] * u, f[1] * u, 3.6 * u, 14 * u, 1.8 * u);
        cairo_fill(cr);
    }
    cairo_save(cr);
    cairo_translate(cr, 11 * u, 24 * u);
    // The negative angle, about 34 degrees, tips the thumb's upper end to the left, away from the
    // palm.
    cairo_rotate(cr, -0.6);
    roundedRect(cr, -2 * u, -7 * u, 4 * u, 10 * u, 2 * u);
    cairo_restore(cr);
    cairo_fill(cr);
}

void micIcon(cairo_t* cr, double w, double h) {
    iconTile(cr, w, h, rgb255(255, 170, 40), rgb255(245, 128, 0));
    double u = w / 40;
    setColor(cr, kWhite);
    roundedRect(cr, 16 * u, 7 * u, 8 * u, 16 * u, 4 * u);
    cairo_fill(cr);
    cairo_set_line_width(cr, 2 * u);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Falling angles from M_PI to 0 trace the lower half circle, the cradle under the capsule. Its
    // lowest point, 18 + 8 = 26, is where the stem starts.
    cairo_arc_negative(cr, 20 * u, 18 * u, 8 * u, M_PI, 0);
    cairo_stroke(cr);
    cairo_move_to(cr, 20 * u, 26 * u);
    cairo_line_to(cr, 20 * u, 32 * u);
    cairo_move_to(cr, 15 * u, 32 * u);
    cairo_line_to(cr, 25 * u, 32 * u);
    cairo_stroke(cr);
}

void micArrow(cairo_t* cr, double w, double h) {
    // The unit comes from the width, while the tip is set from the height, so a taller picture
    // gives a steeper chevron.
    double u = w / 12;
    cairo_set_line_width(cr, 2.2 * u);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setColor(cr, rgb255(150, 150, 158));
    cairo_move_to(cr, 2 * u, 4 * u);
    cairo_line_to(cr, w / 2, h - 4 * u);
    cairo_line_to(cr, w - 2 * u, 4 * u);
    cairo_stroke(cr);
}

// Black shows the icon, white hides it: a rounded square.
void appIconMask(cairo_t* cr, double w, double h) {
    // Both colours are opaque: the mask is carried by brightness, not by transparency.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    roundedRect(cr, 0, 0, w, h, w * 0.2237);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);
}

void onSwitch(cairo_t* cr, double w, double h) {
    double u = h / 31;
    // The radius is half the track's height, which gives round ends. The knob is centred h / 2
    // from the right edge, in line with the right end's curve, with 1.5 units of green around it.
    roundedRect(cr, 0.5 * u, 0.5 * u, w - 1 * u, h - 1 * u, (h - 1 * u) / 2);
    setColor(cr, rgb255(76, 217, 100));
    cairo_fill(cr);
    cairo_arc(cr, w - h / 2, h / 2, h / 2 - 2 * u, 0, 2 * M_PI);
    setColor(cr, kWhite);
    cairo_fill_preserve(cr);
    setColor(cr, {0, 0, 0}, 0.15);
    cairo_set_line_width(cr, 0.5 * u);
    cairo_stroke(cr);
}

// The app's icon: Zibbo's face filling a square (the system rounds it).
void appIcon(cairo_t* cr, double w, double h) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.45, 0.78, 0.98);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.20, 0.52, 0.86);
    cairo_set_source(cr, g);
    // The whole square is painted, corners included, so the icon has no transparent pixels.
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    // The face is sized from the width and set low for the ears: at 60 points its radius is 20.4,
    // the ear tips are near y 10 and the chin near 53.
    catFace(cr, w / 2, h * 0.58, w * 0.34);
}

// --- the tap alert ---

void tapAlertBackground(cairo_t* cr, double w, double h) {
    // The unit comes from the width here, so the tablet picture, with both sides doubled, gets a
    // border and corners twice as large and the same look.
    double u = w / 260;
    roundedRect(cr, 1 * u, 1 * u, w - 2 * u, h - 2 * u, 16 * u);
    setColor(cr, rgb255(40, 22, 10), 0.88);
    cairo_fill_preserve(cr);
    setColor(cr, kPanelFill);
    cairo_set_line_width(cr, 2.5 * u);
    cairo_stroke(cr);
}

// --- the video button's badge: a red pill with a white rim, stretched
// sideways between its round ends ---

}  // namespace

std::vector<SkinFile> promptImages() {
    std::vector<SkinFile> out;
    // `ext` only names the file, while `jpeg` goes to render; nothing here checks that they agree.
    // The portrait is the one entry that sets them, ".jpg" with 90, so change both together.
    auto add = [&](const std::string& base, SkinSize s, const Draw& draw, const char* ext = ".png", int jpeg = 0) {
        out.push_back(render(base + ext, s.width, s.height, 1.0, draw, jpeg));
        out.push_back(render(base + "@2x" + ext, s.width, s.height, 2.0, draw, jpeg));
    };
    add("parental_textfield", kGateField, gateField);
    add("square_btn", kGateKey, gateKey);
    add("input_clear_btn", kGateClear, gateClear);
    add("about_close_button", kGateClose, gateClose);
    // The same button in the library's bundle, where the video gallery
    // looks for it.
    add("KxResources.bundle/images/about_close_button", kGateClose, gateClose);

    add("childlock_bubble", kChildModeBubble, childModeBubble);
    add("childlock_bubble_ipad", kChildModeBubbleIpad, childModeBubble);

    add("mic_push_popup", kMicPopup, micPanel);
    add("mic_push_button", kMicButton, micButton);
    add("mic_character_icon", kMicCharacterIcon, micCharacterIcon, ".jpg", 90);
    // This uses the portrait's size constant on purpose of alignment: the badge's place only fits
    // a picture as large as the portrait.
    add("mic_popup_cross", kMicCharacterIcon, micCross);
    add("mic_push_settings_icon", kMicSettingsIcon, settingsIcon);
    add("mic_push_popup_privacy_icon", kMicSettingsIcon, privacyIcon);
    add("mic_popup_mic_icon", kMicSettingsIcon, micIcon);
    add("mic_push_popup_arrow", kMicArrow, micArrow);
    // The mask has the same 60-point size as Icon-60, so the two cover each other point for point.
    add("mic_push_appicon_mask", SkinSize{60, 60}, appIconMask);
    add("mic_popup_on_switch", kMicOnSwitch, onSwitch);
    add("Icon-60", SkinSize{60, 60}, appIcon);
    add("Icon-76", SkinSize{76, 76}, appIcon);
    // The small icon that the update banner shows when the grid gives none.
    add("Icon-Small-50", SkinSize{50, 50}, appIcon);

    add("tapalertview_background", kTapAlert, tapAlertBackground);
    add("tapalertview_background_ipad", SkinSize{2 * kTapAlert.width, 2 * kTapAlert.height}, tapAlertBackground);
    return out;
}

}  // namespace zibboskins
