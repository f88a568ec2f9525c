#include "Classes/ads/KxPremiumAdManager.h"

namespace {
std::unique_ptr<KxPremiumAdManager>& slot() {
    static std::unique_ptr<KxPremiumAdManager> manager;
    return manager;
}
}  // namespace

KxPremiumAdManager& KxPremiumAdManager::sharedManager() {
    if (!slot()) slot() = std::make_unique<KxPremiumAdManager>();
    return *slot();
}

void KxPremiumAdManager::resetShared() { slot().reset(); }

void KxPremiumAdManager::initAndLoadNewAd() {
    if (hasController_) return;
    hasController_ = true;
    performAfter("loadNewAd", kFirstLoadDelay, [this] { ++loadsRun_; });
}
