#include "KxAds/interstitial/KxInterstitialAdsProviderBase.h"

#include <atomic>

#include "platform/ui/ViewController.h"

namespace {
std::atomic<bool> advertisingIdService{true};
}

bool KxInterstitialAdsProviderBase::hasAdvertisingIdService() { return advertisingIdService.load(); }
void KxInterstitialAdsProviderBase::setAdvertisingIdServiceAvailable(bool on) { advertisingIdService = on; }

void KxInterstitialAdsProviderBase::reportReady() {
    if (auto d = delegate()) d->interstitalAdReady(*this);
}
void KxInterstitialAdsProviderBase::reportFailed() {
    if (auto d = delegate()) d->interstitalAdFailed(*this);
}
void KxInterstitialAdsProviderBase::reportWillBeShown() {
    if (auto d = delegate()) d->interstitalAdWillBeShown(*this);
}
void KxInterstitialAdsProviderBase::reportDismissed() {
    if (auto d = delegate()) d->interstitalAdWasDismissed(*this);
}
std::shared_ptr<ui::ViewController> KxInterstitialAdsProviderBase::parentController() const {
    auto d = delegate();
    return d ? d->fullScreenAdControllerParent() : nullptr;
}
bool KxInterstitialAdsProviderBase::isChildDirected() {
    auto d = delegate();
    return d ? d->interstitalAdIsChildDirected(*this) : true;
}
