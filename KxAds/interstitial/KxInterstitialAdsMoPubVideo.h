#pragma once

// MoPub's video interstitial ("MoPub-Video"): MoPub's provider with its own unit.

#include "KxAds/interstitial/KxInterstitialAdsMoPub.h"

class KxInterstitialAdsMoPubVideo : public KxInterstitialAdsMoPub {
protected:
    std::vector<std::string> identifierKeys() const override { return {"mopub_video_interstitial_id"}; }
};
