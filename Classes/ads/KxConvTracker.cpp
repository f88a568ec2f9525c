/*
 * Reads the InMobi tracker id by device family and starts the InMobi client with the site id that
 * KxDororuvoAdManager supplies.
 */
#include "Classes/ads/KxConvTracker.h"

#include "Classes/ads/KxDororuvoAdManager.h"
#include "KxAds/BannerAds/KxAdManager.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"

KxConvTracker& KxConvTracker::sharedInstance() { return foundation::Context::current().object<KxConvTracker>(); }

std::optional<std::string> KxConvTracker::getInMobiAdTrackerId() {
    const char* family = foundation::DeviceProfile::current().isTablet() ? "tablet/" : "phone/";
    const nlohmann::json value = foundation::Config::shared().value(std::string(KxDororuvoAdManager::kIdsSetting) +
                                                                    family + "inmobi_tracker_id");
    // A missing value and one of another type, such as a number, both count as no id.
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

void KxConvTracker::start(bool) {
    // Without a site id the client is not started.
    if (auto id = KxDororuvoAdManager::getInMobiSiteId()) KxAdManager::initInMobi(id);
}
