/*
 * Keeps readiness in isCached_ instead of asking the network object, and uses tryingToDisplayAd_
 * to tell a failed display from a failed load. A request passes the base checks, then startLoad
 * schedules load; a dismissal or a failed display ends in closeStep.
 */
#include "KxAds/interstitial/KxInterstitialAdsLeadboltDirectDeal.h"

#include "platform/foundation/Context.h"

std::shared_ptr<KxInterstitialAdsLeadboltDirectDeal> KxInterstitialAdsLeadboltDirectDeal::sharedController() {
    return foundation::Context::current().findOrCreate<KxInterstitialAdsLeadboltDirectDeal>(
        [] { return std::make_shared<KxInterstitialAdsLeadboltDirectDeal>(); });
}

bool KxInterstitialAdsLeadboltDirectDeal::requestNewAd() { return KxInterstitialNetworkProvider::requestNewAd(); }

bool KxInterstitialAdsLeadboltDirectDeal::startLoad(const services::AdLoadRequest& request) {
    pending_ = request;
    // A second request within 0.01 s replaces the waiting load, so one load runs, with the newest
    // pending_.
    cancelPrevious("load");
    performAfter("load", kLoadDelay, [this] { load(); });
    return true;
}

void KxInterstitialAdsLeadboltDirectDeal::load() {
    isCached_ = false;
    tryingToDisplayAd_ = false;
    // A closeStep that ran since the request may have dropped the object, so it is made again if
    // needed.
    ensureNetworkObject();
    ad_->cacheLocation(kModule, pending_);
}

bool KxInterstitialAdsLeadboltDirectDeal::displayAd() {
    if (!isCached_ || !ad_) return false;
    // Set before show, so that a report arriving inside the call already finds it true.
    tryingToDisplayAd_ = true;
    if (ad_->show(parentController())) return true;
    tryingToDisplayAd_ = false;
    return false;
}

void KxInterstitialAdsLeadboltDirectDeal::interstitialDidLoad(services::AdNetworkInterstitial&) {
    isCached_ = true;
    reportReady();
}

void KxInterstitialAdsLeadboltDirectDeal::interstitialDidFail(services::AdNetworkInterstitial&, const foundation::Error&) {
    isCached_ = false;
    // During a display this only clears isCached_; the controller hears no load failure.
    if (!tryingToDisplayAd_) reportFailed();
}

void KxInterstitialAdsLeadboltDirectDeal::interstitialDidFailToPresent(services::AdNetworkInterstitial&,
                                                                       const foundation::Error&) {
    isCached_ = false;
    if (!tryingToDisplayAd_) return;
    // Nothing went on screen: the controller hears a dismissal only.
    tryingToDisplayAd_ = false;
    performAfter("close", kFailedDisplayCloseDelay, [this] { closeStep(); });
}

void KxInterstitialAdsLeadboltDirectDeal::interstitialWillAppear(services::AdNetworkInterstitial&) {
    tryingToDisplayAd_ = false;
    isCached_ = false;
    reportWillBeShown();
}

void KxInterstitialAdsLeadboltDirectDeal::interstitialDidDismiss(services::AdNetworkInterstitial&) {
    tryingToDisplayAd_ = false;
    performAfter("close", kCloseDelay, [this] { closeStep(); });
}

void KxInterstitialAdsLeadboltDirectDeal::closeStep() {
    // ad_ is empty before the report goes out, so a request made in answer to it gets a new
    // object.
    dropNetworkObject();
    reportDismissed();
}
