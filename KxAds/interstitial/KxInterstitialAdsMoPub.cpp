/*
 * Adds keywords that depend on whether user data may be shared, and waits 0.2 s before dropping
 * the network object and reporting the dismissal.
 */
#include "KxAds/interstitial/KxInterstitialAdsMoPub.h"

#include "KxAds/BannerAds/KxAdManager.h"

void KxInterstitialAdsMoPub::prepareRequest(services::AdLoadRequest& request, bool mayShareUserData) {
    request.keywords = KxAdManager::getKeywordsWithParams(KxAdManager::getAdRequestParams(mayShareUserData));
}

void KxInterstitialAdsMoPub::interstitialDidDismiss(services::AdNetworkInterstitial&) {
    performAfter("dismissed", kDismissDelay, [this] {
        dropNetworkObject();
        reportDismissed();
    });
}
