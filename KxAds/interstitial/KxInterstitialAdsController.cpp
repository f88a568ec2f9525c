#include "KxAds/interstitial/KxInterstitialAdsController.h"

namespace {
std::unique_ptr<KxInterstitialAdsController>& slot() {
    static std::unique_ptr<KxInterstitialAdsController> controller;
    return controller;
}
}  // namespace

KxInterstitialAdsController& KxInterstitialAdsController::sharedController() {
    if (!slot()) slot() = std::make_unique<KxInterstitialAdsController>();
    return *slot();
}

void KxInterstitialAdsController::resetShared() { slot().reset(); }

void KxInterstitialAdsController::startLoadingNewAd() {
    if (providers_.empty()) return;
    adReady_ = false;
    queue_.assign(providers_.begin(), providers_.end());
    ++loadsStarted_;
    // No network client is attached: every provider fails at once.
    queue_.clear();
    if (auto d = delegate()) d->KxInterstitialAdFailed();
}
