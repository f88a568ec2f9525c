#pragma once

// The house-ad banner's request parameters. For now only the class
// operation the ad layer's common request parameters are made of.

#include <nlohmann/json.hpp>

#include "platform/ui/Geometry.h"

class VandrelAdView {
public:
    // The banner rectangle at (0, 0): 728 x 90 on a tablet, 320 x 50 on a phone.
    static ui::Rect getRectForFormat();
    // "w", "h" (pixels) and, with `full`, "appid", "v", "platform", "lc",
    // "kxmsg", "wifi" and "adlv".
    static nlohmann::json getParametersForRequest(bool full);
};
