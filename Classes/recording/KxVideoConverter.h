#pragma once

// The video writer's image helpers. For now only the general image
// transform that the first-run half-size frames use; the MPEG-4 writing
// comes with the video export. Class operations only; any thread.

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

enum class KxInterpolationQuality { Default, None, Low, Medium, High };

class KxVideoConverter {
public:
    // A new bitmap of `newSize` pixels (the source's layout: premultiplied
    // ARGB, 8 bits per component); the context takes `transform`, then the
    // image is drawn upright into `newRect`, given in bitmap coordinates with
    // the origin at the bottom left, at the interpolation quality. Answers
    // the bitmap as an image of scale 1; none for an empty size or source.
    static ui::ImagePtr resizedImage(const ui::Image& image, ui::Size newSize, const ui::Rect& newRect,
                                     const ui::Transform& transform, KxInterpolationQuality quality);
};
