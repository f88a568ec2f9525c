/*
 * Value types for layout and drawing maths: positions, sizes, rectangles, insets, affine
 * transforms and colours, with plain arithmetic and no shared state. A rectangle may carry a
 * negative size; the min and max accessors put its edges in order, and the methods that combine or
 * compare rectangles work from those edges. Transforms compose through concat, which the chained
 * forms call with the new step first. Constructors neither clamp nor validate.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ui {

// Points: the unit of every position and size in the view tree. One point is
// `Screen::scale()` pixels on the device.
struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
    Point operator+(const Point& o) const { return {x + o.x, y + o.y}; }
    Point operator-(const Point& o) const { return {x - o.x, y - o.y}; }
};

struct Size {
    double width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}
    bool operator==(const Rect&) const = default;

    double x() const { return origin.x; }
    double y() const { return origin.y; }
    double width() const { return size.width; }
    double height() const { return size.height; }
    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    Point center() const { return {midX(), midY()}; }
    // A negative size counts as empty even though minX and maxX still span an area; call
    // standardized() first when such a rectangle should count.
    bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

    // Inside when minX <= x < maxX and minY <= y < maxY.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    bool contains(const Rect& r) const {
        return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
    }
    Rect standardized() const { return {minX(), minY(), maxX() - minX(), maxY() - minY()}; }
    Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    Rect insetBy(double dx, double dy) const {
        return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
    }
    // The smallest rectangle on whole points that contains this one.
    Rect integral() const {
        if (isEmpty()) return {std::floor(origin.x), std::floor(origin.y), 0, 0};
        // The far edges are rounded up, not the size: x 0.5 with width 1 covers 0 to 2, so the
        // result is 2 wide. Rounding the width alone would give 1 and lose the right half.
        double x0 = std::floor(minX()), y0 = std::floor(minY());
        return {x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0};
    }
    Rect intersection(const Rect& o) const {
        double x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
        double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
        // Rectangles that merely touch have no common area and give the default rectangle at (0,
        // 0), so the position means nothing when the result is empty.
        if (x1 <= x0 || y1 <= y0) return {};
        return {x0, y0, x1 - x0, y1 - y0};
    }
    Rect unionWith(const Rect& o) const {
        // An empty rectangle adds nothing, wherever it lies. Without these two tests a default
        // Rect used as the start of a running union would pull the result to (0, 0).
        if (isEmpty()) return o;
        if (o.isEmpty()) return *this;
        double x0 = std::min(minX(), o.minX()), y0 = std::min(minY(), o.minY());
        return {x0, y0, std::max(maxX(), o.maxX()) - x0, std::max(maxY(), o.maxY()) - y0};
    }
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
    Rect inset(const Rect& r) const {
        return {r.x() + left, r.y() + top, r.width() - left - right, r.height() - top - bottom};
    }
};

// An affine transform [a c tx; b d ty]: x' = a x + c y + tx, y' = b x + d y + ty.
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    bool operator==(const Transform&) const = default;
    static Transform identity() { return {}; }
    // Quarter turns come out with exact zeros and ones.
    static Transform rotation(double radians) {
        double s = std::sin(radians), co = std::cos(radians);
        // sin and cos of a rounded multiple of pi/2 miss zero by about 1e-16. Snapping them keeps
        // isIdentity(), which compares exactly, true for a full turn.
        if (std::fabs(s) < 1e-15) s = 0;
        if (std::fabs(co) < 1e-15) co = 0;
        if (std::fabs(std::fabs(s) - 1) < 1e-15) s = s > 0 ? 1 : -1;
        if (std::fabs(std::fabs(co) - 1) < 1e-15) co = co > 0 ? 1 : -1;
        return {co, s, -s, co, 0, 0};
    }
    static Transform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Transform translation(double x, double y) { return {1, 0, 0, 1, x, y}; }

    bool isIdentity() const { return *this == identity(); }
    // This transform followed by `t`.
    Transform concat(const Transform& t) const {
        // The order matters: scale(2, 2).concat(translation(10, 0)) sends x = 1 to 12, while
        // translation(10, 0).concat(scale(2, 2)) sends it to 22, because the second transform also
        // scales the offset.
        return {a * t.a + b * t.c, a * t.b + b * t.d, c * t.a + d * t.c,
                c * t.b + d * t.d, tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
    }
    // These three put the new step before the existing transform, so it acts in local coordinates:
    // translation(10, 0).scaled(2, 2) keeps the offset at 10 and sends x = 1 to 12.
    Transform rotated(double radians) const { return rotation(radians).concat(*this); }
    Transform scaled(double sx, double sy) const { return scale(sx, sy).concat(*this); }
    Transform translated(double x, double y) const { return translation(x, y).concat(*this); }
    double determinant() const { return a * d - b * c; }
    bool isInvertible() const { return std::fabs(determinant()) > 1e-12; }
    Transform inverted() const {
        double det = determinant();
        // A transform that flattens the plane has no inverse and comes back unchanged, so check
        // isInvertible() first where the difference matters. Otherwise, for scale 2 by 4 with tx =
        // 10, det is 8 and the new tx is -40 / 8 = -5, which takes x = 12 back to 1.
        if (std::fabs(det) <= 1e-12) return *this;
        return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    }
    Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The bounding box of the transformed rectangle.
    Rect apply(const Rect& r) const {
        // All four corners are needed, since a rotation can make any of them the extreme one. A
        // quarter turn of (0, 0, 10, 20) gives (-20, 0, 20, 10).
        Point p[4] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                      apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
        double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
        for (auto& q : p) {
            x0 = std::min(x0, q.x); x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y); y1 = std::max(y1, q.y);
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
};

// An RGBA colour, components 0..1, not premultiplied.
struct Color {
    double r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Color&) const = default;

    static Color rgb(double r, double g, double b, double a = 1.0) { return {r, g, b, a}; }
    static Color rgb255(int r, int g, int b, double a = 1.0) { return {r / 255.0, g / 255.0, b / 255.0, a}; }
    static Color white(double w = 1.0, double a = 1.0) { return {w, w, w, a}; }
    static Color black(double a = 1.0) { return {0, 0, 0, a}; }
    static Color clear() { return {0, 0, 0, 0}; }
    static Color gray() { return {0.5, 0.5, 0.5, 1}; }
    static Color darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    static Color lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static Color red() { return {1, 0, 0, 1}; }
    static Color green() { return {0, 1, 0, 1}; }
    static Color blue() { return {0, 0, 1, 1}; }
    Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
    bool isClear() const { return a <= 0; }
};

}  // namespace ui
