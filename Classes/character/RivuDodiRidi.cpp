/*
 * Sets up the app's grid object on first request and reads the app's own keys from each grid
 * document. The accessor configures the object completely before installing it as the shared one.
 * Documents then pass through the base parser first and the code here second, which fills the
 * fields, informs the promo updater and stores the video button's badge in the user defaults.
 */
#include "Classes/character/RivuDodiRidi.h"

#include "Classes/voice/KxToysLog.h"
#include "KxMarketing/Grid/KxGridValues.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/UserDefaults.h"

using json = nlohmann::json;

KxAppsGrid& RivuDodiRidi::sharedRivuDodiRidi() {
    if (!hasSharedAppsGrid()) {
        const bool tablet = foundation::DeviceProfile::current().isTablet() || isIPad();
        auto host = KxHttpProxyHelper::primaryHost();
        auto grid = std::make_shared<RivuDodiRidi>();
        grid->setAppsGridBaseURL("http://" + host.value_or("") + (tablet ? kTabletGridPath : kPhoneGridPath));
        grid->setAppsGridRefreshInterval(kGridRefreshInterval);
        grid->setPushTokenRefreshInterval(kPushTokenRefreshInterval);
        grid->setVideoSharingGalleryEnabled(false);
        KxToysLog::addToysUsageParams(*grid);
        setSharedAppsGrid(grid);
    }
    return sharedAppsGrid();
}

// The cast gives null when the shared object is of another class, so callers have to check.
RivuDodiRidi* RivuDodiRidi::sharedAppGrid() { return dynamic_cast<RivuDodiRidi*>(&sharedRivuDodiRidi()); }

void RivuDodiRidi::updateAppsGridWithJSONDict(const std::optional<json>& dict, bool isCachedData) {
    KxAppsGrid::updateAppsGridWithJSONDict(dict, isCachedData);
    // The base parser has already been told about the missing document; the app's own fields keep
    // their values.
    if (!dict) return;
    const json& d = *dict;
    // Compared with the text "true", so an absent key switches sharing off again.
    isiOSFBSharingEnabled_ = KxGridValues::text(d, "iOSFBSharing") == std::optional<std::string>("true");
    infoShopUrl_ = KxGridValues::text(d, "infoShopUrl");
    infoWebsiteUrl_ = KxGridValues::text(d, "infoWebsiteUrl");
    if (auto promo = foundation::Context::current().find<MediaPromoUpdater>()) promo->updateKxMediaPromo(d);
    // A cached document leaves the stored badge alone, while a fresh one without the key removes
    // it.
    if (!isCachedData) {
        auto& defaults = foundation::UserDefaults::standard();
        if (auto badge = KxGridValues::text(d, "videoButtonBadge"))
            defaults.setString(*badge, kVideoButtonBadgeKey);
        else
            defaults.removeObjectForKey(kVideoButtonBadgeKey);
    }
    if (auto list = KxGridValues::array(d, "iosVideoShare"); list && !list->empty()) {
        std::vector<std::string> services;
        // Entries that are not strings are skipped without rejecting the rest of the list.
        for (const auto& service : *list)
            if (service.is_string()) services.push_back(service.get<std::string>());
        shareVideoPriorityList_ = std::move(services);
    }
    // Kept as raw JSON, so the types of its entries are not checked here.
    if (auto list = KxGridValues::array(d, "iosImageShare"); list && !list->empty()) shareImagePriorityList_ = *list;
}

void RivuDodiRidi::updateGridItemsCallbackSuccess(bool) { sharedAppsGrid().setSendRewardedPushParam(false); }

void RivuDodiRidi::updateGridItemsCallbackFailed(bool) {}

std::string RivuDodiRidi::getDisplayResolutionStr() {
    if (foundation::DeviceProfile::current().isTablet()) return "1024";
    return KxUtils::isRetinaDisplay() ? "960" : "480";
}
