#include "KxAds/interstitial/KxInterstitialAdsFB.h"

#include "KxAds/BannerAds/KxAdManager.h"

bool KxInterstitialAdsFB::canRequest() { return KxAdManager::areAgeGateAdsEnabled(); }

void KxInterstitialAdsFB::interstitialDidFailToPresent(services::AdNetworkInterstitial&, const foundation::Error&) {
    // Nothing went on screen: the controller hears a dismissal only.
    reportDismissed();
}
