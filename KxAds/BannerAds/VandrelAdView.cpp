#include "KxAds/BannerAds/VandrelAdView.h"

#include "KxMarketing/News/KxNews.h"

#include <cmath>

#include "KxAds/BannerAds/KxAdManager.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/Net/KxReachabilityObserver.h"
#include "KxMarketing/News/KxNews.h"
#include "KxMarketing/Utils/KxLocalizationLib.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceProfile.h"

ui::Rect VandrelAdView::getRectForFormat() {
    return foundation::DeviceProfile::current().isTablet() ? ui::Rect(0, 0, 728, 90) : ui::Rect(0, 0, 320, 50);
}

nlohmann::json VandrelAdView::getParametersForRequest(bool full) {
    const auto rect = getRectForFormat();
    const double factor = KxUtils::isRetinaDisplay() ? 2.0 : 1.0;
    nlohmann::json params = {{"w", static_cast<int>(std::lround(rect.size.width * factor))},
                             {"h", static_cast<int>(std::lround(rect.size.height * factor))}};
    if (!full) return params;
    params["appid"] = KxAppsGridItem::getAppURLScheme();
    params["v"] = foundation::Bundle::main().version();
    params["platform"] = foundation::DeviceProfile::current().isTablet() ? "iPad" : "iPhone";
    params["lc"] = KxLocalizationLib::getUserLanguageSetting();
    params["kxmsg"] = KxNews::canUseSmsView() ? "1" : "0";
    params["wifi"] = KxReachabilityObserver::sharedObserver().hasWifiInternetReachability() ? "true" : "false";
    params["adlv"] = KxAdManager::kAdLibVersion;
    return params;
}
