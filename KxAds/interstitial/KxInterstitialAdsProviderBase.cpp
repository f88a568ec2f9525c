/*
 * Passes a provider's reports and questions to its delegate, which is held weakly: once the
 * controller is gone, reports go nowhere and questions get a default answer. The advertising-id
 * switch belongs to the app context, so providers in one context share it.
 */
#include "KxAds/interstitial/KxInterstitialAdsProviderBase.h"

#include <atomic>

#include "platform/foundation/Context.h"
#include "platform/ui/ViewController.h"

namespace {
// Whether the system's advertising id service is there, per app context.
struct AdvertisingIdService {
    std::atomic<bool> available{true};
};
// Returns a reference into the context's object, so assigning through it changes what later checks
// read.
std::atomic<bool>& advertisingIdService() {
    return foundation::Context::current().object<AdvertisingIdService>().available;
}
}  // namespace

bool KxInterstitialAdsProviderBase::hasAdvertisingIdService() { return advertisingIdService().load(); }
void KxInterstitialAdsProviderBase::setAdvertisingIdServiceAvailable(bool on) { advertisingIdService() = on; }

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
    // With no delegate to ask, the user counts as a child, the stricter answer.
    return d ? d->interstitalAdIsChildDirected(*this) : true;
}
