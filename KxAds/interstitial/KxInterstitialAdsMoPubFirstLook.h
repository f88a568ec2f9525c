#pragma once

// MoPub's first-look interstitial ("MoPub-First"): MoPub's provider with its own unit.

#include "KxAds/interstitial/KxInterstitialAdsMoPub.h"

class KxInterstitialAdsMoPubFirstLook : public KxInterstitialAdsMoPub {
protected:
    std::vector<std::string> identifierKeys() const override { return {"mopub_first_interstitial_id"}; }
};
