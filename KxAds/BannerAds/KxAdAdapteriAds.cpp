/*
 * A flag set by each loaded result and cleared by each failure decides whether a load repeats the
 * last success or goes to the base adapter.
 */
#include "KxAds/BannerAds/KxAdAdapteriAds.h"

bool KxAdAdapteriAds::loadNewAd() {
    if (holdsAd_ && view_) {
        performAfter("reportLoaded", 0.1, [this] { reportLoaded(); });
        return true;
    }
    return KxNetworkAdAdapter::loadNewAd();
}

void KxAdAdapteriAds::handleLoaded() {
    holdsAd_ = true;
    KxNetworkAdAdapter::handleLoaded();
}

void KxAdAdapteriAds::handleFailed(const foundation::Error& error) {
    holdsAd_ = false;
    KxNetworkAdAdapter::handleFailed(error);
}
