#pragma once

// A rectangle read from one line of comma-separated text, with the
// conversions between the interface files' 3.5-inch phone layout and the
// other screens.
//
// Line format: "x,y,width,height" or "x,y,width,height,zIndex"; each of the
// first four fields is read as a decimal number (text that does not start
// with one reads 0, a negative width or height becomes 0), zIndex as an
// integer. The single field "def" asks for the default rectangle. Any other
// line gives all zeros.

#include <cstdint>
#include <string>

#include "platform/ui/Geometry.h"

class RectCoord {
public:
    RectCoord() = default;
    explicit RectCoord(const std::string& line);  // initWithString:

    // On the 4-inch phone (longer side 568 points) the rectangle scaled by
    // 1.109375 and moved by (-16, +16); elsewhere unchanged.
    static ui::Rect getUpscaledRect(const ui::Rect& rect);

    // For a preview view: tablets unchanged; the 4-inch phone scaled by
    // 0.5546875 and moved left by 53; other high-resolution phones moved by
    // (-64, -64) and halved; other phones unchanged.
    ui::Rect getRect4Preview() const;
    ui::Rect getRect() const;
    // In recording coordinates: halved on high-resolution phones.
    ui::Rect getRect4Rec() const;

    float x() const { return x_; }
    float y() const { return y_; }
    float width() const { return width_; }
    float height() const { return height_; }
    std::int32_t zIndex() const { return zIndex_; }
    bool useDefault() const { return useDefault_; }
    void setX(float v) { x_ = v; }
    void setY(float v) { y_ = v; }
    void setWidth(float v) { width_ = v; }
    void setHeight(float v) { height_ = v; }
    void setZIndex(std::int32_t v) { zIndex_ = v; }
    void setUseDefault(bool v) { useDefault_ = v; }

private:
    float x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    std::int32_t zIndex_ = 0;
    bool useDefault_ = false;
};
