#pragma once

#include <optional>
#include <string>

// The analytics service's application keys, one for tablets and one for
// phones. They are deployment values: "/analytics/tabletKey" and
// "/analytics/phoneKey" of the configuration file.
class KxAnalyticsIds {
public:
    static constexpr const char* kTabletKeySetting = "/analytics/tabletKey";
    static constexpr const char* kPhoneKeySetting = "/analytics/phoneKey";

    // The key for this device's family; none when not configured.
    static std::optional<std::string> getAnalyticsId();
};
