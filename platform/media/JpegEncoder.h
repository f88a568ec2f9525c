#pragma once

// JPEG encoding of bitmaps with libjpeg-turbo (4:2:0 chroma). Stateless; any
// thread may call it.

#include <string>

#include "platform/foundation/ErrorOr.h"
#include "platform/ui/Image.h"

namespace media {

class JpegEncoder {
public:
    static constexpr const char* kErrorDomain = "media.jpeg";
    enum ErrorCode : long { kErrorEmptyImage = 1, kErrorEncoder = 2 };

    // The image's pixels (colours over black where they are not opaque) as a
    // JPEG file image; `quality` runs from 0 to 1 (0.7 is libjpeg's 70).
    // Fails when the image is empty or the encoder fails.
    static foundation::ErrorOr<std::string> encode(const ui::Image& image, double quality);
};

}  // namespace media
