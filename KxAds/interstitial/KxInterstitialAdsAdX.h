#pragma once

// AdX's interstitial ("AdX"): AdMob's provider with its own unit.

#include "KxAds/interstitial/KxInterstitialAdsAdMob.h"

class KxInterstitialAdsAdX : public KxInterstitialAdsAdMob {
protected:
    std::vector<std::string> identifierKeys() const override { return {"adx_interstitial_id"}; }
};
