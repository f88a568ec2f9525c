#include "KxAds/interstitial/KxInterstitialAdsFB.h"

#include "KxAds/BannerAds/KxAdManager.h"

bool KxInterstitialAdsFB::canRequest() { return KxAdManager::areAgeGateAdsEnabled(); }

bool KxInterstitialAdsFB::displayAd() {
    if (!isAdReady()) return false;
    const bool shown = ad_->show(parentController());
    if (shown) reportWillBeShown();
    return shown;
}
