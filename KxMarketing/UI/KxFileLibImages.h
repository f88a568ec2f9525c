#pragma once

#include <optional>
#include <string>

#include "platform/ui/Image.h"

// The image operation of KxFileLib. It lives with the UI library because the
// utilities library below it does not depend on the UI layer. Blocking: the
// caller waits; any thread.
class KxFileLibImages {
public:
    // The image of a blocking download's bytes (KxFileLib::downloadBytes);
    // none for a missing URL text, a failed download or bytes that are not
    // an image.
    static ui::ImagePtr getUIImageFromURL(const std::optional<std::string>& url);
};
