#include "KxMarketing/Events/KxEventChannels.h"

#include "KxMarketing/Events/KxEventManager.h"
#include "KxMarketing/Events/KxEventReporting.h"
#include "KxMarketing/Events/KxSessionCounter.h"
#include "KxMarketing/Grid/KxNewsHooks.h"
#include "platform/foundation/Context.h"

void KxEventChannels::installGridHooks() {
    foundation::Context::current().provide<KxAppsGrid::EventHooks>(std::make_shared<KxEventChannels>());
}

nlohmann::json KxEventChannels::sessionCountAsObject() const { return KxSessionCounter::getCountAsObject(); }

void KxEventChannels::increaseSessionCount() { KxSessionCounter::increaseCount(); }

void KxEventChannels::setRewardedPushInSession() { KxEventManager::setRewardedPushInSession(); }

void KxEventChannels::reportNewsError(const std::string& reason) {
    KxEventReporting::logEventErrorForNewsItem(KxNewsHooks::getNewsSplashItem(), reason, false);
}
