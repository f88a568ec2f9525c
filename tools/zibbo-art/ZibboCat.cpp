/*
 * Draws a cartoon cat, its room, its props and the effects around it with cairo, from the numbers
 * in a Pose. drawScene paints the room and then the cat; drawCat nests the transforms for the
 * whole cat, the leaning upper body and the head, and draws the parts from back to front. The
 * helpers share one cairo context, so a path, dash, line cap or transform left behind by one of
 * them would change what the next one draws. Most fixed coordinates are scene pixels with y
 * growing downwards, and left and right mean the sides of the picture.
 */
#include "tools/zibbo-art/ZibboCat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zibboart {
namespace {


struct Rgb {
    double r, g, b;
};
// Splits 0xRRGGBB into parts from 0 to 1. For 0xF4A340 the bytes 244, 163 and 64 give about 0.957,
// 0.639 and 0.251.
constexpr Rgb rgb(int hex) {
    return {((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0};
}

const Rgb kFur = rgb(0xF4A340);
const Rgb kFurDark = rgb(0xD97A2B);
const Rgb kFurLight = rgb(0xF8BC62);
const Rgb kLine = rgb(0x4A2A14);
const Rgb kCream = rgb(0xFFF1DA);
const Rgb kPink = rgb(0xF59AAB);
const Rgb kIris = rgb(0x7CC242);
const Rgb kIrisDark = rgb(0x3F8A24);
const Rgb kPupil = rgb(0x1B1410);
const Rgb kMouth = rgb(0x7A1F2B);
const Rgb kTongue = rgb(0xF27D8F);
const Rgb kWhite = rgb(0xFFFFFF);
const Rgb kStar = rgb(0xFFD83A);
const Rgb kMilk = rgb(0xFFFDF6);

// Tail, arms and legs are drawn as thick strokes, and their outline is an underlying stroke that
// is wider by twice this value.
constexpr double kLineWidth = 7.0;

// Resting anchor points (scene pixels).
constexpr double kCx = 384;            // the cat's centre line
constexpr double kFeetPivotY = 960;    // between the feet: the cat's turn and scale pivot
constexpr double kHipY = 880;          // the upper body leans about (kCx, kHipY)
constexpr double kNeckY = 470;         // the head turns about (kCx, kNeckY)
// Left and right values mirror each other about kCx: 290 + 478 and 305 + 463 are both 768, twice
// 384. Move them in pairs to keep the cat symmetrical.
constexpr double kShoulderLX = 290, kShoulderRX = 478, kShoulderY = 548;
constexpr double kEyeLX = 305, kEyeRX = 463, kEyeY = 286, kEyeRx = 56, kEyeRy = 64;
// Mouth shapes hang down from this height, and chinDropFor measures from it how far the jaw has to
// follow.
constexpr double kMouthTop = 386;

void setColor(cairo_t* cr, const Rgb& c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// The fill keeps the path so the stroke can use it; the stroke then clears it. The line is centred
// on the edge, so half of its width covers the fill.
void fillOutline(cairo_t* cr, const Rgb& fill, double width = kLineWidth) {
    setColor(cr, fill);
    cairo_fill_preserve(cr);
    setColor(cr, kLine);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

// The matrix is restored before anything is stroked: the points are already placed, and the pen
// stays round instead of being squashed with the ellipse. The new sub-path prevents a line from
// the previous point, so several ellipses can share one fill. Neither radius may be zero, because
// a zero scale puts the context into an error state.
void ellipsePath(cairo_t* cr, double cx, double cy, double rx, double ry, double rotDeg = 0) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, rotDeg * std::numbers::pi / 180);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_close_path(cr);
    cairo_restore(cr);
}

// The point (x, y) stays where it is and the rest turns around it, clockwise on screen for
// positive degrees. The change stays on the context, so callers wrap it in save and restore.
void rotateAbout(cairo_t* cr, double x, double y, double deg) {
    cairo_translate(cr, x, y);
    cairo_rotate(cr, deg * std::numbers::pi / 180);
    cairo_translate(cr, -x, -y);
}

// Works like rotateAbout, with (x, y) as the point that does not move.
void scaleAbout(cairo_t* cr, double x, double y, double sx, double sy) {
    cairo_translate(cr, x, y);
    cairo_scale(cr, sx, sy);
    cairo_translate(cr, -x, -y);
}

// t is not clamped, so a value outside 0..1 carries on past a or b.
double lerp(double a, double b, double t) { return a + (b - a) * t; }

// Walks around 2 * points corners, alternating between the radius r and r * inner. The -90 makes
// the first tip point straight up when rotDeg is 0; with five points each step is 36 degrees.
void starPath(cairo_t* cr, double cx, double cy, double r, double rotDeg, int points = 5, double inner = 0.45) {
    for (int i = 0; i < points * 2; ++i) {
        double rr = (i % 2 == 0) ? r : r * inner;
        double a = (rotDeg - 90) * std::numbers::pi / 180 + i * std::numbers::pi / points;
        double x = cx + rr * std::cos(a), y = cy + rr * std::sin(a);
        if (i == 0) cairo_move_to(cr, x, y);
        else cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}

// Two mirrored curves, from the bottom tip at cy + 0.9 s up to the notch at cy - 0.35 s and back
// down again.
void heartPath(cairo_t* cr, double cx, double cy, double s) {
    cairo_move_to(cr, cx, cy + s * 0.9);
    cairo_curve_to(cr, cx - s * 1.3, cy + s * 0.1, cx - s * 0.9, cy - s * 1.0, cx, cy - s * 0.35);
    cairo_curve_to(cr, cx + s * 0.9, cy - s * 1.0, cx + s * 1.3, cy + s * 0.1, cx, cy + s * 0.9);
    cairo_close_path(cr);
}

// A soft puffy cloud made of overlapping circles.
void cloudPath(cairo_t* cr, double cx, double cy, double r, double phase) {
    // Seven circles sit on a flat ring, with one more in the middle to close the gap. Each is a
    // sub-path of its own and they run the same way round, so the default winding fill merges them
    // without holes. Changing phase moves the lumps around the ring and varies their size.
    const int n = 7;
    for (int i = 0; i < n; ++i) {
        double a = i * 2 * std::numbers::pi / n + phase;
        // The sine keeps each lump between 0.43 and 0.67 times r.
        double rr = r * (0.55 + 0.12 * std::sin(i * 2.3 + phase * 3));
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx + std::cos(a) * r * 0.6, cy + std::sin(a) * r * 0.45, rr, 0, 2 * std::numbers::pi);
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r * 0.7, 0, 2 * std::numbers::pi);
}

// ---------------------------------------------------------------- the room

void drawRoom(cairo_t* cr) {
    // Wall: a soft teal gradient with a faint diamond pattern.
    cairo_pattern_t* wall = cairo_pattern_create_linear(0, 0, 0, 820);
    cairo_pattern_add_color_stop_rgb(wall, 0, 0.55, 0.80, 0.86);
    cairo_pattern_add_color_stop_rgb(wall, 1, 0.74, 0.89, 0.91);
    cairo_set_source(cr, wall);
    cairo_rectangle(cr, 0, 0, kSceneWidth, 820);
    cairo_fill(cr);
    // The context holds its own reference to its source, so this one can be dropped; without it
    // the pattern would leak on every call.
    cairo_pattern_destroy(wall);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.10);
    for (int row = 0; row < 9; ++row) {
        for (int col = 0; col < 9; ++col) {
            // Odd rows are shifted by 48, half the column spacing of 96, which staggers the
            // diamonds. They collect in one path and are filled together after the loops.
            double x = col * 96 + (row % 2) * 48, y = 40 + row * 90;
            cairo_move_to(cr, x, y - 14);
            cairo_line_to(cr, x + 10, y);
            cairo_line_to(cr, x, y + 14);
            cairo_line_to(cr, x - 10, y);
            cairo_close_path(cr);
        }
    }
    cairo_fill(cr);
    // A window with a sky, on the upper left.
    cairo_rectangle(cr, 40, 110, 150, 190);
    cairo_set_source_rgb(cr, 0.96, 0.95, 0.90);
    cairo_fill(cr);
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 120, 0, 290);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.45, 0.72, 0.95);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0.80, 0.92, 1.0);
    cairo_set_source(cr, sky);
    cairo_rectangle(cr, 52, 122, 126, 166);
    cairo_fill(cr);
    cairo_pattern_destroy(sky);
    cairo_set_source_rgb(cr, 1, 1, 1);
    ellipsePath(cr, 95, 175, 30, 12);
    ellipsePath(cr, 120, 168, 22, 14);
    cairo_fill(cr);
    // The bars come after the clouds so that they lie over them. They cross at (115, 205), the
    // middle of the pane that starts at (52, 122) and measures 126 by 166.
    cairo_set_source_rgb(cr, 0.96, 0.95, 0.90);
    cairo_rectangle(cr, 111, 122, 8, 166);
    cairo_rectangle(cr, 52, 201, 126, 8);
    cairo_fill(cr);
    // A picture frame on the right with a fish.
    cairo_rectangle(cr, 600, 160, 120, 100);
    cairo_set_source_rgb(cr, 0.55, 0.36, 0.20);
    cairo_fill(cr);
    cairo_rectangle(cr, 612, 172, 96, 76);
    cairo_set_source_rgb(cr, 0.98, 0.96, 0.88);
    cairo_fill(cr);
    cairo_move_to(cr, 630, 210);
    cairo_curve_to(cr, 650, 188, 680, 190, 690, 210);
    cairo_curve_to(cr, 680, 230, 650, 232, 630, 210);
    cairo_close_path(cr);
    cairo_move_to(cr, 690, 210);
    cairo_line_to(cr, 705, 196);
    cairo_line_to(cr, 705, 224);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.36, 0.62, 0.85);
    cairo_fill(cr);
    // Skirting board.
    cairo_rectangle(cr, 0, 790, kSceneWidth, 30);
    cairo_set_source_rgb(cr, 0.97, 0.97, 0.95);
    cairo_fill(cr);
    // The lowest four pixel rows of the board are darker, which sets it off from the floor
    // starting at 820.
    cairo_rectangle(cr, 0, 816, kSceneWidth, 4);
    cairo_set_source_rgb(cr, 0.80, 0.80, 0.78);
    cairo_fill(cr);
    // Wooden floor.
    cairo_pattern_t* floor = cairo_pattern_create_linear(0, 820, 0, kSceneHeight);
    cairo_pattern_add_color_stop_rgb(floor, 0, 0.80, 0.56, 0.34);
    cairo_pattern_add_color_stop_rgb(floor, 1, 0.70, 0.46, 0.27);
    cairo_set_source(cr, floor);
    cairo_rectangle(cr, 0, 820, kSceneWidth, kSceneHeight - 820);
    cairo_fill(cr);
    cairo_pattern_destroy(floor);
    cairo_set_source_rgba(cr, 0.45, 0.28, 0.15, 0.35);
    cairo_set_line_width(cr, 3);
    for (int i = 0; i < 6; ++i) {
        // The quadratic term widens the boards towards the viewer: the lines fall at 850, 878,
        // 918, 970, 1034 and 1110, so the gaps grow from 28 to 76.
        double y = 850 + i * i * 6 + i * 22;
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, kSceneWidth, y);
    }
    cairo_stroke(cr);
    // A round rug under the cat.
    ellipsePath(cr, kCx, 960, 330, 52);
    cairo_set_source_rgb(cr, 0.86, 0.35, 0.38);
    cairo_fill(cr);
    ellipsePath(cr, kCx, 960, 290, 42);
    cairo_set_source_rgb(cr, 0.94, 0.55, 0.52);
    cairo_fill(cr);
}

