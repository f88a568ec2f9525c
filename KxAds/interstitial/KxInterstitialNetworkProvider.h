#pragma once

// The common form of the interstitial providers: each network's client is
// the scripted services::AdNetworkInterstitial of the provider's family.
// A request reads the provider's identifier keys (all required; the first
// is the unit, the second the placement), drops the previous network
// object (unless the network keeps one object), and starts a load. A load
// the network reports is confirmed (ready only when the object is ready,
// else a failure) unless the provider says otherwise; appear and dismiss
// become will-be-shown and dismissed. An ad the network then cannot present
// goes the way of a dismissal (the provider's own, with its clean-up): the
// controller takes its overlay down and the app goes on, never held behind
// an ad nobody saw.
//
// Every request carries the child-directed answer (always with child mode
// on) and is personalised, with the advertising id, only under the ad
// layer's consent rule (KxAdManager::mayShareUserData). Main thread; load
// results from other threads go to the controller as they come.

#include <memory>
#include <string>
#include <vector>

#include "KxAds/interstitial/KxInterstitialAdsProviderBase.h"
#include "platform/services/ui/AdNetworkClientInterstitial.h"

class KxInterstitialNetworkProvider : public KxInterstitialAdsProviderBase,
                                      public services::AdNetworkInterstitialListener {
public:
    ~KxInterstitialNetworkProvider() override;

    bool requestNewAd() override;
    bool isAdReady() override { return ad_ && ad_->isReady(); }
    bool displayAd() override;

    services::AdNetworkInterstitial* networkAd() const { return ad_.get(); }
    // The last request sent (tests and diagnostics).
    const services::AdLoadRequest& lastRequest() const { return lastRequest_; }

    void interstitialDidLoad(services::AdNetworkInterstitial& ad) override;
    void interstitialDidFail(services::AdNetworkInterstitial& ad, const foundation::Error& error) override;
    void interstitialWillAppear(services::AdNetworkInterstitial& ad) override { reportWillBeShown(); }
    void interstitialDidDismiss(services::AdNetworkInterstitial& ad) override { reportDismissed(); }
    void interstitialDidFailToPresent(services::AdNetworkInterstitial& ad, const foundation::Error& error) override {
        interstitialDidDismiss(ad);
    }

protected:
    virtual std::string family() const = 0;
    virtual std::vector<std::string> identifierKeys() const = 0;
    virtual bool needsAdvertisingIdService() const { return false; }
    // Further preconditions (consent, a client start).
    virtual bool canRequest() { return true; }
    // One network object for the provider's life (else a new one a request).
    virtual bool keepsNetworkObject() const { return false; }
    // Whether a loaded report is checked against the object's readiness.
    virtual bool confirmsLoad() const { return true; }
    virtual void prepareRequest(services::AdLoadRequest& request, bool mayShareUserData) {}
    // Starts the network's load (a provider may skip it).
    virtual bool startLoad(const services::AdLoadRequest& request) { return ad_->load(request); }

    // The identifiers read by the last request.
    const std::vector<std::string>& ids() const { return ids_; }
    // Drops the network object (after the current call returns: a report may
    // be running inside it).
    void dropNetworkObject();
    void ensureNetworkObject();

    std::unique_ptr<services::AdNetworkInterstitial> ad_;

private:
    std::vector<std::string> ids_;
    services::AdLoadRequest lastRequest_;
};
