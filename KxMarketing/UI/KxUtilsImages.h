#pragma once

#include <string>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

// The image and view operations of KxUtils. They live with the UI library
// because the utilities library below it does not depend on the UI layer.
// Main thread only.
class KxUtilsImages {
public:
    // universalImageNamed: a name with an extension. On a phone the named
    // image cache with the name unchanged. On a tablet with a high-resolution
    // screen first "<base>_ipad.<ext>" through the cache; otherwise on a
    // tablet the bundle file "<base>@2x.<ext>" read at scale 1 (none when
    // missing; no fallback to the plain name). A tablet name without an
    // extension answers none.
    static ui::ImagePtr universalImageNamed(const std::string& name);
    // The bundle's resource file of that name as an image of scale 1, not
    // through the cache; none when missing or not an image.
    static ui::ImagePtr imageNamedWithScale1(const std::string& name);
    // Names containing "@2x" or "@3x" are read with imageNamedWithScale1;
    // others through the named image cache.
    static ui::ImagePtr imageNamediOS8ScaleFix(const std::string& name);
    // The view drawn into an opaque bitmap of its bounds' size at the main
    // screen's scale.
    static ui::ImagePtr getScreenshotOfView(ui::View& view);
    // The image reports a scale of exactly 2.0.
    static bool isRetinaImage(const ui::ImagePtr& image);
};