// ---------------------------------------------------------------- body parts

void drawTail(cairo_t* cr, const Pose& p) {
    // The phase is an angle in radians, so sway swings between -1 and 1 and an animation can keep
    // increasing the phase without a jump.
    double sway = std::sin(p.tailPhase);
    double raise = p.tailRaise;
    // A puffed tail is up to 86 wide at tailPuff 1, against 46 at rest. The bristles and the tip
    // below are sized from this width.
    double width = 46 + 40 * p.tailPuff;
    double bx = 540, by = 880;
    double c1x = lerp(640, 600, raise), c1y = lerp(905, 860, raise);
    double c2x = lerp(672, 640, raise) + sway * 20, c2y = lerp(720, 640, raise);
    // raise moves the resting tip from (622, 600) up to (606, 470). The absolute value lifts the
    // tip by up to 10 at both ends of the swing, so it travels along an arc and not a straight
    // line.
    double tx = lerp(622, 606, raise) + sway * 36, ty = lerp(600, 470, raise) - std::fabs(sway) * 10;
    // Stroking clears the path, so each of the three passes over the tail builds it again.
    auto path = [&] {
        cairo_move_to(cr, bx, by);
        cairo_curve_to(cr, c1x, c1y, c2x, c2y, tx, ty);
    };
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    path();
    setColor(cr, kLine);
    // The dark stroke goes first and is 14 wider than the fur stroke on top, which leaves a 7
    // pixel rim on each side.
    cairo_set_line_width(cr, width + 2 * kLineWidth);
    cairo_stroke(cr);
    path();
    setColor(cr, kFur);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
    // Stripes across the tail.
    path();
    setColor(cr, kFurDark);
    cairo_set_line_width(cr, width);
    const double dashes[] = {18, 44};
    // Stripes of 18 with gaps of 44 repeat every 62, and the offset puts the first one 8 units
    // along the tail. Butt caps matter here: round caps would lengthen each stripe by half the
    // tail width at both ends and close the gaps.
    cairo_set_dash(cr, dashes, 2, -70);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr);
    // The dash pattern belongs to the context; if it stayed set, the outlines drawn later would be
    // dashed too.
    cairo_set_dash(cr, nullptr, 0, 0);
    // Cream tip.
    ellipsePath(cr, tx, ty, width * 0.5, width * 0.5);
    setColor(cr, kCream);
    cairo_fill(cr);
    if (p.tailPuff > 0.3) {
        // Bristling fur along the puffed tail.
        setColor(cr, kLine);
        cairo_set_line_width(cr, 4);
        for (int i = 1; i < 8; ++i) {
            // Evaluates the same cubic curve as path() at seven inner points. At t = 0.5 the four
            // points weigh 1/8, 3/8, 3/8 and 1/8. A change to the curve above has to be repeated
            // here, or the bristles leave the tail.
            double t = i / 8.0, u = 1 - t;
            double x = u * u * u * bx + 3 * u * u * t * c1x + 3 * u * t * t * c2x + t * t * t * tx;
            double y = u * u * u * by + 3 * u * u * t * c1y + 3 * u * t * t * c2y + t * t * t * ty;
            // The bristles start 6 pixels outside the half width, to the left and right of the
            // curve point, and do not turn with the curve.
            double off = width * 0.5 + 6;
            cairo_move_to(cr, x + off, y - 4);
            cairo_line_to(cr, x + off + 18 * p.tailPuff, y - 14);
            cairo_move_to(cr, x - off, y - 4);
            cairo_line_to(cr, x - off - 18 * p.tailPuff, y - 14);
        }
        cairo_stroke(cr);
    }
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

// The contour mirrors itself about kCx, and drawBody uses it both for the outline and as the clip
// for the stripes. It is drawn for the resting position; leaning comes from the caller's
// transform.
void bodyPath(cairo_t* cr) {
    cairo_move_to(cr, 300, 470);
    cairo_curve_to(cr, 252, 520, 222, 560, 214, 630);
    cairo_curve_to(cr, 200, 720, 178, 840, 226, 902);
    cairo_curve_to(cr, 300, 948, 468, 948, 542, 902);
    cairo_curve_to(cr, 590, 840, 568, 720, 554, 630);
    cairo_curve_to(cr, 546, 560, 516, 520, 468, 470);
    cairo_close_path(cr);
}

void drawBody(cairo_t* cr, const Pose& p) {
    bodyPath(cr);
    fillOutline(cr, kFur);
    // Side stripes.
    cairo_save(cr);
    // Filling and stroking cleared the first path, so the contour is built again for the clip.
    bodyPath(cr);
    cairo_clip(cr);
    setColor(cr, kFurDark);
    for (int side = -1; side <= 1; side += 2) {
        for (int i = 0; i < 3; ++i) {
            double y = 600 + i * 70;
            // The stripes start 200 from the centre line, just outside the contour, and the clip
            // trims them so that they seem to wrap around the side.
            double x0 = kCx + side * 200;
            cairo_move_to(cr, x0, y - 14);
            cairo_curve_to(cr, x0 - side * 40, y - 6, x0 - side * 62, y, x0 - side * 74, y + 8);
            cairo_curve_to(cr, x0 - side * 56, y + 12, x0 - side * 30, y + 14, x0, y + 16);
            cairo_close_path(cr);
        }
    }
    cairo_fill(cr);
    cairo_restore(cr);
    // Belly patch, squashed by a poke.
    double sq = p.bellySquish;
    // A full poke (sq = 1) makes the patch about 127 by 120 instead of 108 by 150 in radii and
    // lowers it by 10, so it looks pressed flat.
    ellipsePath(cr, kCx, 735 + 10 * sq, 108 * (1 + 0.18 * sq), 150 * (1 - 0.2 * sq));
    setColor(cr, kCream);
    cairo_fill(cr);
    if (sq > 0.05) {
        // A dimple where the finger pressed.
        ellipsePath(cr, kCx, 735, 30 * sq + 6, 20 * sq + 4);
        setColor(cr, rgb(0xE9D2B0));
        cairo_fill(cr);
    }
}

