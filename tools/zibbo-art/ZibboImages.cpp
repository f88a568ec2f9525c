/*
 * Paints the button, badge, tray, first-run and banner pictures with cairo, encodes them as PNG or
 * JPEG and returns them in one list; also writes the touch zones as JSON. Small buttons go through
 * a Painter, a callback that draws into a context of a given pixel size, so the same drawing is
 * painted afresh at each size instead of being resampled. Icons are drawn in a 200 x 200 box which
 * roundButton scales and clips. The figure pictures and the banner instead work on whole surfaces,
 * since they fade, recolour or combine finished pixels. Nothing is shared between pictures, so
 * their order in the list does not affect how they look.
 */
#include "tools/zibbo-art/ZibboImages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>

namespace zibboart {
namespace {


using Painter = std::function<void(cairo_t*, double w, double h)>;

// The ARGB32 surface starts fully transparent, so whatever the painter leaves untouched stays
// see-through in the PNG. The context is released before encoding, while the surface has to live
// until encodePng has read it.
Bytes paintPng(int w, int h, const Painter& paint) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    paint(cr, w, h);
    cairo_destroy(cr);
    Bytes png = encodePng(s);
    cairo_surface_destroy(s);
    return png;
}

// A round button: a coloured disc with a white rim, the icon drawn in a
// 200 x 200 box scaled to the button.
void roundButton(cairo_t* cr, double w, double h, double r, double g, double b,
                 const std::function<void(cairo_t*)>& icon) {
    // The button is a square of the shorter side, centred in the image: at 80 x 60 it would be 60
    // wide and start at x = 10.
    double s = std::min(w, h);
    cairo_save(cr);
    cairo_translate(cr, (w - s) / 2, (h - s) / 2);
    // From here on, units are 1/200 of the button, so a 60 pixel button draws at scale 0.3. Line
    // widths shrink with it: the rim of 10 becomes 3 pixels.
    cairo_scale(cr, s / 200.0, s / 200.0);
    // Drop shadow.
    cairo_arc(cr, 100, 104, 92, 0, 2 * std::numbers::pi);
    // The shadow disc sits 4 units lower than the button and reaches down to y = 196, which still
    // fits the 200 box.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
    cairo_fill(cr);
    // The inner circle lies up and to the left of the disc's centre, which puts the highlight
    // there and makes the button look domed.
    cairo_pattern_t* grad = cairo_pattern_create_radial(80, 70, 10, 100, 100, 95);
    // Lightening can pass 1, hence the caps: a blue of 0.92 plus 0.25 would be 1.17 and becomes
    // 1.0.
    cairo_pattern_add_color_stop_rgb(grad, 0, std::min(1.0, r + 0.25), std::min(1.0, g + 0.25), std::min(1.0, b + 0.25));
    cairo_pattern_add_color_stop_rgb(grad, 1, r * 0.8, g * 0.8, b * 0.8);
    cairo_arc(cr, 100, 100, 88, 0, 2 * std::numbers::pi);
    cairo_set_source(cr, grad);
    // The path is kept so that the white rim is stroked along the same circle.
    cairo_fill_preserve(cr);
    // The context holds its own reference to the gradient while it is the source, so the one taken
    // at creation can be dropped here.
    cairo_pattern_destroy(grad);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // A stroke lies half on each side of its path, so the rim covers radii 83 to 93. The thin
    // brown line at 94 then closes it off on the outside.
    cairo_set_line_width(cr, 10);
    cairo_stroke(cr);
    cairo_arc(cr, 100, 100, 94, 0, 2 * std::numbers::pi);
    cairo_set_source_rgb(cr, 0.29, 0.16, 0.08);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    // The clip at radius 82 ends just inside the rim, so an icon cannot paint over it. A cairo
    // clip can only be narrowed, so save and restore are what lift it again; they also undo line
    // widths, caps and colours set by the icon. The path is not part of the saved state, so an
    // icon must finish with an empty one, or the gloss would be joined to it.
    cairo_save(cr);
    cairo_arc(cr, 100, 100, 82, 0, 2 * std::numbers::pi);
    cairo_clip(cr);
    icon(cr);
    cairo_restore(cr);
    // Gloss.
    cairo_save(cr);
    // A unit circle drawn under an uneven scale gives an ellipse, here 38 to 162 across and 28 to
    // 88 down. Its path survives the restore and is filled afterwards. The gloss comes last so
    // that it lies over the icon too.
    cairo_translate(cr, 100, 58);
    cairo_scale(cr, 62, 30);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_restore(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.22);
    cairo_fill(cr);
    cairo_restore(cr);
}

// The glass is painted second and therefore stands in front wherever the two overlap. Their
// centres are 28 units to either side of the middle.
void iconMilk(cairo_t* cr) {
    drawPropIcon(cr, PropIcon::Carton, 72, 108, 0.62);
    drawPropIcon(cr, PropIcon::Glass, 128, 92, 0.62);
}

void iconScratch(cairo_t* cr) {
    // A paw print with claw marks beside it.
    cairo_set_source_rgb(cr, 0.29, 0.16, 0.08);
    cairo_save(cr);
    cairo_translate(cr, 86, 112);
    cairo_scale(cr, 34, 28);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_restore(cr);
    cairo_fill(cr);
    // The toes are mirrored about x = 86, the centre of the pad: 50 pairs with 122 and 72 with
    // 100. Moving the pad means moving these as well.
    const double toes[4][2] = {{50, 78}, {72, 60}, {100, 60}, {122, 78}};
    for (const auto& t : toes) {
        cairo_arc(cr, t[0], t[1], 13, 0, 2 * std::numbers::pi);
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 7);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Each move_to starts a separate line, so one stroke after the loop paints all three. The last
    // runs from (164, 62) to (144, 162), which with its round ends just stays within the button's
    // clip.
    for (int i = 0; i < 3; ++i) {
        cairo_move_to(cr, 140 + i * 12, 50 + i * 6);
        cairo_line_to(cr, 120 + i * 12, 150 + i * 6);
    }
    cairo_stroke(cr);
}

void iconFart(cairo_t* cr) {
    cairo_set_source_rgb(cr, 0.62, 0.80, 0.30);
    const double puffs[][3] = {{70, 120, 34}, {110, 100, 40}, {140, 125, 30}, {95, 135, 30}, {125, 75, 24}};
    for (const auto& p : puffs) {
        // Without a new sub-path, cairo_arc would draw a straight line from the end of the
        // previous circle to the start of this one, and the outline stroke would show it.
        cairo_new_sub_path(cr);
        cairo_arc(cr, p[0], p[1], p[2], 0, 2 * std::numbers::pi);
    }
    // The circles all turn the same way, so the default winding rule fills their overlaps solid.
    // The stroke that follows outlines each circle, including the arcs inside the cloud, which
    // gives the puffy look.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.30, 0.45, 0.10);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 6);
    for (int i = 0; i < 3; ++i) {
        double x = 70 + i * 30, y = 62;
        cairo_move_to(cr, x, y);
        cairo_curve_to(cr, x - 12, y - 10, x + 12, y - 22, x, y - 34);
    }
    cairo_stroke(cr);
}

void iconSwitch(cairo_t* cr) {
    // Two arrows chasing each other round.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 16);
    for (int k = 0; k < 2; ++k) {
        // Each arc leaves out 0.3 radians at both ends: the first runs from 0.3 to about 2.84, the
        // second from about 3.44 to 5.98. At radius 50 the gap between them is about 30 units
        // long, room for an arrowhead of 26.
        double a0 = k * std::numbers::pi + 0.3, a1 = a0 + std::numbers::pi - 0.6;
        cairo_arc(cr, 100, 100, 50, a0, a1);
        cairo_stroke(cr);
        double hx = 100 + 50 * std::cos(a1), hy = 100 + 50 * std::sin(a1);
        double tx = -std::sin(a1), ty = std::cos(a1);  // tangent
        double nx = std::cos(a1), ny = std::sin(a1);
        // The tip lies 26 units ahead along the tangent, and the base is 44 wide across the ring.
        // Angles grow clockwise because y points down, so the tangent (-sin, cos) follows the
        // direction of the arc.
        cairo_move_to(cr, hx + tx * 26, hy + ty * 26);
        cairo_line_to(cr, hx + nx * 22, hy + ny * 22);
        cairo_line_to(cr, hx - nx * 22, hy - ny * 22);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}

// The letter is built from overlapping shapes: dot, stem, a serif to the left at the top and a
// foot across the bottom. Being the same opaque white, the overlaps do not show.
void iconInfo(cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_arc(cr, 100, 58, 15, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
    cairo_rectangle(cr, 87, 86, 26, 70);
    cairo_fill(cr);
    cairo_rectangle(cr, 76, 86, 24, 12);
    cairo_rectangle(cr, 76, 148, 48, 12);
    cairo_fill(cr);
}

void iconVideo(cairo_t* cr) {
    // A strip of film with a play triangle.
    cairo_set_source_rgb(cr, 0.15, 0.12, 0.18);
    cairo_rectangle(cr, 40, 62, 120, 76);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // Six holes along each edge at a pitch of 19: the first starts at x = 46 and the last ends at
    // 151, within the strip's 40 to 160.
    for (int i = 0; i < 6; ++i) {
        cairo_rectangle(cr, 46 + i * 19, 66, 10, 8);
        cairo_rectangle(cr, 46 + i * 19, 126, 10, 8);
    }
    cairo_fill(cr);
    cairo_move_to(cr, 86, 80);
    cairo_line_to(cr, 122, 100);
    cairo_line_to(cr, 86, 120);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void iconNewSeries(cairo_t* cr) {
    // The film strip with a star: a new episode of the promo series.
    iconVideo(cr);
    cairo_save(cr);
    cairo_translate(cr, 142, 58);
    cairo_set_source_rgb(cr, 1.0, 0.84, 0.15);
    // Ten corners 36 degrees apart, alternating between radius 30 and 13, make five points. The
    // start at -90 degrees puts the first tip straight up, at (0, -30) from the star's centre.
    for (int i = 0; i < 10; ++i) {
        const double a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const double r = i % 2 == 0 ? 30 : 13;
        if (i == 0)
            cairo_move_to(cr, r * std::cos(a), r * std::sin(a));
        else
            cairo_line_to(cr, r * std::cos(a), r * std::sin(a));
    }
    cairo_close_path(cr);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.29, 0.16, 0.08);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// The triangle reaches further right than left of the middle on purpose: the mean of its corners
// is x = 100.7, so its weight is centred on the disc.
void iconPlay(cairo_t* cr) {
    // A large play triangle: the video stored on the device.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, 78, 58);
    cairo_line_to(cr, 146, 100);
    cairo_line_to(cr, 78, 142);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void iconShop(cairo_t* cr) {
    // A shopping bag with two handles.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 9);
    // With y pointing down, the arc from pi to 2 pi is the upper half of the circle. It ends at y
    // = 82, the top edge of the bag, so the handle meets the body.
    cairo_arc(cr, 100, 82, 22, std::numbers::pi, 2 * std::numbers::pi);
    cairo_stroke(cr);
    cairo_move_to(cr, 58, 82);
    cairo_line_to(cr, 142, 82);
    cairo_line_to(cr, 150, 146);
    cairo_line_to(cr, 50, 146);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.95, 0.55, 0.15);
    cairo_arc(cr, 100, 114, 12, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
}

// Scales like roundButton but does not centre, so an image that is not square would have the
// button at its top left; screenImages passes squares.
void recordButton(cairo_t* cr, double w, double h, int state) {
    // 1: resting; 0 and 2 alternate while recording.
    double s = std::min(w, h);
    cairo_save(cr);
    cairo_scale(cr, s / 200.0, s / 200.0);
    cairo_arc(cr, 100, 104, 92, 0, 2 * std::numbers::pi);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
    cairo_fill(cr);
    cairo_pattern_t* body = cairo_pattern_create_linear(0, 10, 0, 190);
    cairo_pattern_add_color_stop_rgb(body, 0, 0.42, 0.44, 0.48);
    cairo_pattern_add_color_stop_rgb(body, 1, 0.16, 0.17, 0.20);
    cairo_arc(cr, 100, 100, 88, 0, 2 * std::numbers::pi);
    cairo_set_source(cr, body);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 9);
    cairo_stroke(cr);
    // State 0 is the bright phase (radius 46, red 1.0, with a halo), state 2 the dim one (radius
    // 40, red 0.62). The resting state has the large dot in a red between them, without a halo.
    double r = state == 2 ? 40 : 46;
    double red = state == 1 ? 0.78 : state == 0 ? 1.0 : 0.62;
    // The halo is painted before the dot, which covers its middle, leaving a glowing ring from
    // radius 46 to 64.
    if (state == 0) {
        cairo_arc(cr, 100, 100, 64, 0, 2 * std::numbers::pi);
        cairo_set_source_rgba(cr, 1, 0.3, 0.3, 0.35);
        cairo_fill(cr);
    }
    cairo_pattern_t* dot = cairo_pattern_create_radial(88, 86, 4, 100, 100, r);
    cairo_pattern_add_color_stop_rgb(dot, 0, std::min(1.0, red + 0.3), 0.45, 0.45);
    cairo_pattern_add_color_stop_rgb(dot, 1, red, 0.05, 0.08);
    cairo_arc(cr, 100, 100, r, 0, 2 * std::numbers::pi);
    cairo_set_source(cr, dot);
    cairo_fill(cr);
    cairo_pattern_destroy(dot);
    cairo_restore(cr);
}

// Only builds the path; the caller fills or strokes it. Four quarter circles run clockwise from
// the top right corner, and the straight sides come from cairo joining each arc to the end of the
// one before. The radius must not exceed half the shorter side, or the arcs would cross.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -std::numbers::pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, std::numbers::pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, std::numbers::pi / 2, std::numbers::pi);
    cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
    cairo_close_path(cr);
}

void recordTray(cairo_t* cr, double w, double h) {
    // Sizes are given for a tray 60 wide: u is 1 for 60 x 80 and 2 for 120 x 160, so border and
    // corners keep their proportions.
    double u = w / 60.0;
    roundedRect(cr, 3 * u, 0, w - 6 * u, h - 2 * u, 12 * u);
    cairo_set_source_rgba(cr, 1.0, 0.96, 0.88, 0.95);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.54, 0.0, 0.0);
    cairo_set_line_width(cr, 2.5 * u);
    cairo_stroke(cr);
}

// The ground of a button's text badge: plain, as the text is drawn over it
// and the middle is stretched to the text's width.
void badge(cairo_t* cr, double w, double h) {
    double s = std::min(w, h);
    // The radius of 0.44 plus half the rim's 0.09 reaches 0.485 of the side. At 22 pixels that is
    // 10.7 of the 11 available, so the rim is not cut off.
    cairo_arc(cr, w / 2, h / 2, s * 0.44, 0, 2 * std::numbers::pi);
    cairo_set_source_rgb(cr, 0.90, 0.12, 0.16);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, s * 0.09);
    cairo_stroke(cr);
}

void progressBox(cairo_t* cr, double w, double h, double radius) {
    // The radius is in pixels and does not follow the size, so callers double it for the doubled
    // image. The inset of 1 pixel leaves room for the outer half of the border.
    roundedRect(cr, 1, 1, w - 2, h - 2, radius);
    cairo_set_source_rgba(cr, 0.10, 0.16, 0.22, 0.72);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    // The border is at least 1.5 pixels: w / 50 would give only 1 at width 50, while at 100 it
    // gives 2.
    cairo_set_line_width(cr, std::max(1.5, w / 50));
    cairo_stroke(cr);
}

// The first-run figure: Zibbo's head and shoulders, cut from the scene.
cairo_surface_t* figureSurface(int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    // The cut is 500 x 614 scene pixels and centred on x = 384, the middle of the scene. The
    // surface returned belongs to the caller, who must destroy it.
    const double srcX = 134, srcY = 40, srcW = 500, srcH = 614;
    // The smaller ratio keeps the whole cut visible. For 440 x 540 the height decides, 540 / 614 =
    // 0.879, and the cut becomes 439.7 pixels wide.
    double k = std::min(w / srcW, h / srcH);
    // Cairo applies the latest transform first: a scene point is moved by the cut's corner, then
    // scaled, then centred in the image. Changing the order of these calls would misplace the cat.
    cairo_translate(cr, (w - srcW * k) / 2, (h - srcH * k) / 2);
    cairo_scale(cr, k, k);
    cairo_translate(cr, -srcX, -srcY);
    Pose happy;
    happy.mouthStyle = MouthSmile;
    happy.mouthOpen = 0.35;
    happy.blush = 0.4;
    // Leave out the tip of the tail, which would float beside the body.
    cairo_rectangle(cr, srcX, srcY, srcW, srcH);
    // Under the even-odd rule the area in both rectangles counts twice and drops out of the clip,
    // here x 575 to 634 and y 540 to 654. The rest of this rectangle counts once and stays in the
    // clip, but falls beyond the image as long as w : h stays close to 500 : 614.
    cairo_rectangle(cr, 575, 540, 200, 200);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    // The clip has already been taken with even-odd; the rule is set back because drawCat's own
    // fills would inherit it.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    drawCat(cr, happy);
    cairo_destroy(cr);
    // Fade out the bottom edge where the body is cut.
    cairo_t* fade = cairo_create(s);
    // The fade needs a new context, as the old one still had the clip and the scene transform.
    // This one measures in image pixels: at a height of 540 the fade starts near row 443.
    cairo_pattern_t* mask = cairo_pattern_create_linear(0, h * 0.82, 0, h);
    cairo_pattern_add_color_stop_rgba(mask, 0, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(mask, 1, 0, 0, 0, 1);
    // DEST_OUT multiplies what is there by one minus the mask's alpha and ignores its colour.
    // Above the fade the alpha is 0 and the drawing stays; at the bottom edge it is 1 and the
    // drawing is gone.
    cairo_set_operator(fade, CAIRO_OPERATOR_DEST_OUT);
    cairo_set_source(fade, mask);
    cairo_paint(fade);
    cairo_pattern_destroy(mask);
    cairo_destroy(fade);
    cairo_surface_flush(s);
    return s;
}

// The base figure: the same drawing, pale and grey.
void toGhost(cairo_surface_t* s) {
    // Cairo has to finish pending drawing before the pixels are changed directly, and has to be
    // told with mark_dirty afterwards.
    cairo_surface_flush(s);
    unsigned char* d = cairo_image_surface_get_data(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        // The stride is in bytes and may be larger than w * 4, so the row is found from the byte
        // pointer before the cast. An ARGB32 pixel is one native 32-bit word with alpha in the top
        // byte.
        auto* row = reinterpret_cast<uint32_t*>(d + y * stride);
        for (int x = 0; x < w; ++x) {
            uint32_t p = row[x];
            unsigned a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            if (a == 0) continue;
            // Premultiplied: grey of the colour, lifted toward white, at 60 % opacity.
            unsigned lum = (r * 54 + g * 183 + b * 19) >> 8;
            // An opaque pixel's alpha goes from 255 to 153. The grey weights above add up to 256,
            // so the shift by 8 keeps white at 255.
            unsigned na = a * 60 / 100;
            unsigned grey = (lum * 60 / 100 + na * 40 / 100);
            // A premultiplied channel must not be larger than its alpha. Opaque black gives 0 + 61
            // = 61 and passes; opaque white gives 153 + 61 = 214 and is held at 153, which is full
            // white at this opacity.
            grey = std::min(grey, na);
            row[x] = (na << 24) | (grey << 16) | (grey << 8) | grey;
        }
    }
    cairo_surface_mark_dirty(s);
}

// The pale and the full figure start from the same drawing, so at equal sizes their outlines match
// pixel for pixel.
Bytes figurePng(int w, int h, bool ghost) {
    cairo_surface_t* s = figureSurface(w, h);
    if (ghost) toGhost(s);
    Bytes png = encodePng(s);
    cairo_surface_destroy(s);
    return png;
}

// Uses RGB24 because JPEG has no transparency; the gradient covers the whole surface before
// anything is drawn on it.
Bytes firstRunBackground(int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.98, 0.78, 0.45);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.93, 0.52, 0.30);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    // Paw prints walking up the picture.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
    for (int i = 0; i < 14; ++i) {
        // Prints alternate between 30 % and 70 % of the width, and the sine moves them by up to 12
        // % so the trail looks less regular.
        double x = (i % 2 == 0 ? 0.3 : 0.7) * w + std::sin(i * 1.7) * w * 0.12;
        // The first print is lowest: at height 1136 it sits near y = 1095, the last near 41, each
        // 81 pixels above the one before.
        double y = h - (i + 0.5) * h / 14.0;
        // The pad's radius, 26 pixels at width 640. Inside this loop the name s hides the surface,
        // which is used again only after it.
        double s = w / 640.0 * 26;
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_rotate(cr, -0.2 + 0.4 * (i % 2));
        // The inner save confines the squash to the pad, so the toes stay round; the tilt set just
        // before applies to both.
        cairo_save(cr);
        cairo_scale(cr, s, s * 0.85);
        cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
        cairo_restore(cr);
        cairo_fill(cr);
        for (int t = 0; t < 4; ++t) {
            // The toes fan out around straight up at about -0.83, -0.28, 0.28 and 0.83 radians. At
            // distance 1.45 with radius 0.38 they touch neither the pad nor each other, which
            // matters because overlapping translucent white would show as brighter patches.
            double a = -std::numbers::pi / 2 + (t - 1.5) * 0.55;
            cairo_arc(cr, std::cos(a) * s * 1.45, std::sin(a) * s * 1.45, s * 0.38, 0, 2 * std::numbers::pi);
            cairo_fill(cr);
        }
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    Bytes jpg = encodeJpeg(s, 0, 0, w, h, 88);
    cairo_surface_destroy(s);
    return jpg;
}

// The offline default banner: a warm strip with paw prints, Zibbo's
// figure at the left and a call to talk with it. Drawn for a banner of
// w x h pixels (the sizes of the four banner images).
Bytes offlineBanner(int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.99, 0.80, 0.42);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.95, 0.55, 0.25);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    // Paw prints along the strip.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.22);
    // Nearly all measures in the banner follow its height, so the same layout serves each size;
    // only the spacing of the paw prints follows the width.
    const double pad = h * 0.16;
    for (int i = 0; i < 9; ++i) {
        // The prints run from 28 % to 96 % of the width, alternating between a lower and an upper
        // row.
        const double x = w * (0.28 + i * 0.085), y = h * (i % 2 == 0 ? 0.72 : 0.30), r = h * 0.1;
        cairo_arc(cr, x, y, r, 0, 2 * std::numbers::pi);
        cairo_fill(cr);
        for (int t = 0; t < 4; ++t) {
            const double a = -std::numbers::pi / 2 + (t - 1.5) * 0.55;
            cairo_arc(cr, x + std::cos(a) * r * 1.45, y + std::sin(a) * r * 1.45, r * 0.38, 0, 2 * std::numbers::pi);
            cairo_fill(cr);
        }
    }
    // Zibbo, as tall as the strip.
    const int fh = h, fw = static_cast<int>(h * 500.0 / 614.0);
    // The figure's width follows the 500 : 614 cut, 40 pixels at height 50, so it fills the strip
    // without margins. Its surroundings are transparent and let the strip show through.
    cairo_surface_t* figure = figureSurface(fw, fh);
    cairo_set_source_surface(cr, figure, pad, 0);
    cairo_paint(cr);
    cairo_surface_destroy(figure);
    // The call, then a smaller line below it.
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    // The text starts one pad after the figure: at height 50 that is 8 * 2 + 40 = 56. It is
    // neither measured nor wrapped, so longer wording needs checking at 320 x 50 and 640 x 100,
    // the narrowest banners for their height.
    const double textX = pad * 2 + fw;
    cairo_set_font_size(cr, h * 0.36);
    // The dark copy, shifted by 3 % of the height, goes first so the white text lies over it as a
    // shadowed title. The y given is the baseline, not the top of the letters.
    cairo_move_to(cr, textX + h * 0.03, h * 0.50 + h * 0.03);
    cairo_set_source_rgba(cr, 0.45, 0.20, 0.05, 0.6);
    cairo_show_text(cr, "Talk to Zibbo!");
    cairo_move_to(cr, textX, h * 0.50);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_show_text(cr, "Talk to Zibbo!");
    cairo_set_font_size(cr, h * 0.2);
    cairo_move_to(cr, textX, h * 0.84);
    cairo_set_source_rgb(cr, 0.40, 0.18, 0.04);
    cairo_show_text(cr, "He repeats everything you say");
    cairo_destroy(cr);
    Bytes jpg = encodeJpeg(s, 0, 0, w, h, 90);
    cairo_surface_destroy(s);
    return jpg;
}

