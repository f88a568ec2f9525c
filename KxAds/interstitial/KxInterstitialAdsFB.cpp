/*
 * Refuses a Facebook request while KxAdManager's age-gated ads are disabled.
 */
#include "KxAds/interstitial/KxInterstitialAdsFB.h"

#include "KxAds/BannerAds/KxAdManager.h"

bool KxInterstitialAdsFB::canRequest() { return KxAdManager::areAgeGateAdsEnabled(); }
