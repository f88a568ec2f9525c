#pragma once

// Drawing helpers the skin files share: colours, rounded rectangles,
// gradients, and rendering a drawing into a PNG or JPEG of its size in
// points at a scale.

#include <cairo.h>

#include <functional>
#include <string>

#include "tools/skins/Skins.h"

namespace zibboskins {

// Draws into a `w` x `h`-point area (the context is scaled to points).
using Draw = std::function<void(cairo_t*, double w, double h)>;

struct Rgb {
    double r, g, b;
};
constexpr Rgb rgb255(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }

// The palette the popups share.
inline constexpr Rgb kPanelFill = rgb255(240, 128, 38);
inline constexpr Rgb kPanelEdge = rgb255(118, 54, 14);
inline constexpr Rgb kCream = rgb255(255, 248, 226);
inline constexpr Rgb kCreamDeep = rgb255(250, 218, 150);
inline constexpr Rgb kButtonEdge = rgb255(160, 88, 28);
inline constexpr Rgb kWhite{1, 1, 1};

void setColor(cairo_t* cr, Rgb c, double a = 1.0);
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void verticalGradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha = 1.0);

// The image of `w` x `h` points drawn at `scale` pixels per point: a PNG,
// or with `jpegQuality` > 0 a JPEG on white (JPEG has no transparency).
SkinFile render(const std::string& name, double w, double h, double scale, const Draw& draw, int jpegQuality = 0);

}  // namespace zibboskins
