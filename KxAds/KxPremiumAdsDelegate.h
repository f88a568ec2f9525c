#pragma once

// What the premium-ad controller reports to its owner (every operation
// optional). Main thread.

class KxPremiumAdsController;

class KxPremiumAdsDelegate {
public:
    virtual ~KxPremiumAdsDelegate() = default;
    virtual void KxPremiumAdDidLoad(KxPremiumAdsController& controller) {}
    virtual void KxPremiumAdDidFailToLoad(KxPremiumAdsController& controller) {}
    virtual void KxPremiumAdWillPresentModalView(KxPremiumAdsController& controller) {}
    virtual void KxPremiumAdDidDismissModalView(KxPremiumAdsController& controller) {}
    virtual void KxPremiumAdWasRemovedFromView(KxPremiumAdsController& controller) {}
};
