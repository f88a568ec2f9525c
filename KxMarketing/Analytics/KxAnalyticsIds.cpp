/*
 * Picks one of two setting names by device family and looks it up again on each call.
 */
#include "KxMarketing/Analytics/KxAnalyticsIds.h"

#include "platform/foundation/Config.h"
#include "platform/foundation/DeviceProfile.h"

std::optional<std::string> KxAnalyticsIds::getAnalyticsId() {
    const bool tablet = foundation::DeviceProfile::current().isTablet();
    return foundation::Config::shared().string(tablet ? kTabletKeySetting : kPhoneKeySetting);
}
