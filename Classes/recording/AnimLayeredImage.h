#pragma once

// One output frame of a recording: the base layer's frame image with the
// overlay entries shown over it, in ascending layer order.

#include <string>
#include <vector>

#include "Classes/recording/AnimRecordingImage.h"

class AnimLayeredImage {
public:
    std::string baseImagePath;
    std::vector<AnimRecordingImage> layeredImages;

    void addLayeredImage(const AnimRecordingImage& image) { layeredImages.push_back(image); }
    // At least one overlay entry is not the null marker.
    bool hasLayers() const;
};
