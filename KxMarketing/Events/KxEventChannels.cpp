#include "KxMarketing/Events/KxEventChannels.h"

#include "KxMarketing/Events/KxEventManager.h"
#include "KxMarketing/Events/KxEventReporting.h"
#include "KxMarketing/Events/KxSessionCounter.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxNewsHooks.h"

void KxEventChannels::installGridHooks() {
    KxAppsGrid::Hooks hooks = KxAppsGrid::hooks();
    hooks.sessionCountAsObject = [] { return KxSessionCounter::getCountAsObject(); };
    hooks.setRewardedPushInSession = [] { KxEventManager::setRewardedPushInSession(); };
    hooks.reportNewsError = [](const std::string& reason) {
        KxEventReporting::logEventErrorForNewsItem(KxNewsHooks::getNewsSplashItem(), reason, false);
    };
    hooks.increaseSessionCount = [] { KxSessionCounter::increaseCount(); };
    KxAppsGrid::setHooks(std::move(hooks));
}