// One button in its phone and tablet versions. The colour parts run from 0 to 1 and are the middle
// tone, which roundButton lightens and darkens; icon draws in that function's 200 x 200 box.
struct ButtonSpec {
    const char* base;      // phone name without ".png"
    const char* tablet;    // tablet file name
    double r, g, b;
    std::function<void(cairo_t*)> icon;
};

}  // namespace

// Paints everything on each call and keeps no cache. File names are fixed by the strings here, so
// a new size or button needs its own entry.
std::vector<ImageFile> screenImages() {
    std::vector<ImageFile> out;
    // The painter runs before add returns and is not stored, which is why the loops below may hand
    // over lambdas that hold a reference to their loop variable.
    auto add = [&](const std::string& name, int w, int h, const Painter& p) {
        out.push_back({name, w, h, paintPng(w, h, p)});
    };
    // Action buttons: 60 x 60 points on phones (1x and @2x), 120 x 120 on tablets.
    const std::vector<ButtonSpec> buttons = {
        {"milk", "milk_iPad.png", 0.30, 0.62, 0.92, iconMilk},
        {"pawn", "pawn_iPad.png", 0.95, 0.66, 0.30, iconScratch},
        {"fart", "fart_iPad.png", 0.55, 0.40, 0.75, iconFart},
        {"dunmore", "dunmore_iPad.png", 0.25, 0.70, 0.75,
         [](cairo_t* cr) { drawPropIcon(cr, PropIcon::Fish, 100, 100, 0.5); }},
        {"cynbals", "cynbals_iPad.png", 0.85, 0.30, 0.30,
         [](cairo_t* cr) {
             drawPropIcon(cr, PropIcon::Cymbal, 72, 100, 0.8);
             drawPropIcon(cr, PropIcon::Cymbal, 128, 100, 0.8);
         }},
        {"pie", "pie_iPad.png", 0.95, 0.55, 0.65, [](cairo_t* cr) { drawPropIcon(cr, PropIcon::Pie, 100, 112, 0.68); }},
        {"switch", "switch_iPad.png", 0.35, 0.72, 0.35, iconSwitch},
    };
    for (const auto& b : buttons) {
        Painter p = [&b](cairo_t* cr, double w, double h) { roundButton(cr, w, h, b.r, b.g, b.b, b.icon); };
        add(std::string(b.base) + ".png", 60, 60, p);
        add(std::string(b.base) + "@2x.png", 120, 120, p);
        add(b.tablet, 120, 120, p);
    }
    // Record button: three states, 60 points on phones, 120 on tablets.
    for (int state = 0; state < 3; ++state) {
        Painter p = [state](cairo_t* cr, double w, double h) { recordButton(cr, w, h, state); };
        std::string n = "RecButton" + std::to_string(state);
        add(n + ".png", 60, 60, p);
        add(n + "@2x.png", 120, 120, p);
        add(n + "-120.png", 120, 120, p);
    }
    Painter info = [](cairo_t* cr, double w, double h) { roundButton(cr, w, h, 0.20, 0.50, 0.90, iconInfo); };
    add("info.png", 40, 40, info);
    add("info@2x.png", 80, 80, info);
    add("info_ipad.png", 80, 80, info);
    Painter video = [](cairo_t* cr, double w, double h) { roundButton(cr, w, h, 0.55, 0.35, 0.80, iconVideo); };
    add("video.png", 60, 60, video);
    add("video@2x.png", 120, 120, video);
    add("video_ipad.png", 120, 120, video);
    // The promo video button: online and offline, and the shop button above it.
    const std::vector<ButtonSpec> promo = {
        {"NewSeriesButton", "NewSeriesButton_ipad.png", 0.55, 0.30, 0.85, iconNewSeries},
        {"playvideo", "playvideo_ipad.png", 0.30, 0.55, 0.85, iconPlay},
        {"store_ad_button", "store_ad_button_ipad.png", 0.20, 0.65, 0.45, iconShop},
    };
    for (const auto& b : promo) {
        Painter p = [&b](cairo_t* cr, double w, double h) { roundButton(cr, w, h, b.r, b.g, b.b, b.icon); };
        add(std::string(b.base) + ".png", 60, 60, p);
        add(std::string(b.base) + "@2x.png", 120, 120, p);
        add(b.tablet, 120, 120, p);
    }
    add("vg_badge.png", 22, 22, badge);
    add("vg_badge@2x.png", 44, 44, badge);
    add("vg_badge_ipad.png", 44, 44, badge);
    add("record_tray.png", 60, 80, recordTray);
    add("record_tray@2x.png", 120, 160, recordTray);
    add("record_tray_ipad.png", 120, 160, recordTray);
    // First-run screen. The pictures are loaded at scale 2 on phones and 1 on
    // tablets: 440 x 540 pixels fits between the top and the progress box on
    // both (220 x 270 points on phones).
    out.push_back({"extractbackground_zibbo.jpg", 640, 1136, firstRunBackground(640, 1136)});
    out.push_back({"extractfigure1_zibbo.png", 440, 540, figurePng(440, 540, true)});
    out.push_back({"extractfigure2_zibbo.png", 440, 540, figurePng(440, 540, false)});
    // This one is painted at half size rather than scaled down, so it is half the pixels of the
    // @2x picture but the same cut.
    out.push_back({"extractfigure2_zibbo2.png", 220, 270, figurePng(220, 270, false)});
    out.push_back({"extractfigure2_zibbo2@2x.png", 440, 540, figurePng(440, 540, false)});
    // The offline default banner, at the pixel sizes of the phone and tablet
    // banners on low- and high-resolution screens.
    for (auto [w, h] : {std::pair{320, 50}, std::pair{640, 100}, std::pair{728, 90}, std::pair{1456, 180}}) {
        // The size is part of the name, as in "zibbo_offline_320x50.jpg", and comes from the same
        // pair that sets the pixels, so the two cannot disagree.
        out.push_back({"zibbo_offline_" + std::to_string(w) + "x" + std::to_string(h) + ".jpg", w, h,
                       offlineBanner(w, h)});
    }
    // The corner radius is passed per size, 14 for 50 pixels and 28 for 100, to keep the same
    // shape.
    add("buybtn_background.png", 50, 50, [](cairo_t* cr, double w, double h) { progressBox(cr, w, h, 14); });
    add("buybtn_background@2x.png", 100, 100, [](cairo_t* cr, double w, double h) { progressBox(cr, w, h, 28); });
    add("buybtn_background_ipad.png", 100, 100, [](cairo_t* cr, double w, double h) { progressBox(cr, w, h, 28); });
    return out;
}

