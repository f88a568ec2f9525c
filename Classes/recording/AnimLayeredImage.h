#pragma once

// One output frame of a recording: the base layer's frame image with the
// overlay entries shown over it, in ascending layer order.

#include <string>
#include <vector>

#include "Classes/recording/AnimRecordingImage.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

class AnimLayeredImage {
public:
    std::string baseImagePath;
    std::vector<AnimRecordingImage> layeredImages;

    void addLayeredImage(const AnimRecordingImage& image) { layeredImages.push_back(image); }
    // At least one overlay entry is not the null marker.
    bool hasLayers() const;

    // Picture helpers (any thread). `image` at its own size with `over`
    // drawn on it at `position` (points, its own size) with normal blending
    // and `alpha`; none without a first image (a missing second image draws
    // nothing).
    static ui::ImagePtr mergeImage(const ui::ImagePtr& image, const ui::ImagePtr& over, ui::Point position,
                                   double alpha);
    // An image of `size` points filled with `color`; none for an empty size.
    static ui::ImagePtr makeBlankImage(ui::Color color, ui::Size size);
};
