/*
 * Differs from KxInterstitialAdsMMedia only in its identifier key; the family, the checks and the
 * loading are inherited.
 */
#pragma once

// Millennial Media's premium interstitial ("MillenialMedia-premium").

#include "KxAds/interstitial/KxInterstitialAdsMMedia.h"

class KxInterstitialAdsMMediaPremium : public KxInterstitialAdsMMedia {
protected:
    std::vector<std::string> identifierKeys() const override { return {"millenialmedia_interstitial_premium_id"}; }
};