// fx is the foot's centre and lift its height above the floor. side is -1 for the left foot and 1
// for the right, which mirrors the hip offset and the tilt.
void drawLegAndFoot(cairo_t* cr, double fx, double lift, double side) {
    double fy = 948 - lift;
    // drawCat tests against the same limit of 4 to decide which feet it repeats in front of the
    // body, so the two have to change together.
    if (lift > 4) {
        // The leg shows once the foot leaves the floor.
        double hx = fx - side * 10, hy = 880;
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, hx, hy);
        cairo_line_to(cr, fx, fy - 10);
        setColor(cr, kLine);
        cairo_set_line_width(cr, 70 + 2 * kLineWidth);
        cairo_stroke(cr);
        cairo_move_to(cr, hx, hy);
        cairo_line_to(cr, fx, fy - 10);
        setColor(cr, kFur);
        cairo_set_line_width(cr, 70);
        cairo_stroke(cr);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    }
    // The tilt grows with the lift but stops at 80 * 0.25 = 20 degrees, however high the foot
    // goes.
    double tilt = lift > 4 ? -side * std::min(lift, 80.0) * 0.25 : 0;
    ellipsePath(cr, fx, fy, 80, 42, tilt);
    fillOutline(cr, kFur);
    // Toes.
    cairo_save(cr);
    // The toes and the sole are placed for a level foot, and this turn matches them to the tilted
    // ellipse above.
    rotateAbout(cr, fx, fy, tilt);
    setColor(cr, kLine);
    cairo_set_line_width(cr, 5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = -1; i <= 1; i += 2) {
        cairo_move_to(cr, fx + i * 22, fy + 18);
        cairo_line_to(cr, fx + i * 20, fy + 36);
    }
    cairo_stroke(cr);
    if (lift > 30) {
        // The pink sole shows when the foot is held up.
        ellipsePath(cr, fx, fy + 8, 34, 16);
        setColor(cr, kPink);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void armPath(cairo_t* cr, double sx, double sy, double px, double py, double side) {
    // A gentle elbow bend outwards.
    double mx = (sx + px) / 2 + side * 26, my = (sy + py) / 2;
    cairo_move_to(cr, sx, sy);
    cairo_curve_to(cr, mx, my, mx, my, px, py);
}

// Goes from shoulder to paw with the same wide-then-narrow stroke pair as the tail. The paw itself
// is left to drawPaw, so that a prop can be drawn between the arm and the paw.
void drawArm(cairo_t* cr, double sx, double sy, double px, double py, double side) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    armPath(cr, sx, sy, px, py, side);
    setColor(cr, kLine);
    cairo_set_line_width(cr, 62 + 2 * kLineWidth);
    cairo_stroke(cr);
    armPath(cr, sx, sy, px, py, side);
    setColor(cr, kFur);
    cairo_set_line_width(cr, 62);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void drawPaw(cairo_t* cr, double px, double py) {
    // The light paw covers the round end of the arm stroke, which is why it has to be drawn after
    // drawArm.
    ellipsePath(cr, px, py, 40, 38);
    fillOutline(cr, kFurLight);
    setColor(cr, kLine);
    cairo_set_line_width(cr, 4.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = -1; i <= 1; i += 2) {
        cairo_move_to(cr, px + i * 12, py + 14);
        cairo_line_to(cr, px + i * 11, py + 30);
    }
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

// ---------------------------------------------------------------- the head

double chinDropFor(const Pose& p) {
    // Works out how far the jaw has to sink so that an open mouth stays inside the face. The
    // depths repeat the sizes used in drawMouth, so a change there has to be made here too.
    double depth = 0;
    // Pose stores its styles as doubles, so they are turned into integers before being compared
    // with the enum values.
    auto style = static_cast<int>(p.mouthStyle);
    if (style == MouthTalk || style == MouthSmile) depth = 10 + 100 * p.mouthOpen;
    else if (style == MouthHiss) depth = 30 + 90 * p.mouthOpen;
    else if (style == MouthRound) depth = 42 + 68 * p.mouthOpen;
    // A closed mouth moves nothing. Hissing is the exception, because its shape is already 30 deep
    // at mouthOpen 0.
    if (p.mouthOpen <= 0.001 && style != MouthHiss) depth = 0;
    // This comes to depth - 60, so shallow mouths leave the chin alone. Talking at mouthOpen 0.5
    // is 60 deep and gives 0; at 0.8 it is 90 deep and gives 30.
    return std::max(0.0, kMouthTop + depth + 16 - 462);
}

// The chin moves down by the full drop and the jaw's side curves by 0.6 of it, while the outline
// above the cheeks stays put. The face stretches downwards without shifting the eyes.
void headPath(cairo_t* cr, double chinDrop) {
    double c = chinDrop;
    cairo_move_to(cr, kCx, 128);
    cairo_curve_to(cr, 292, 128, 214, 168, 204, 248);
    cairo_curve_to(cr, 198, 292, 184, 322, 162, 352);
    cairo_curve_to(cr, 190, 360, 198, 366, 186, 386);
    cairo_curve_to(cr, 226, 446 + c * 0.6, 296, 468 + c, kCx, 468 + c);
    cairo_curve_to(cr, 472, 468 + c, 542, 446 + c * 0.6, 582, 386);
    cairo_curve_to(cr, 570, 366, 578, 360, 606, 352);
    cairo_curve_to(cr, 584, 322, 570, 292, 564, 248);
    cairo_curve_to(cr, 554, 168, 476, 128, kCx, 128);
    cairo_close_path(cr);
}

void drawEar(cairo_t* cr, double side, double rot) {
    // side -1: the ear on the left of the picture, +1: on the right.
    double bx1 = kCx + side * 162, by1 = 232;  // outer base
    double bx2 = kCx + side * 62, by2 = 150;   // inner base
    double tx = kCx + side * 182, ty = 62;     // tip
    cairo_save(cr);
    // The ear turns about the middle of its base, so it stays attached. Multiplying by side
    // mirrors the turn: a positive rot swings both tips outwards, a negative one swings them
    // towards each other.
    rotateAbout(cr, (bx1 + bx2) / 2, (by1 + by2) / 2, side * rot);
    cairo_move_to(cr, bx1, by1);
    cairo_curve_to(cr, bx1 - side * 6, 170, tx - side * 10, 90, tx, ty);
    cairo_curve_to(cr, tx - side * 40, 80, bx2 + side * 30, 120, bx2, by2);
    cairo_close_path(cr);
    fillOutline(cr, kFur);
    // Inner ear.
    cairo_move_to(cr, bx1 - side * 24, by1 - 26);
    cairo_curve_to(cr, bx1 - side * 26, 175, tx - side * 16, 110, tx - side * 6, ty + 26);
    cairo_curve_to(cr, tx - side * 40, 100, bx2 + side * 40, 135, bx2 + side * 22, by2 + 12);
    cairo_close_path(cr);
    setColor(cr, kPink);
    cairo_fill(cr);
    // Tufts.
    setColor(cr, kCream);
    cairo_set_line_width(cr, 4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 3; ++i) {
        // Each tuft starts a little further in and higher than the one before, following the slant
        // of the ear's base.
        double x = bx1 - side * (34 + i * 14), y = by1 - 34 - i * 10;
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x - side * 10, y - 30);
    }
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_restore(cr);
}

// Handles the shut styles first, then a closed lid, and last the open eye, whose parts are clipped
// to the eyeball. open runs from 0 (shut) to 1, and side is -1 or 1 for the left or right eye.
void drawEye(cairo_t* cr, double cx, double cy, double open, const Pose& p, double side) {
    auto style = static_cast<int>(p.eyeStyle);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // This style and the cross below ignore open and return early, so gaze, lid and eyeball play
    // no part in them.
    if (style == EyeSqueeze) {
        // ">" and "<": shut tight.
        setColor(cr, kLine);
        cairo_set_line_width(cr, 9);
        double d = -side;  // points toward the nose
        cairo_move_to(cr, cx - d * 32, cy - 30);
        cairo_line_to(cr, cx + d * 26, cy);
        cairo_line_to(cr, cx - d * 32, cy + 30);
        cairo_stroke(cr);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        return;
    }
    if (style == EyeCross) {
        setColor(cr, kLine);
        cairo_set_line_width(cr, 10);
        cairo_move_to(cr, cx - 30, cy - 30);
        cairo_line_to(cr, cx + 30, cy + 30);
        cairo_move_to(cr, cx + 30, cy - 30);
        cairo_line_to(cr, cx - 30, cy + 30);
        cairo_stroke(cr);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        return;
    }
    // Below this opening the eye becomes a plain line. EyeHappy shows only here; when more open,
    // it is drawn like a normal eye.
    if (open <= 0.06) {
        setColor(cr, kLine);
        cairo_set_line_width(cr, 9);
        if (style == EyeHappy) {
            // "^": closed with a smile.
            cairo_move_to(cr, cx - 42, cy + 14);
            cairo_curve_to(cr, cx - 24, cy - 26, cx + 24, cy - 26, cx + 42, cy + 14);
        } else {
            // Relaxed closed lid with lashes.
            cairo_move_to(cr, cx - 46, cy + 4);
            cairo_curve_to(cr, cx - 24, cy + 30, cx + 24, cy + 30, cx + 46, cy + 4);
            cairo_stroke(cr);
            cairo_set_line_width(cr, 5);
            for (int i = -1; i <= 1; ++i) {
                // The outer lashes start 4 higher than the middle one and lean outwards, following
                // the curve of the lid.
                double x = cx + i * 22, y = cy + 22 - std::abs(i) * 4;
                cairo_move_to(cr, x, y);
                cairo_line_to(cr, x + i * 6, y + 14);
            }
        }
        cairo_stroke(cr);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        return;
    }
    // At eyeWide 1 the radii grow from 56 and 64 to about 60 and 70, while the iris below shrinks.
    // The two together give a startled look.
    double rx = kEyeRx * (1 + 0.08 * p.eyeWide), ry = kEyeRy * (1 + 0.1 * p.eyeWide);
    cairo_save(cr);
    ellipsePath(cr, cx, cy, rx, ry);
    // From here to the matching restore, nothing is painted outside the eyeball. The white can
    // therefore be a plain paint, and the iris and lid may overlap the edge.
    cairo_clip(cr);
    setColor(cr, kWhite);
    cairo_paint(cr);
    if (style == EyeDizzy) {
        // A spiral.
        setColor(cr, kLine);
        cairo_set_line_width(cr, 6);
        // starPhase turns the spiral, and side sets the two eyes 2 radians apart so they do not
        // look identical.
        double a0 = p.starPhase * 2 + side;
        for (int i = 0; i <= 60; ++i) {
            double t = i / 60.0;
            // The line makes 3.2 turns in 60 short steps while its radius grows from 4 to 46.
            double a = a0 + t * 3.2 * 2 * std::numbers::pi;
            double r = 4 + t * 42;
            double x = cx + r * std::cos(a), y = cy + r * std::sin(a) * 1.1;
            if (i == 0) cairo_move_to(cr, x, y);
            else cairo_line_to(cr, x, y);
        }
        cairo_stroke(cr);
    } else {
        // lookX and lookY move the iris by up to 18 and 16 pixels for values from -1 to 1. Looking
        // fully sideways puts its edge at 18 + 40 = 58 from the centre, beyond the radius of 56,
        // and the clip cuts it off.
        double ix = cx + p.lookX * 18, iy = cy + 6 + p.lookY * 16;
        double ir = 40 * (1 - 0.12 * p.eyeWide);
        cairo_pattern_t* iris = cairo_pattern_create_radial(ix, iy, 4, ix, iy, ir);
        cairo_pattern_add_color_stop_rgb(iris, 0, kIris.r * 1.1, kIris.g * 1.05, kIris.b);
        cairo_pattern_add_color_stop_rgb(iris, 0.75, kIris.r, kIris.g, kIris.b);
        cairo_pattern_add_color_stop_rgb(iris, 1, kIrisDark.r, kIrisDark.g, kIrisDark.b);
        ellipsePath(cr, ix, iy, ir, ir);
        cairo_set_source(cr, iris);
        cairo_fill(cr);
        cairo_pattern_destroy(iris);
        // The pupil is an upright slit of 14 by 28 at rest and nearly round, 24 by 26, at eyeWide
        // 1.
        double pw = 14 + 10 * p.eyeWide, ph = 28 - 2 * p.eyeWide;
        ellipsePath(cr, ix, iy, pw, ph);
        setColor(cr, kPupil);
        cairo_fill(cr);
        // The highlights are placed relative to the iris, so they follow the gaze.
        ellipsePath(cr, ix - 13, iy - 17, 11, 11);
        ellipsePath(cr, ix + 12, iy + 14, 5, 5);
        setColor(cr, kWhite);
        cairo_fill(cr);
    }
    if (open < 0.999) {
        // Upper lid coming down, slanted with the brows (angry or worried).
        cairo_save(cr);
        // Uses the same sign as drawBrow with 0.7 of the angle, so the lid slants along with the
        // brow above it.
        rotateAbout(cr, cx, cy, -side * p.browAngle * 0.7);
        // The lid's edge goes from the top of the eye at open 1 to its bottom at 0. With cy = 286
        // and ry = 64, open 0.75 puts it at 254 and open 0.5 at 286.
        double lidY = cy - ry + (1 - open) * 2 * ry;
        // The lid reaches well beyond the eye at the sides and top, so no white shows at the
        // corners when it is slanted. The clip removes the excess.
        cairo_move_to(cr, cx - rx - 30, cy - ry - 40);
        cairo_line_to(cr, cx - rx - 30, lidY);
        cairo_line_to(cr, cx - rx - 4, lidY);
        cairo_curve_to(cr, cx - rx * 0.4, lidY + 12, cx + rx * 0.4, lidY + 12, cx + rx + 4, lidY);
        cairo_line_to(cr, cx + rx + 30, lidY);
        cairo_line_to(cr, cx + rx + 30, cy - ry - 40);
        cairo_close_path(cr);
        setColor(cr, kFur);
        cairo_fill(cr);
        // Only the lower edge of the lid gets a line, so it is drawn again as an open curve after
        // the fill.
        cairo_move_to(cr, cx - rx - 4, lidY);
        cairo_curve_to(cr, cx - rx * 0.4, lidY + 12, cx + rx * 0.4, lidY + 12, cx + rx + 4, lidY);
        setColor(cr, kLine);
        cairo_set_line_width(cr, 8);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    cairo_restore(cr);
    // The outline waits until the clip is gone, because the clip would cut away the outer half of
    // the line. It also covers the rough edge of the iris and lid.
    ellipsePath(cr, cx, cy, rx, ry);
    setColor(cr, kLine);
    cairo_set_line_width(cr, kLineWidth);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void drawBrow(cairo_t* cr, double cx, double side, const Pose& p) {
    // y grows downwards, so a positive browLift raises the brow, by 18 pixels at 1.
    double y = 200 - p.browLift * 18;
    cairo_save(cr);
    // Positive angle: the inner end (toward the nose) goes down (angry).
    rotateAbout(cr, cx, y, -side * p.browAngle);
    cairo_move_to(cr, cx - 34, y + 4);
    cairo_curve_to(cr, cx - 12, y - 8, cx + 12, y - 8, cx + 34, y + 4);
    setColor(cr, kLine);
    cairo_set_line_width(cr, 9);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_restore(cr);
}

// Draws the line under the nose and then one shape per mouthStyle. The open styles go through
// fillOpen and the others are drawn directly. A licking tongue can lie on top of whichever style
// was chosen.
void drawMouth(cairo_t* cr, const Pose& p) {
    auto style = static_cast<int>(p.mouthStyle);
    double o = std::clamp(p.mouthOpen, 0.0, 1.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setColor(cr, kLine);
    cairo_set_line_width(cr, 6);
    // The line under the nose.
    cairo_move_to(cr, kCx, 366);
    cairo_line_to(cr, kCx, kMouthTop - 2);
    cairo_stroke(cr);

    // w is half the width and d the depth below kMouthTop. The upper lip sags by topCurve on each
    // side and comes back up at the centre, which gives the cat's two-lobed lip.
    auto openShape = [&](double w, double d, double topCurve) {
        cairo_move_to(cr, kCx - w, kMouthTop);
        cairo_curve_to(cr, kCx - w * 0.5, kMouthTop + topCurve, kCx - 10, kMouthTop + topCurve * 0.6, kCx,
                       kMouthTop);
        cairo_curve_to(cr, kCx + 10, kMouthTop + topCurve * 0.6, kCx + w * 0.5, kMouthTop + topCurve, kCx + w,
                       kMouthTop);
        cairo_curve_to(cr, kCx + w * 1.02, kMouthTop + d * 0.9, kCx + w * 0.5, kMouthTop + d, kCx,
                       kMouthTop + d);
        cairo_curve_to(cr, kCx - w * 0.5, kMouthTop + d, kCx - w * 1.02, kMouthTop + d * 0.9, kCx - w,
                       kMouthTop);
        cairo_close_path(cr);
    };
    // Fills the mouth, adds tongue and fangs inside a clip of the same shape, then draws the lip
    // line last so it covers their edges. The clip uses up the path, which is why openShape runs
    // twice. A fang of 0 means no teeth.
    auto fillOpen = [&](double w, double d, double topCurve, double fang) {
        openShape(w, d, topCurve);
        setColor(cr, kMouth);
        cairo_fill_preserve(cr);
        cairo_save(cr);
        cairo_clip(cr);
        // The tongue's centre lies near the bottom of the mouth, so the clip shows just its upper
        // part. Its height has a minimum of 6, which keeps it visible in a shallow mouth.
        ellipsePath(cr, kCx, kMouthTop + d * 0.92, w * 0.62, std::max(6.0, d * 0.36));
        setColor(cr, kTongue);
        cairo_fill(cr);
        if (fang > 0) {
            setColor(cr, kWhite);
            for (int s = -1; s <= 1; s += 2) {
                // The fangs sit at 55 % of the half width on each side and grow downwards to 1.3
                // times their size.
                double fx = kCx + s * w * 0.55;
                cairo_move_to(cr, fx - fang * 0.6, kMouthTop - 2);
                cairo_line_to(cr, fx + fang * 0.6, kMouthTop - 2);
                cairo_line_to(cr, fx, kMouthTop + fang * 1.3);
                cairo_close_path(cr);
            }
            cairo_fill(cr);
        }
        cairo_restore(cr);
        openShape(w, d, topCurve);
        setColor(cr, kLine);
        cairo_set_line_width(cr, 6);
        cairo_stroke(cr);
    };

    switch (style) {
        case MouthTalk:
        case MouthSmile:
            // The same limit as in chinDropFor: up to here the mouth is a line and the chin stays
            // up.
            if (o <= 0.001) {
                if (style == MouthSmile) {
                    cairo_move_to(cr, kCx - 58, kMouthTop - 8);
                    cairo_curve_to(cr, kCx - 40, kMouthTop + 26, kCx - 10, kMouthTop + 22, kCx, kMouthTop);
                    cairo_curve_to(cr, kCx + 10, kMouthTop + 22, kCx + 40, kMouthTop + 26, kCx + 58,
                                   kMouthTop - 8);
                } else {
                    cairo_move_to(cr, kCx, kMouthTop - 2);
                    cairo_curve_to(cr, kCx - 8, kMouthTop + 16, kCx - 32, kMouthTop + 18, kCx - 44,
                                   kMouthTop + 2);
                    cairo_move_to(cr, kCx, kMouthTop - 2);
                    cairo_curve_to(cr, kCx + 8, kMouthTop + 16, kCx + 32, kMouthTop + 18, kCx + 44,
                                   kMouthTop + 2);
                }
                cairo_stroke(cr);
            } else {
                // Talking at o = 0.5 with mouthWide 0 gives a half width of 49, a depth of 60 and
                // fangs of size 6. A negative mouthWide narrows the mouth, and the minimum of 14
                // catches the extreme: at o = 0.1 and mouthWide -1 the sum would be 8.6.
                double w = 26 + 46 * o + 22 * p.mouthWide + (style == MouthSmile ? 14 : 0);
                double d = 10 + 100 * o;
                fillOpen(std::max(14.0, w), d, style == MouthSmile ? 2 : 10, o > 0.3 ? 12 * o : 0);
            }
            break;
        case MouthFrown:
            cairo_move_to(cr, kCx - 40, kMouthTop + 26);
            cairo_curve_to(cr, kCx - 28, kMouthTop + 4, kCx + 28, kMouthTop + 4, kCx + 40, kMouthTop + 26);
            cairo_stroke(cr);
            break;
        case MouthHiss:
            // Even at o = 0 the mouth is 30 deep and shows its fangs, which is why chinDropFor
            // does not treat a hiss as closed.
            fillOpen(56 + 30 * o, 30 + 90 * o, 14, 18 + 8 * o);
            break;
        case MouthRound: {
            // The centre moves down with ry, so the top edge stays 2 below kMouthTop and the mouth
            // grows downwards. At o = 1 it measures 36 by 54 in radii.
            double rx = 16 + 20 * o, ry = 20 + 34 * o;
            ellipsePath(cr, kCx, kMouthTop + ry + 2, rx, ry);
            setColor(cr, kMouth);
            cairo_fill(cr);
            if (o > 0.3) {
                cairo_save(cr);
                ellipsePath(cr, kCx, kMouthTop + ry + 2, rx, ry);
                cairo_clip(cr);
                ellipsePath(cr, kCx, kMouthTop + 2 * ry, rx * 0.8, ry * 0.45);
                setColor(cr, kTongue);
                cairo_fill(cr);
                cairo_restore(cr);
            }
            ellipsePath(cr, kCx, kMouthTop + ry + 2, rx, ry);
            setColor(cr, kLine);
            cairo_set_line_width(cr, 6);
            cairo_stroke(cr);
            break;
        }
        case MouthClench: {
            double w = 46 + 10 * o;
            cairo_rectangle(cr, kCx - w, kMouthTop + 2, 2 * w, 28);
            setColor(cr, kWhite);
            cairo_fill_preserve(cr);
            setColor(cr, kLine);
            cairo_set_line_width(cr, 5);
            cairo_stroke(cr);
            cairo_move_to(cr, kCx - w, kMouthTop + 16);
            cairo_line_to(cr, kCx + w, kMouthTop + 16);
            // Five uprights and the line through the middle split the box into two rows of six
            // teeth. Spacing them by w / 3 keeps the teeth even as the box widens.
            for (int i = -2; i <= 2; ++i) {
                cairo_move_to(cr, kCx + i * w / 3, kMouthTop + 2);
                cairo_line_to(cr, kCx + i * w / 3, kMouthTop + 30);
            }
            cairo_set_line_width(cr, 3);
            cairo_stroke(cr);
            break;
        }
        case MouthTongue: {
            cairo_move_to(cr, kCx - 46, kMouthTop + 10);
            cairo_curve_to(cr, kCx - 20, kMouthTop + 22, kCx + 20, kMouthTop + 2, kCx + 46, kMouthTop + 14);
            cairo_stroke(cr);
            // Tongue hanging out of the corner.
            cairo_move_to(cr, kCx + 14, kMouthTop + 10);
            cairo_curve_to(cr, kCx + 10, kMouthTop + 50, kCx + 50, kMouthTop + 60, kCx + 44, kMouthTop + 12);
            cairo_close_path(cr);
            fillOutline(cr, kTongue, 5);
            cairo_move_to(cr, kCx + 29, kMouthTop + 16);
            cairo_line_to(cr, kCx + 30, kMouthTop + 36);
            cairo_set_line_width(cr, 3);
            cairo_stroke(cr);
            break;
        }
        case MouthChew: {
            // Moves the whole mouth line down by up to 8, so changing mouthOpen from frame to
            // frame gives the chewing motion. The full cheeks are added in drawHead.
            double j = 8 * o;
            cairo_move_to(cr, kCx - 40, kMouthTop + 8 + j);
            cairo_curve_to(cr, kCx - 20, kMouthTop + 2 + j, kCx - 10, kMouthTop + 18 + j, kCx,
                           kMouthTop + 8 + j);
            cairo_curve_to(cr, kCx + 10, kMouthTop + 0 + j, kCx + 20, kMouthTop + 16 + j, kCx + 40,
                           kMouthTop + 6 + j);
            cairo_stroke(cr);
            break;
        }
        default:
            break;
    }
    if (p.tongue > 0.01) {
        // Licking the lips: the tip of the tongue at the mouth's corner.
        double t = p.tongue;
        // The tongue tip grows from 14 by 10 to 20 by 18 and rises by 4 as p.tongue goes to 1.
        ellipsePath(cr, kCx + 30, kMouthTop + 8 - 4 * t, 14 + 6 * t, 10 + 8 * t, -25);
        fillOutline(cr, kTongue, 5);
    }
    // Puts back the join and cap set at the top, which later strokes on this context would
    // otherwise inherit.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void drawWhiskers(cairo_t* cr) {
    setColor(cr, kLine);
    cairo_set_line_width(cr, 4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int side = -1; side <= 1; side += 2) {
        for (int i = 0; i < 3; ++i) {
            // The whiskers start 14 apart at the muzzle and end 38 apart, so they fan out.
            double x0 = kCx + side * 72, y0 = 378 + i * 14;
            double x1 = kCx + side * (232 - i * 4), y1 = 350 + i * 38;
            cairo_move_to(cr, x0, y0);
            cairo_curve_to(cr, x0 + side * 60, y0 - 8 + i * 4, x1 - side * 50, y1 - 6, x1, y1);
        }
    }
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

// amount drives size, opacity and drips together, and 0.01 or less draws nothing.
void drawSplat(cairo_t* cr, double amount) {
    if (amount <= 0.01) return;
    // Cream splattered over the face, dripping.
    cairo_save(cr);
    // Becomes fully opaque at an amount of about 0.83, before the splat has reached its full size.
    double a = std::min(1.0, amount * 1.2);
    cairo_new_path(cr);
    const int n = 14;
    double cx = kCx, cy = 330;
    for (int i = 0; i <= n; ++i) {
        double ang = i * 2 * std::numbers::pi / n;
        // The square root makes the covered area, not the radius, grow evenly: an amount of 0.25
        // already gives half the full radius. Alternating 205 and 160 makes the spikes, and the
        // sine below varies them.
        double r = (i % 2 == 0 ? 205 : 160) * std::sqrt(amount);
        double rr = r * (0.85 + 0.15 * std::sin(i * 1.7));
        double x = cx + std::cos(ang) * rr * 1.05, y = cy + std::sin(ang) * rr * 0.82;
        if (i == 0) cairo_move_to(cr, x, y);
        else cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
    // Drips below the splat.
    for (int i = 0; i < 4; ++i) {
        double x = cx - 110 + i * 72, y0 = cy + 110 * std::sqrt(amount);
        // The drips are 40 and 70 long by turns at full amount.
        double len = (40 + 30 * (i % 2)) * amount;
        cairo_new_sub_path(cr);
        cairo_move_to(cr, x - 14, y0);
        cairo_line_to(cr, x - 12, y0 + len);
        // Going backwards from pi to 0 passes through the lowest point, so the drip gets a round
        // lower end.
        cairo_arc_negative(cr, x, y0 + len, 12, std::numbers::pi, 0);
        cairo_line_to(cr, x + 14, y0);
        cairo_close_path(cr);
    }
    cairo_set_source_rgba(cr, 1.0, 0.97, 0.94, a);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.75, 0.62, 0.60, a);
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
    // Pink cream blobs and the eyes peeking through.
    cairo_set_source_rgba(cr, 0.97, 0.60, 0.70, a);
    ellipsePath(cr, cx - 70, cy - 80, 36, 20);
    ellipsePath(cr, cx + 90, cy + 40, 28, 16);
    ellipsePath(cr, cx - 30, cy + 90, 22, 14);
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawHead(cairo_t* cr, const Pose& p) {
    // Worked out once and shared by the head outline, its clip and the muzzle, so the three stay
    // aligned while the mouth moves.
    double chinDrop = chinDropFor(p);
    // The ears come before the head so that its outline covers their bases. The bulging cheeks
    // below are hidden in the same way.
    drawEar(cr, -1, p.earRot);
    drawEar(cr, 1, p.earRot);
    if (static_cast<int>(p.mouthStyle) == MouthChew) {
        // Cheeks full of food.
        for (int s = -1; s <= 1; s += 2) {
            ellipsePath(cr, kCx + s * 178, 392, 58, 52);
            fillOutline(cr, kFur);
        }
    }
    headPath(cr, chinDrop);
    fillOutline(cr, kFur);
    cairo_save(cr);
    // The same outline as above, now as a clip for the stripes and the muzzle. It ends before the
    // eyes and whiskers are drawn, because the whiskers reach past the face.
    headPath(cr, chinDrop);
    cairo_clip(cr);
    // Forehead stripes.
    setColor(cr, kFurDark);
    for (int i = -1; i <= 1; ++i) {
        double x = kCx + i * 40, len = i == 0 ? 78 : 62;
        cairo_move_to(cr, x - 14, 120);
        cairo_curve_to(cr, x - 10, 150, x - 4, 160 + len * 0.4, x, 130 + len);
        cairo_curve_to(cr, x + 4, 160 + len * 0.4, x + 10, 150, x + 14, 120);
        cairo_close_path(cr);
    }
    // Cheek stripes.
    for (int s = -1; s <= 1; s += 2) {
        for (int i = 0; i < 2; ++i) {
            double y = 300 + i * 30;
            double x0 = kCx + s * 205;
            cairo_move_to(cr, x0, y - 10);
            cairo_curve_to(cr, x0 - s * 30, y - 4, x0 - s * 44, y, x0 - s * 52, y + 6);
            cairo_curve_to(cr, x0 - s * 40, y + 10, x0 - s * 24, y + 12, x0, y + 12);
            cairo_close_path(cr);
        }
    }
    cairo_fill(cr);
    // Muzzle.
    setColor(cr, kCream);
    ellipsePath(cr, kCx - 50, 390, 62, 50);
    ellipsePath(cr, kCx + 50, 390, 62, 50);
    // This lower part of the muzzle moves down by 0.8 of the chin's drop and grows by 0.3 of it,
    // so it stays under an open mouth.
    ellipsePath(cr, kCx, 432 + chinDrop * 0.8, 64, 34 + chinDrop * 0.3);
    cairo_fill(cr);
    cairo_restore(cr);

    if (p.blush > 0.01) {
        cairo_set_source_rgba(cr, 0.97, 0.45, 0.55, 0.45 * p.blush);
        ellipsePath(cr, kCx - 138, 372, 34, 18);
        ellipsePath(cr, kCx + 138, 372, 34, 18);
        cairo_fill(cr);
    }
    if (p.cheekMark > 0.01) {
        // A red paw print on the slapped cheek.
        cairo_set_source_rgba(cr, 0.90, 0.20, 0.22, 0.55 * p.cheekMark);
        // The large ellipse is the pad and the three small ones are toes, the middle one 8 higher.
        // The mark sits on the left cheek of the picture.
        ellipsePath(cr, 232, 360, 34, 28);
        for (int i = 0; i < 3; ++i) ellipsePath(cr, 206 + i * 24, 318 - (i == 1 ? 8 : 0), 11, 12);
        cairo_fill(cr);
    }

    // Brows, mouth, nose and whiskers follow the eyes and may overlap them. The splat comes later
    // still and hides them.
    drawEye(cr, kEyeLX, kEyeY, p.eyeOpenL, p, -1);
    drawEye(cr, kEyeRX, kEyeY, p.eyeOpenR, p, 1);
    drawBrow(cr, kEyeLX, -1, p);
    drawBrow(cr, kEyeRX, 1, p);
    drawMouth(cr, p);
    // Nose.
    double nb = 1 + 0.25 * p.noseBig;
    cairo_move_to(cr, kCx - 22 * nb, 342);
    cairo_curve_to(cr, kCx - 22 * nb, 332, kCx + 22 * nb, 332, kCx + 22 * nb, 342);
    cairo_curve_to(cr, kCx + 18 * nb, 354, kCx + 6, 366, kCx, 368);
    cairo_curve_to(cr, kCx - 6, 366, kCx - 18 * nb, 354, kCx - 22 * nb, 342);
    cairo_close_path(cr);
    fillOutline(cr, kPink, 5);
    ellipsePath(cr, kCx - 8, 340, 7, 4);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    cairo_fill(cr);
    drawWhiskers(cr);
    if (p.milkMoustache > 0.01) {
        cairo_set_source_rgba(cr, 1, 1, 1, 0.95 * p.milkMoustache);
        ellipsePath(cr, kCx - 34, 380, 38, 13, -8);
        ellipsePath(cr, kCx + 34, 380, 38, 13, 8);
        cairo_fill(cr);
    }
    drawSplat(cr, p.splat);
    if (p.splat > 0.3) {
        // Eyes blinking out of the cream.
        drawEye(cr, kEyeLX, kEyeY, p.eyeOpenL, p, -1);
        drawEye(cr, kEyeRX, kEyeY, p.eyeOpenR, p, 1);
    }
    if (p.sweat > 0.01) {
        cairo_move_to(cr, 560, 180);
        cairo_curve_to(cr, 545, 210, 545, 230, 560, 232);
        cairo_curve_to(cr, 575, 230, 575, 210, 560, 180);
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, 0.55, 0.80, 1.0, p.sweat);
        cairo_fill_preserve(cr);
        cairo_set_source_rgba(cr, 0.2, 0.4, 0.7, p.sweat);
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
    }
}

// ---------------------------------------------------------------- props

void drawGlass(cairo_t* cr, double x, double y, double rot, double milk) {
    // x, y: the bottom centre of the glass.
    cairo_save(cr);
    // The glass turns about its bottom centre, which is the point the caller places near the paw.
    rotateAbout(cr, x, y, rot);
    const double h = 160, wt = 58, wb = 46;
    auto shape = [&] {
        cairo_move_to(cr, x - wt, y - h);
        cairo_line_to(cr, x + wt, y - h);
        cairo_line_to(cr, x + wb, y);
        cairo_curve_to(cr, x + wb, y + 10, x - wb, y + 10, x - wb, y);
        cairo_close_path(cr);
    };
    shape();
    cairo_set_source_rgba(cr, 0.80, 0.93, 1.0, 0.75);
    cairo_fill(cr);
    if (milk > 0.01) {
        cairo_save(cr);
        shape();
        // The clip is fixed to the tilted glass at this point. The turn that follows moves the
        // milk but not the clip, so the milk is cut off at the slanted sides.
        cairo_clip(cr);
        // The milk stays level while the glass tilts.
        rotateAbout(cr, x, y, -rot);
        // A full glass (milk = 1) stands 147 high in a glass of 160, which leaves a little room
        // below the rim.
        double level = y - h * milk * 0.92;
        // Far larger than the glass, so the milk fills it at any tilt while the clip gives it its
        // shape.
        cairo_rectangle(cr, x - 300, level, 600, 600);
        setColor(cr, kMilk);
        cairo_fill(cr);
        cairo_move_to(cr, x - 300, level);
        cairo_line_to(cr, x + 300, level);
        cairo_set_source_rgba(cr, 0.55, 0.70, 0.85, 1);
        cairo_set_line_width(cr, 5);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    shape();
    cairo_set_source_rgba(cr, 0.20, 0.40, 0.58, 1);
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
    // Shine.
    cairo_move_to(cr, x - wt + 14, y - h + 16);
    cairo_line_to(cr, x - wb + 12, y - 16);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    cairo_set_line_width(cr, 7);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void drawCarton(cairo_t* cr, double x, double y, double rot) {
    // x, y: the centre of the carton; turning it tips the spout to the left.
    cairo_save(cr);
    rotateAbout(cr, x, y, rot);
    cairo_rectangle(cr, x - 42, y - 50, 84, 120);
    fillOutline(cr, kWhite, 5);
    cairo_rectangle(cr, x - 42, y - 6, 84, 40);
    setColor(cr, rgb(0x3E7CC9));
    cairo_fill(cr);
    // A cow spot.
    ellipsePath(cr, x + 16, y + 50, 12, 8);
    ellipsePath(cr, x - 20, y - 30, 9, 7);
    setColor(cr, kPupil);
    cairo_fill(cr);
    // Gable top.
    cairo_move_to(cr, x - 42, y - 50);
    cairo_line_to(cr, x - 30, y - 86);
    cairo_line_to(cr, x + 30, y - 86);
    cairo_line_to(cr, x + 42, y - 50);
    cairo_close_path(cr);
    fillOutline(cr, rgb(0x3E7CC9), 5);
    // The middle of this spout lies at (-26, -92) from the carton's centre. drawProps uses those
    // offsets to start the milk stream, so moving the spout means changing them as well.
    cairo_rectangle(cr, x - 36, y - 98, 20, 12);
    fillOutline(cr, kWhite, 4);
    cairo_restore(cr);
}

void drawCymbal(cairo_t* cr, double x, double y, double tilt, double glow) {
    cairo_save(cr);
    rotateAbout(cr, x, y, tilt);
    cairo_pattern_t* g = cairo_pattern_create_radial(x - 20, y - 20, 5, x, y, 92);
    cairo_pattern_add_color_stop_rgb(g, 0, 1.0, 0.95, 0.6);
    cairo_pattern_add_color_stop_rgb(g, 0.6, 0.95, 0.75, 0.20);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.80, 0.55, 0.10);
    // The cymbal is a tall narrow ellipse, as seen nearly edge-on, and the rings of the glow below
    // keep that shape while growing by 10 each.
    ellipsePath(cr, x, y, 34, 92);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    // Dropped only after the fill; the context keeps its own reference for as long as the pattern
    // is its source.
    cairo_pattern_destroy(g);
    setColor(cr, rgb(0x7A5210));
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
    ellipsePath(cr, x, y, 12, 28);
    setColor(cr, rgb(0xC89A2A));
    cairo_fill_preserve(cr);
    setColor(cr, rgb(0x7A5210));
    cairo_stroke(cr);
    if (glow > 0.01) {
        cairo_set_source_rgba(cr, 1, 1, 0.85, glow);
        cairo_set_line_width(cr, 4);
        for (int i = 0; i < 3; ++i) {
            ellipsePath(cr, x, y, 34 + 10 + i * 10, 92 + 10 + i * 10);
            cairo_stroke(cr);
        }
    }
    cairo_restore(cr);
}

void drawPie(cairo_t* cr, double x, double y, double scale, double rot) {
    cairo_save(cr);
    // The pie is built around the origin and scaled as a whole, outlines included, so it seems to
    // come closer as scale grows. scale must not be 0, and drawProps skips the call at 0.01 or
    // less.
    cairo_translate(cr, x, y);
    cairo_rotate(cr, rot * std::numbers::pi / 180);
    cairo_scale(cr, scale, scale);
    // Tin.
    cairo_move_to(cr, -110, 0);
    cairo_line_to(cr, 110, 0);
    cairo_line_to(cr, 90, 40);
    cairo_line_to(cr, -90, 40);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.78, 0.80, 0.84);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.4, 0.42, 0.45);
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
    // Crust and cream.
    ellipsePath(cr, 0, 0, 112, 30);
    cairo_set_source_rgb(cr, 0.85, 0.58, 0.30);
    cairo_fill(cr);
    cairo_new_path(cr);
    for (int i = 0; i <= 12; ++i) {
        // Angles from pi to 2 pi cover the upper half, because y grows downwards. Thirteen points
        // alternate between 100 and 82 to form the peaks, and the curve after the loop closes the
        // cream along the crust.
        double a = std::numbers::pi + i * std::numbers::pi / 12;
        double r = (i % 2 == 0) ? 100 : 82;
        double px = std::cos(a) * r, py = std::sin(a) * r * 0.6 - 6;
        if (i == 0) cairo_move_to(cr, px, py);
        else cairo_line_to(cr, px, py);
    }
    cairo_curve_to(cr, 90, 20, -90, 20, -100, -6);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 1.0, 0.97, 0.94);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.55, 0.40, 0.35);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    ellipsePath(cr, 0, -46, 16, 14);
    cairo_set_source_rgb(cr, 0.85, 0.1, 0.2);
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawFish(cairo_t* cr, double x, double y, double rot, double eaten) {
    // x, y: where the paw holds the fish (its tail end).
    cairo_save(cr);
    // The grip at (x, y) stays fixed while the fish turns and grows by a quarter, so it does not
    // slip out of the paw.
    rotateAbout(cr, x, y, rot);
    scaleAbout(cr, x, y, 1.25, 1.25);
    // Bones replace the whole fish, so the function returns here, after undoing its own save.
    if (eaten >= 0.99) {
        // Only the bones are left.
        setColor(cr, kWhite);
        cairo_set_line_width(cr, 8);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x, y - 150);
        for (int i = 1; i < 5; ++i) {
            cairo_move_to(cr, x - 26, y - i * 30);
            cairo_line_to(cr, x + 26, y - i * 30 - 10);
        }
        cairo_stroke(cr);
        ellipsePath(cr, x, y - 170, 26, 30);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
        cairo_restore(cr);
        return;
    }
    // Tail fin.
    cairo_move_to(cr, x, y - 10);
    cairo_line_to(cr, x - 34, y + 34);
    cairo_line_to(cr, x + 34, y + 34);
    cairo_close_path(cr);
    fillOutline(cr, rgb(0x4F8FD6), 5);
    // Body, pointing up; bites are taken from its head end.
    cairo_save(cr);
    if (eaten > 0.01) {
        // The circles are cut out of this large rectangle: with the even-odd rule, a point inside
        // the rectangle and one circle counts twice and falls outside the clip. Fill and outline
        // are both missing there, so a bite looks clean through.
        cairo_rectangle(cr, x - 300, y - 400, 600, 800);
        const double bites[][2] = {{30, -196}, {-16, -206}, {48, -150}, {-44, -170}};
        // Up to 0.6 eaten shows the two bites at the head end; beyond that, two more further down.
        int n = eaten > 0.6 ? 4 : 2;
        for (int i = 0; i < n; ++i) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, x + bites[i][0], y + bites[i][1], 36, 0, 2 * std::numbers::pi);
        }
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_clip(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }
    cairo_move_to(cr, x, y - 14);
    cairo_curve_to(cr, x - 60, y - 60, x - 60, y - 150, x, y - 200);
    cairo_curve_to(cr, x + 60, y - 150, x + 60, y - 60, x, y - 14);
    cairo_close_path(cr);
    setColor(cr, rgb(0x6FB0F0));
    cairo_fill_preserve(cr);
    setColor(cr, kLine);
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
    cairo_restore(cr);
    ellipsePath(cr, x + 12, y - 160, 8, 8);
    setColor(cr, kPupil);
    cairo_fill(cr);
    setColor(cr, rgb(0x3E76B8));
    cairo_set_line_width(cr, 4);
    for (int i = 0; i < 3; ++i) {
        cairo_move_to(cr, x - 24, y - 70 - i * 26);
        cairo_curve_to(cr, x - 8, y - 80 - i * 26, x + 8, y - 80 - i * 26, x + 24, y - 70 - i * 26);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

// ---------------------------------------------------------------- effects

void drawStars(cairo_t* cr, double cx, double cy, double alpha, double phase) {
    // Five stars circle (cx, cy) on a flat ellipse of 170 by 42. phase is in radians and moves
    // them along it.
    if (alpha <= 0.01) return;
    const int n = 5;
    for (int i = 0; i < n; ++i) {
        double a = phase + i * 2 * std::numbers::pi / n;
        double x = cx + std::cos(a) * 170, y = cy + std::sin(a) * 42;
        // Stars at the lower, nearer side of the ring get the full radius of 30 and those at the
        // far side half of it, which gives the ring depth.
        double depth = 0.75 + 0.25 * std::sin(a);
        // Multiplying by 57 turns radians into roughly the same number of degrees, so each star
        // spins about once per trip around the ring.
        starPath(cr, x, y, 30 * depth, phase * 57 + i * 20);
        cairo_set_source_rgba(cr, kStar.r, kStar.g, kStar.b, alpha);
        cairo_fill_preserve(cr);
        cairo_set_source_rgba(cr, 0.6, 0.4, 0.0, alpha);
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
    }
}

void drawImpact(cairo_t* cr, double x, double y, double amount) {
    if (amount <= 0.01) return;
    // A burst with nine tips. Its radius and the rays below scale with amount, while colours and
    // line widths stay the same.
    starPath(cr, x, y, 90 * amount, 10, 9, 0.5);
    cairo_set_source_rgba(cr, 1, 1, 0.75, 0.95);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0.95, 0.55, 0.1, 0.95);
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, 0.95, 0.55, 0.1, 0.9);
    cairo_set_line_width(cr, 7);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 5; ++i) {
        // The rays run from 126 to about 195 degrees, so all five point to the left, away from the
        // cat.
        double a = std::numbers::pi * 0.7 + i * 0.3;
        cairo_move_to(cr, x + std::cos(a) * 105 * amount, y + std::sin(a) * 105 * amount);
        cairo_line_to(cr, x + std::cos(a) * 150 * amount, y + std::sin(a) * 150 * amount);
    }
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void drawPurrLines(cairo_t* cr, double amount, double phase) {
    if (amount <= 0.01) return;
    cairo_set_source_rgba(cr, kLine.r, kLine.g, kLine.b, 0.7 * amount);
    cairo_set_line_width(cr, 6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int s = -1; s <= 1; s += 2) {
        for (int i = 0; i < 3; ++i) {
            // The lines lie on both sides of the body, 22 further out each time, and bob by 6
            // pixels. Adding i to the phase keeps them from moving in step.
            double x = kCx + s * (250 + i * 22), y = 560 + std::sin(phase + i) * 6;
            cairo_move_to(cr, x, y - 40 + i * 6);
            cairo_curve_to(cr, x + s * 16, y - 20, x + s * 16, y + 20, x, y + 40 - i * 6);
        }
    }
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void drawHearts(cairo_t* cr, double amount, double phase) {
    if (amount <= 0.01) return;
    for (int i = 0; i < 3; ++i) {
        // The three hearts share one cycle, a third apart: phase 0.5 puts them at 0.5, 0.83 and
        // 0.17. phase should not be negative, because fmod keeps the sign and the heart would
        // start below its usual place.
        double t = std::fmod(phase + i / 3.0, 1.0);
        const double offsets[] = {-250, 250, 200};
        double x = kCx + offsets[i] + std::sin(t * 6 + i) * 18;
        double y = 320 - t * 250;
        // Full strength for the first four fifths of the climb, then fading to nothing: at t = 0.9
        // half is left. A heart can then jump back to the start unseen.
        double a = amount * (t < 0.8 ? 1.0 : (1 - t) / 0.2);
        heartPath(cr, x, y, 26 + 8 * t);
        cairo_set_source_rgba(cr, 0.95, 0.30, 0.45, a);
        cairo_fill_preserve(cr);
        cairo_set_source_rgba(cr, 0.55, 0.10, 0.20, a);
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
    }
}

void drawSpray(cairo_t* cr, double amount) {
    if (amount <= 0.01) return;
    // Droplets flying from the nose, deterministic positions.
    unsigned seed = 12345;
    auto rnd = [&seed] {
        // A fixed seed gives the same droplets in every frame, so they fly outwards as amount
        // grows instead of flickering. Each droplet takes three values in a set order; adding or
        // moving a call to rnd changes the droplets that follow. The unsigned arithmetic wraps
        // around by design of the language.
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 8) & 0xffff) / 65535.0;
    };
    for (int i = 0; i < 26; ++i) {
        double a = std::numbers::pi * (0.15 + 0.7 * rnd());
        double dist = (60 + 260 * rnd()) * (0.4 + amount);
        // The extra -0.7 * dist pulls the spray to the left, further for the droplets that fly
        // further.
        double x = kCx + std::cos(a) * dist * 1.4 - 0.7 * dist, y = 380 + std::sin(a) * dist * 0.6;
        double r = 5 + 9 * rnd();
        ellipsePath(cr, x, y, r, r);
        cairo_set_source_rgba(cr, 0.70, 0.88, 1.0, 0.85 * amount);
        cairo_fill_preserve(cr);
        cairo_set_source_rgba(cr, 0.3, 0.5, 0.8, 0.85 * amount);
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
    }
    // Burst lines.
    cairo_set_source_rgba(cr, 0.3, 0.5, 0.8, 0.6 * amount);
    cairo_set_line_width(cr, 5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 5; ++i) {
        double a = std::numbers::pi * (0.25 + i * 0.12);
        cairo_move_to(cr, kCx + std::cos(a) * 90, 370 + std::sin(a) * 60);
        cairo_line_to(cr, kCx + std::cos(a) * 170, 370 + std::sin(a) * 110);
    }
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void drawFartCloud(cairo_t* cr, double amount, double phase, bool front) {
    if (amount <= 0.01) return;
    // Called twice for each standing cat: the denser cloud goes behind it and a thinner one in
    // front, so the cat seems to stand inside.
    double a = front ? 0.55 : 0.9;
    if (!front) {
        cloudPath(cr, 600 + 60 * amount, 880 - 60 * amount, 150 * amount + 40, phase);
        cloudPath(cr, 170 - 50 * amount, 900 - 40 * amount, 120 * amount + 30, phase + 1.3);
    } else if (amount > 0.5) {
        // The front cloud starts at half amount and grows from nothing: at 0.75, t is 0.5 and the
        // radius passed on is 60.
        double t = (amount - 0.5) * 2;
        cloudPath(cr, kCx + 190, 760 - 60 * t, 120 * t, phase + 0.7);
    } else {
        return;
    }
    // One fill covers the whole path, so the see-through colour does not get darker where the
    // circles overlap.
    cairo_set_source_rgba(cr, 0.62, 0.78, 0.30, a);
    cairo_fill(cr);
    if (!front) {
        // Stink lines.
        cairo_set_source_rgba(cr, 0.35, 0.50, 0.12, 0.8 * amount);
        cairo_set_line_width(cr, 6);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (int i = 0; i < 3; ++i) {
            double x = 590 + i * 40 + 60 * amount, y = 770 - 40 * amount;
            cairo_move_to(cr, x, y);
            cairo_curve_to(cr, x - 20, y - 20, x + 20, y - 40, x, y - 60);
        }
        cairo_stroke(cr);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    }
}

void drawShakeLines(cairo_t* cr, double amount) {
    if (amount <= 0.01) return;
    cairo_set_source_rgba(cr, kLine.r, kLine.g, kLine.b, 0.6 * amount);
    cairo_set_line_width(cr, 6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int s = -1; s <= 1; s += 2) {
        for (int i = 0; i < 3; ++i) {
            // Three short strokes on each side of the head, every one 18 further out and 40 lower
            // than the last.
            double x = kCx + s * (225 + i * 18), y = 250 + i * 40;
            cairo_move_to(cr, x, y);
            cairo_line_to(cr, x + s * 24, y - 6);
        }
    }
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void drawZzz(cairo_t* cr, double amount) {
    if (amount <= 0.01) return;
    cairo_set_source_rgba(cr, 0.25, 0.35, 0.65, amount);
    cairo_set_line_width(cr, 8);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 3; ++i) {
        // Each letter is 7 larger, 34 further right and 52 higher than the one before. amount sets
        // the opacity and also lifts them by up to 20, so they float up as they appear.
        double s = 16 + i * 7, x = 604 + i * 34, y = 190 - i * 52 - 20 * amount;
        cairo_move_to(cr, x - s, y - s);
        cairo_line_to(cr, x + s, y - s);
        cairo_line_to(cr, x - s, y + s);
        cairo_line_to(cr, x + s, y + s);
    }
    cairo_stroke(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

void drawScratchMarks(cairo_t* cr, double alpha) {
    if (alpha <= 0.01) return;
    // Claw marks torn across the glass of the screen, from upper right to
    // lower left, the way the right paw swiped.
    for (int i = 0; i < 4; ++i) {
        double x0 = 560 + i * 52, y0 = 230 + i * 26;
        double x1 = 170 + i * 62, y1 = 780 + i * 16;
        double dx = x1 - x0, dy = y1 - y0, len = std::sqrt(dx * dx + dy * dy);
        // (nx, ny) is a unit vector at right angles to the scratch; widths and splinters are
        // measured along it.
        double nx = -dy / len, ny = dx / len;
        // Builds one closed sliver: down one edge, then back up the other. shift moves the whole
        // shape diagonally.
        auto gash = [&](double width, double shift) {
            const int n = 16;
            for (int k = 0; k <= n; ++k) {
                // The half width is zero at both ends and largest near the middle. The second sine
                // roughens the edge, and the way back uses a cosine at another rate so the two
                // edges do not mirror each other.
                double t = double(k) / n, w = width * std::sin(std::numbers::pi * t) * (0.75 + 0.25 * std::sin(t * 23 + i));
                double x = lerp(x0, x1, t) + nx * w + shift, y = lerp(y0, y1, t) + ny * w + shift;
                if (k == 0) cairo_move_to(cr, x, y);
                else cairo_line_to(cr, x, y);
            }
            for (int k = n; k >= 0; --k) {
                double t = double(k) / n, w = width * std::sin(std::numbers::pi * t) * (0.75 + 0.25 * std::cos(t * 19 + i));
                cairo_line_to(cr, lerp(x0, x1, t) - nx * w + shift, lerp(y0, y1, t) - ny * w + shift);
            }
            cairo_close_path(cr);
        };
        // The wide dark gash comes first and the narrow white one lies on top, moved 3 up and
        // left, so it reads as light on the groove's edge.
        gash(17, 0);
        cairo_set_source_rgba(cr, 0.12, 0.10, 0.12, 0.78 * alpha);
        cairo_fill(cr);
        gash(7, -3);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.95 * alpha);
        cairo_fill(cr);
        // Splinters of glass along the groove.
        cairo_set_source_rgba(cr, 1, 1, 1, 0.9 * alpha);
        cairo_set_line_width(cr, 3);
        for (int k = 1; k < 5; ++k) {
            double t = k / 5.0, x = lerp(x0, x1, t), y = lerp(y0, y1, t);
            // The splinters change sides by turns and reach from 16 to about 40 from the centre of
            // the scratch.
            double s = (k % 2 == 0) ? 1 : -1;
            cairo_move_to(cr, x + nx * 16 * s, y + ny * 16 * s);
            cairo_line_to(cr, x + nx * 40 * s + 8, y + ny * 40 * s - 6);
        }
        cairo_stroke(cr);
    }
}

// ---------------------------------------------------------------- lying down

void drawLying(cairo_t* cr, const Pose& p) {
    // Flat on his back, seen from the feet: the head lies farther away
    // (smaller, higher up the floor), the feet point at us.
    cairo_save(cr);
    // Shadow.
    ellipsePath(cr, kCx, 930, 300, 50);
    // Parts are painted from far to near: shadow, tail, head, arms, body and last the legs. Each
    // covers the joints of those before it, so the order is what makes the view from the feet
    // work.
    cairo_set_source_rgba(cr, 0.2, 0.1, 0.05, 0.25);
    cairo_fill(cr);
    // Tail flopped out to the right.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 520, 860);
    cairo_curve_to(cr, 600, 880, 660, 870, 700, 830);
    setColor(cr, kLine);
    cairo_set_line_width(cr, 44 + 2 * kLineWidth);
    cairo_stroke(cr);
    cairo_move_to(cr, 520, 860);
    cairo_curve_to(cr, 600, 880, 660, 870, 700, 830);
    setColor(cr, kFur);
    cairo_set_line_width(cr, 44);
    cairo_stroke(cr);
    // The head on the floor, turned a little, at 70 %.
    cairo_save(cr);
    cairo_translate(cr, kCx, 560);
    cairo_rotate(cr, -8 * std::numbers::pi / 180);
    cairo_scale(cr, 0.72, 0.72);
    // Together these calls put the head's point (kCx, 300) at (kCx, 560), turned by 8 degrees and
    // shrunk. drawHead can then use its usual coordinates and the pose's expression carries over.
    cairo_translate(cr, -kCx, -300);
    drawHead(cr, p);
    cairo_restore(cr);
    // Arms spread on the floor.
    drawArm(cr, 300, 770, 150, 800, -1);
    drawArm(cr, 468, 770, 618, 790, 1);
    drawPaw(cr, 150, 800);
    drawPaw(cr, 618, 790);
    // Body, foreshortened.
    ellipsePath(cr, kCx, 800, 200, 120);
    fillOutline(cr, kFur);
    ellipsePath(cr, kCx, 790, 120, 80);
    setColor(cr, kCream);
    cairo_fill(cr);
    // Legs up, soles to us.
    for (int s = -1; s <= 1; s += 2) {
        // The two legs mirror each other by s, with the soles 95 to either side of the centre.
        double fx = kCx + s * 95, fy = 850;
        cairo_move_to(cr, kCx + s * 70, 880);
        cairo_line_to(cr, fx, fy);
        setColor(cr, kLine);
        cairo_set_line_width(cr, 76 + 2 * kLineWidth);
        cairo_stroke(cr);
        cairo_move_to(cr, kCx + s * 70, 880);
        cairo_line_to(cr, fx, fy);
        setColor(cr, kFur);
        cairo_set_line_width(cr, 76);
        cairo_stroke(cr);
        ellipsePath(cr, fx, fy, 58, 70, s * 10);
        fillOutline(cr, kFurLight);
        ellipsePath(cr, fx, fy + 14, 28, 26);
        setColor(cr, kPink);
        cairo_fill(cr);
        for (int t = -1; t <= 1; ++t) {
            ellipsePath(cr, fx + t * 24, fy - 32 + std::abs(t) * 8, 11, 13);
        }
        cairo_fill(cr);
    }
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_restore(cr);
}

// Called once before and once after the paws, and each prop draws in one of the two calls. Milk
// and fish come before, so the paws seem to grip them; cymbals and pie come after and cover the
// paws. The four prop values mean something different for each prop.
void drawProps(cairo_t* cr, const Pose& p, bool beforePaws) {
    auto prop = static_cast<int>(p.prop);
    if (prop == PropMilk) {
        // propA: glass tilt (degrees), propB: milk level 0..1, propC: carton
        // shown 0/1, propD: carton tilt; a milk stream while the carton pours.
        if (beforePaws) {
            if (p.propC > 0.5) {
                // a is the carton's turn in radians, with the same sign as the turn given to
                // drawCarton, because the spout's position is worked out from it by hand.
                double cx = p.pawRX - 10, cy = p.pawRY - 60, a = -p.propD * std::numbers::pi / 180;
                drawCarton(cr, cx, cy, -p.propD);
                if (p.propD > 95) {
                    // The stream from the spout down into the glass.
                    double sx = cx + (-26) * std::cos(a) - (-92) * std::sin(a);
                    double sy = cy + (-26) * std::sin(a) + (-92) * std::cos(a);
                    // The glass stands 20 below the paw's centre and is 160 high, so gy is its
                    // rim. The stream ends 60 below that.
                    double gx = p.pawLX + 20, gy = p.pawLY + 20 - 160;
                    cairo_move_to(cr, sx, sy);
                    cairo_curve_to(cr, sx - 30, sy, gx + 6, gy - 70, gx, gy + 60);
                    setColor(cr, kLine);
                    cairo_set_line_width(cr, 22);
                    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                    cairo_stroke(cr);
                    cairo_move_to(cr, sx, sy);
                    cairo_curve_to(cr, sx - 30, sy, gx + 6, gy - 70, gx, gy + 60);
                    setColor(cr, kMilk);
                    cairo_set_line_width(cr, 14);
                    cairo_stroke(cr);
                    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
                }
            }
            // Drawn after the stream, so the stream's lower end lies behind the glass and seems to
            // run into it.
            drawGlass(cr, p.pawLX + 20, p.pawLY + 20, p.propA, p.propB);
        }
    } else if (prop == PropCymbals) {
        // propA: glow after the clash.
        if (!beforePaws) {
            // Both cymbals sit 20 inwards from their paws and move with them, so bringing the paws
            // together is what makes them meet.
            drawCymbal(cr, p.pawLX + 20, p.pawLY, 0, p.propA);
            drawCymbal(cr, p.pawRX - 20, p.pawRY, 0, p.propA);
        }
    } else if (prop == PropPie) {
        // propA, propB: the pie's centre; propC: its scale; propD: its turn.
        if (!beforePaws && p.propC > 0.01) drawPie(cr, p.propA, p.propB, p.propC, p.propD);
    } else if (prop == PropFish) {
        // propA: how much is eaten (0, 0.5, 1 = bones); propB: turn.
        if (beforePaws) drawFish(cr, p.pawRX, p.pawRY, p.propB, p.propA);
    }
}

void drawEndCard(cairo_t* cr) {
    // A banner with ZIBBO in drawn letters, across the floor in front of
    // the cat (the top of the frame is cut off on some screens).
    cairo_save(cr);
    // The banner's coordinates are measured from here, so it covers the scene from 860 to 970.
    cairo_translate(cr, 0, 800);
    cairo_move_to(cr, 110, 60);
    cairo_line_to(cr, 658, 60);
    cairo_line_to(cr, 632, 115);
    cairo_line_to(cr, 658, 170);
    cairo_line_to(cr, 110, 170);
    cairo_line_to(cr, 136, 115);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.86, 0.25, 0.30);
    cairo_fill_preserve(cr);
    setColor(cr, kLine);
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // x moves on after each letter and is local, so both calls start again at 214. The word is 336
    // wide and ends at 550, which puts it close to the banner's middle.
    auto letters = [&] {
        double x = 214, y0 = 82, y1 = 148, w = 56, gap = 24;
        // Z
        cairo_move_to(cr, x, y0);
        cairo_line_to(cr, x + w, y0);
        cairo_line_to(cr, x, y1);
        cairo_line_to(cr, x + w, y1);
        x += w + gap;
        // I
        cairo_move_to(cr, x + 8, y0);
        cairo_line_to(cr, x + 8, y1);
        x += 16 + gap;
        // B B
        for (int b = 0; b < 2; ++b) {
            cairo_move_to(cr, x, y1);
            cairo_line_to(cr, x, y0);
            cairo_line_to(cr, x + w * 0.55, y0);
            // Each bow is a half circle with a quarter of the letter's height as its radius, 16.5
            // here, so two of them stacked fill the height exactly.
            cairo_arc(cr, x + w * 0.55, y0 + (y1 - y0) / 4, (y1 - y0) / 4, -std::numbers::pi / 2, std::numbers::pi / 2);
            cairo_line_to(cr, x, (y0 + y1) / 2);
            cairo_move_to(cr, x, (y0 + y1) / 2);
            cairo_line_to(cr, x + w * 0.6, (y0 + y1) / 2);
            cairo_arc(cr, x + w * 0.6, (y0 + y1) / 2 + (y1 - y0) / 4, (y1 - y0) / 4, -std::numbers::pi / 2, std::numbers::pi / 2);
            cairo_line_to(cr, x, y1);
            x += w + gap;
        }
        // O
        cairo_new_sub_path(cr);
        ellipsePath(cr, x + w / 2, (y0 + y1) / 2, w / 2, (y1 - y0) / 2);
    };
    // A dark stroke of 20 lies under a light one of 11, which leaves a rim of 4.5 around the
    // letters.
    letters();
    setColor(cr, kLine);
    cairo_set_line_width(cr, 20);
    cairo_stroke(cr);
    letters();
    cairo_set_source_rgb(cr, 1, 0.92, 0.55);
    cairo_set_line_width(cr, 11);
    cairo_stroke(cr);
    cairo_restore(cr);
}

}  // namespace

