/*
 * Reads a rectangle from a line of text and converts it for the current screen. The constructor
 * splits the line at commas and parses the fields; the conversions look up the device profile on
 * each call and return a new rectangle, leaving the stored fields as they were.
 */
#include "Classes/character/RectCoord.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <vector>

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Text.h"

namespace {

// Empty fields are kept: "1,,3" gives three parts, and an empty text gives one empty part. A
// trailing comma therefore adds a field to the count the constructor checks.
std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

const char* skipSpace(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')) ++p;
    return p;
}

// The leading decimal number of a field (after white space); 0 without one.
float leadingFloat(const std::string& field) {
    const char* p = skipSpace(field.data(), field.data() + field.size());
    const char* end = field.data() + field.size();
    bool negative = false;
    // The sign is taken by hand because from_chars does not accept a leading plus.
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    float value = 0;
    auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument) return 0;
    if (result.ec == std::errc::result_out_of_range) value = HUGE_VALF;
    // The text "nan" parses as a number, and a NaN coordinate would spread through every later
    // calculation.
    if (std::isnan(value)) return 0;
    return negative ? -value : value;
}

// Taking the larger side makes the answer the same in portrait and landscape.
double longerSide() {
    const auto& p = foundation::DeviceProfile::current();
    return std::max(p.screenWidth, p.screenHeight);
}

bool isTallPhone() { return !foundation::DeviceProfile::current().isTablet() && longerSide() == 568; }

bool isRetinaPhone() {
    const auto& p = foundation::DeviceProfile::current();
    return !p.isTablet() && p.scale == 2.0;
}

}  // namespace

RectCoord::RectCoord(const std::string& line) {
    const auto fields = splitAt(line, ',');
    if (fields.size() == 4 || fields.size() == 5) {
        x_ = leadingFloat(fields[0]);
        y_ = leadingFloat(fields[1]);
        width_ = std::max(0.0f, leadingFloat(fields[2]));
        height_ = std::max(0.0f, leadingFloat(fields[3]));
        if (fields.size() == 5) zIndex_ = foundation::leadingInteger<std::int32_t>(fields[4]);
    } else if (fields.size() == 1 && fields[0] == "def") {
        useDefault_ = true;
    }
}

ui::Rect RectCoord::getUpscaledRect(const ui::Rect& r) {
    if (longerSide() != 568) return r;
    const double k = 1.109375;
    // For example (64, 64, 128, 128) becomes (55, 87, 142, 142).
    return {r.x() * k - 16, r.y() * k + 16, r.width() * k, r.height() * k};
}

ui::Rect RectCoord::getRect() const { return {x_, y_, width_, height_}; }

ui::Rect RectCoord::getRect4Preview() const {
    if (foundation::DeviceProfile::current().isTablet()) return getRect();
    // Tested before the high-resolution case, because a 568-point phone with scale 2 passes both
    // tests. Here (128, 64, 256, 256) becomes (18, 35.5, 142, 142).
    if (isTallPhone()) {
        const double k = 0.5546875;
        return {x_ * k - 53, y_ * k, width_ * k, height_ * k};
    }
    if (isRetinaPhone()) return {(x_ - 64) / 2.0, (y_ - 64) / 2.0, width_ / 2.0, height_ / 2.0};
    return getRect();
}

ui::Rect RectCoord::getRect4Rec() const {
    if (isRetinaPhone()) return {x_ / 2.0, y_ / 2.0, width_ / 2.0, height_ / 2.0};
    return getRect();
}
