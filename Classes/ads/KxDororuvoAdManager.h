#pragma once

// The app's ad configuration: the ad-network identifier table per device
// family, handed to the ad layer at launch. For now the table is the
// deployment value "/ads/siteIds" (none: an empty table). Main thread only.

#include <nlohmann/json.hpp>

class KxDororuvoAdManager {
public:
    static void initAds();
    // The table handed over by initAds() (null before).
    static const nlohmann::json& adsSiteIds();
    static void reset();
};