// Returns the raw bytes of the pose, so two poses with the same bytes have the same key. The
// result is not text: it holds zero bytes, and its length has to be kept. 0.0 and -0.0 compare
// equal but give different keys. Members must stay plain numbers, because a pointer or a string
// would put addresses into the key.
std::string Pose::key() const {
    static_assert(sizeof(Pose) % sizeof(double) == 0, "Pose holds doubles only");
    std::string k(sizeof(Pose), '\0');
    std::memcpy(k.data(), this, sizeof(Pose));
    return k;
}

// Takes no pose, so the background is the same for every frame.
void drawBackground(cairo_t* cr) { drawRoom(cr); }

// Standing cats are drawn under nested transforms: the cat as a whole, then the upper body leaning
// at the hip, then the head at the neck. Each save has its own restore, and what comes after the
// last one stays fixed to the picture.
void drawCat(cairo_t* cr, const Pose& p) {
    cairo_save(cr);
    // A fall of 2 means lying flat, which is a separate drawing. The limit lies just below 2 to
    // allow for rounding in blended values. The early return also skips the screen effects and the
    // end card.
    if (p.fall >= 1.999) {
        cairo_translate(cr, p.catX, p.catY);
        drawLying(cr, p);
        drawStars(cr, kCx - 10, 405, p.stars, p.starPhase);
        cairo_restore(cr);
        return;
    }
    // Shadow on the floor follows the cat but does not turn with it.
    ellipsePath(cr, kCx + p.catX, 972, 250 * p.catScale, 36 * p.catScale);
    cairo_set_source_rgba(cr, 0.2, 0.1, 0.05, 0.25);
    cairo_fill(cr);

    // Points pass through these calls in reverse order: squashed, scaled, turned, then moved.
    // Turning and scaling are about the feet, so the cat stays on its spot.
    cairo_translate(cr, p.catX, p.catY);
    rotateAbout(cr, kCx, kFeetPivotY, p.catRot);
    scaleAbout(cr, kCx, kFeetPivotY, p.catScale, p.catScale);
    // While falling, the cat is flattened towards the floor: at fall = 1 it keeps 0.4 of its
    // height.
    if (p.fall > 0) scaleAbout(cr, kCx, kFeetPivotY, 1, 1 - 0.6 * p.fall);

    drawFartCloud(cr, p.fartCloud, p.fartPhase, false);
    drawTail(cr, p);
    // Both legs go behind the body first. A raised one stays there, and its upper end is hidden by
    // the body.
    drawLegAndFoot(cr, 305, p.footLLift, -1);
    drawLegAndFoot(cr, 463, p.footRLift, 1);
    cairo_save(cr);
    // The lean affects the body here and the head, arms and props below. The feet stay out of it
    // and remain on the floor.
    rotateAbout(cr, kCx, kHipY, p.lean);
    drawBody(cr, p);
    cairo_restore(cr);
    // Feet in front of the body when on the floor.
    if (p.footLLift <= 4) drawLegAndFoot(cr, 305, 0, -1);
    if (p.footRLift <= 4) drawLegAndFoot(cr, 463, 0, 1);

    cairo_save(cr);
    rotateAbout(cr, kCx, kHipY, p.lean);
    cairo_save(cr);
    // The head's shift is applied inside the lean, and its turn is about the neck, so it stays on
    // the shoulders however the body moves.
    cairo_translate(cr, p.headX, p.headY);
    rotateAbout(cr, kCx, kNeckY, p.headRot);
    drawHead(cr, p);
    // Drawn within the head's transform, so the ring of stars tilts and moves with the head.
    drawStars(cr, kCx, 110, p.stars, p.starPhase);
    cairo_restore(cr);
    // The arms come after the head so that a raised paw passes in front of the face. Paw positions
    // are given in the leaning body's coordinates, and an animation has to allow for that when it
    // aims at a point in the room.
    drawArm(cr, kShoulderLX, kShoulderY, p.pawLX, p.pawLY, -1);
    drawArm(cr, kShoulderRX, kShoulderY, p.pawRX, p.pawRY, 1);
    drawProps(cr, p, true);
    drawPaw(cr, p.pawLX, p.pawLY);
    drawPaw(cr, p.pawRX, p.pawRY);
    if (p.claws > 0.01) {
        setColor(cr, kWhite);
        for (int i = -1; i <= 1; ++i) {
            // Three claws on the right paw only, growing upwards by up to 26 as p.claws goes to 1.
            double x = p.pawRX + i * 16, y = p.pawRY - 34;
            cairo_move_to(cr, x - 6, y + 4);
            cairo_line_to(cr, x + 2, y - 26 * p.claws);
            cairo_line_to(cr, x + 6, y + 4);
            cairo_close_path(cr);
        }
        cairo_fill_preserve(cr);
        setColor(cr, kLine);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
    }
    drawProps(cr, p, false);
    // Hearts and purr lines share heartPhase, and the factor 6 makes the lines bob faster than the
    // hearts climb.
    drawPurrLines(cr, p.purr, p.heartPhase * 6);
    drawShakeLines(cr, p.shake);
    cairo_restore(cr);

    drawFartCloud(cr, p.fartCloud, p.fartPhase, true);
    cairo_restore(cr);

    // Effects in screen space.
    drawImpact(cr, 170, 330, p.impact);
    drawSpray(cr, p.spray);
    drawHearts(cr, p.hearts, p.heartPhase);
    drawZzz(cr, p.zzz);
    drawScratchMarks(cr, p.scratchMarks);
    if (p.endCard > 0.5) drawEndCard(cr);
}

