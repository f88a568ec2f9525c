/*
 * Builds a recorder entry for one timed frame image and turns its time into a clamped frame
 * number.
 */
#include "Classes/recording/AnimRecordingImage.h"

#include <cmath>
#include <limits>
#include <utility>

AnimRecordingImage AnimRecordingImage::animationImage(std::optional<std::string> path, double timestamp) {
    AnimRecordingImage image;
    image.imagePath = std::move(path);
    image.time = timestamp;
    image.imageOpacity = 1.0f;
    return image;
}

std::string AnimRecordingImage::layerIndexKey() const {
    return std::to_string(layerIndex);
}

std::int64_t AnimRecordingImage::frameForFPS(double fps) const {
    const double f = std::floor(fps * time);
    // Casting a double beyond the 64-bit range is undefined, so values past 9.0e18, just under
    // 2^63, saturate first.
    constexpr double kMax = 9.0e18;
    if (std::isnan(f) || f > kMax) return std::numeric_limits<std::int64_t>::max();
    if (f < -kMax) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(f);
}