// Writes the resting cat's zones twice: for the phone in points, for the tablet in scene pixels.
// The phone map takes off the frame's left edge, halves everything and moves it up by 32 points,
// so scene point (384, 500) becomes (160, 218). Widths and heights are only halved.
std::string touchZonesJson() {
    const BodyZones& z = restingBodyZones();
    auto phone = [](const Rect& r) {
        return Rect{(r.x - kPhoneFrameLeft) / 2, r.y / 2 - 32, r.w / 2, r.h / 2};
    };
    // Gives x, y, width, height in that order. %g drops trailing zeros, so 160.0 is written as
    // 160, and four such numbers fit well within the 96 bytes.
    auto fmt = [](const Rect& r) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "[%g, %g, %g, %g]", r.x, r.y, r.w, r.h);
        return std::string(buf);
    };
    std::ostringstream o;
    // Writes one named object, passing each zone through the given map. The last flag leaves out
    // the comma after the closing brace, which JSON does not allow at the end. The mouth zone is
    // not written.
    auto family = [&](const char* name, const std::function<Rect(const Rect&)>& map, bool last) {
        o << "  \"" << name << "\": {\n"
          << "    \"head\": " << fmt(map(z.head)) << ",\n"
          << "    \"stomach\": " << fmt(map(z.stomach)) << ",\n"
          << "    \"leftLeg\": " << fmt(map(z.leftLeg)) << ",\n"
          << "    \"rightLeg\": " << fmt(map(z.rightLeg)) << ",\n"
          << "    \"tail\": " << fmt(map(z.tail)) << "\n"
          << "  }" << (last ? "\n" : ",\n");
    };
    o << "{\n";
    family("phone", phone, false);
    // The tablet frame is the whole scene, so its zones pass through unchanged.
    family("tablet", [](const Rect& r) { return r; }, true);
    o << "}\n";
    return o.str();
}

}  // namespace zibboart