void drawScene(cairo_t* cr, const Pose& pose) {
    drawBackground(cr);
    drawCat(cr, pose);
}

// Each prop is drawn with its own idea of an origin, and the offsets here bring it to the middle
// of the icon before scaling. The glass is 160 high and placed by its bottom, so 80 centres it.
void drawPropIcon(cairo_t* cr, PropIcon icon, double cx, double cy, double scale) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, scale, scale);
    switch (icon) {
        case PropIcon::Glass: drawGlass(cr, 0, 80, 0, 0.8); break;
        case PropIcon::Carton: drawCarton(cr, 0, 10, 0); break;
        case PropIcon::Fish:
            cairo_rotate(cr, 40 * std::numbers::pi / 180);
            // The fish is placed by its tail, so it is moved 120 down its own tilted axis to lie
            // across the centre.
            drawFish(cr, 0, 120, 0, 0);
            break;
        case PropIcon::Pie: drawPie(cr, 0, -10, 1.0, 0); break;
        case PropIcon::Cymbal: drawCymbal(cr, 0, 0, 0, 0); break;
        case PropIcon::Paw:
            drawPaw(cr, 0, 0);
            break;
    }
    cairo_restore(cr);
}

// The zones are built on the first call and shared afterwards. They are matched by hand to the
// resting pose, with feet at 305 and 463 for example, and do not follow a moving cat. Moving a
// body part in the drawing means changing its zone here.
const BodyZones& restingBodyZones() {
    static const BodyZones zones = [] {
        BodyZones z;
        z.head = {190, 70, 388, 330};      // ears to chin
        z.stomach = {250, 560, 268, 290};  // the belly patch and around it
        z.leftLeg = {215, 890, 168, 110};  // the foot on the left of the picture
        z.rightLeg = {385, 890, 168, 110}; // the foot on the right of the picture
        z.tail = {590, 560, 110, 320};     // the tail curling up on the right
        // The mouth zone overlaps the head zone, so whoever looks up a point has to decide which
        // of the two comes first.
        z.mouth = {300, 360, 168, 150};
        return z;
    }();
    return zones;
}

}  // namespace zibboart
