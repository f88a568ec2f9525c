/*
 * Folds the network's two dismissal reports into one, using a delayed call and a flag that
 * willLoad resets.
 */
#include "KxAds/BannerAds/KxAdAdapterInMobi.h"
#include "KxAds/BannerAds/KxAdManager.h"

bool KxAdAdapterInMobi::canLoad() { return KxAdManager::initInMobi(std::nullopt); }

void KxAdAdapterInMobi::willLoad() {
    dismissed_ = false;
    // A delayed dismissal left from the previous load would otherwise be reported during the new
    // one.
    cancelPrevious("handleDismiss");
}

void KxAdAdapterInMobi::handleEvent(services::AdNetworkEvent event) {
    switch (event) {
        case services::AdNetworkEvent::WillDismiss:
            performAfter("handleDismiss", 1.0, [this] { handleDismiss(); });
            break;
        case services::AdNetworkEvent::Dismiss:
            cancelPrevious("handleDismiss");
            handleDismiss();
            break;
        case services::AdNetworkEvent::Click:
            // Leaving the app is not reported.
            break;
        default:
            KxNetworkAdAdapter::handleEvent(event);
    }
}

void KxAdAdapterInMobi::handleDismiss() {
    // Drops a did-dismiss that arrives after the delayed call has run.
    if (dismissed_) return;
    dismissed_ = true;
    reportDidDismiss();
}
