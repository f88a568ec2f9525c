#pragma once

#include <string>

#include "platform/ui/Image.h"

// The image category that resolves a file name to the device family's
// variant: on a phone the name as given (through the named image cache), on
// a high-resolution tablet the "_ipad" variant when it exists, else on a
// tablet the phone's "@2x" file at one pixel per point.
class KxUniversalResources {
public:
    static ui::ImagePtr universalImageNamed(const std::string& name);
};
