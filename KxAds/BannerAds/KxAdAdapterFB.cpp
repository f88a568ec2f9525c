/*
 * Bounds the banner by device class alone and asks the consent rule at each canLoad.
 */
#include "KxAds/BannerAds/KxAdAdapterFB.h"
#include "KxAds/BannerAds/KxAdManager.h"

ui::Rect KxAdAdapterFB::getMaxAdSize(bool tablet, bool) const {
    return tablet ? ui::Rect(0, 0, 768, 90) : ui::Rect(0, 0, 320, 50);
}

bool KxAdAdapterFB::canLoad() { return KxAdManager::areAgeGateAdsEnabled(); }
