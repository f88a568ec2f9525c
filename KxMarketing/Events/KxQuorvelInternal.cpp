#include "KxMarketing/Events/KxQuorvelInternal.h"

#include "KxMarketing/Events/KxEventManager.h"
#include "KxMarketing/Events/KxEventReporting.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxNewsHooks.h"
#include "KxMarketing/Events/KxQuorvel.h"

void KxQuorvelInternal::reportGridClickEvent() {
    KxEventReporting::logEvent("grid_click", std::nullopt, nlohmann::json{{"promo_type", "grid"}}, true);
}

// --- the facade's remote settings and push handling ---

std::optional<nlohmann::json> KxQuorvel::getBannerAdProviders() {
    return KxAppsGrid::sharedAppsGrid().adProvidersList();
}

void KxQuorvel::setPushReceivedMode() {
    KxAppsGrid::newsHooks()->setWaitLongerAtStartup(true);
    KxAppsGrid::sharedAppsGrid().setSendRewardedPushParam(true);
    KxEventManager::setRewardedPushInSession();
    KxAppsGrid::invalidateLastCheckDate();
    KxNewsHooks::invalidateLastCheckDate();
}

void KxQuorvel::setPushNotificationPayload(const nlohmann::json& payload) {
    KxAppsGrid::sharedAppsGrid().setPushPayload(payload);
}
