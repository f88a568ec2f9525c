#include "Classes/recording/AnimLayeredImage.h"

#include <algorithm>

bool AnimLayeredImage::hasLayers() const {
    return std::any_of(layeredImages.begin(), layeredImages.end(),
                       [](const AnimRecordingImage& i) { return !i.isNullImage(); });
}
