#pragma once

// One timed frame entry of the session recorder: a frame image path (or the
// null marker: the layer shows nothing from this time on) on a layer, at a
// time on the recording clock.

#include <cstdint>
#include <optional>
#include <string>

struct AnimPoint {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const AnimPoint&) const = default;
};

struct AnimSize {
    float width = 0.0f;
    float height = 0.0f;
    bool operator==(const AnimSize&) const = default;
};

class AnimRecordingImage {
public:
    std::optional<std::string> imagePath;  // none: the null marker
    double time = 0.0;                      // seconds on the recording clock
    std::int32_t layerIndex = 0;            // 0: base layer; above 0: overlay
    AnimPoint imagePosition;                // top-left corner in the base frame (points)
    float imageOpacity = 1.0f;
    AnimSize imageSize;                     // zero: the image's own size

    // An entry with the path and time, opacity 1.0.
    static AnimRecordingImage animationImage(std::optional<std::string> path, double timestamp);

    // The layer index as "%d".
    std::string layerIndexKey() const;
    bool isNullImage() const { return !imagePath.has_value(); }
    bool hasSize() const { return imageSize.width != 0.0f || imageSize.height != 0.0f; }
    // floor(fps x time): the frame at which the entry starts. A time that is
    // not a number never starts.
    std::int64_t frameForFPS(double fps) const;
};
