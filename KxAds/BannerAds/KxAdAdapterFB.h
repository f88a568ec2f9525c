#pragma once

// Facebook Audience Network's banner adapter ("fb_id"). It loads only
// while the consent rule allows personalised ads
// (KxAdManager::areAgeGateAdsEnabled); the network's error is passed on
// unchanged. Maximum 320 x 50 on a phone, 768 x 90 on a tablet.

#include "KxAds/BannerAds/KxNetworkAdAdapter.h"

class KxAdAdapterFB : public KxNetworkAdAdapter {
public:
    explicit KxAdAdapterFB(std::weak_ptr<KxAdAdapterDelegate> delegate)
        : KxNetworkAdAdapter(std::move(delegate), "facebook") {}
    ui::Rect getMaxAdSize(bool tablet, bool landscape) const override;

protected:
    std::vector<std::string> identifierKeys() const override { return {"fb_id"}; }
    nlohmann::json sizeCode(bool tablet) const override { return tablet ? "flexiblex90" : "320x50"; }
    bool canLoad() override;
    std::optional<foundation::Error> loadErrorFor(const foundation::Error& error) override { return error; }
};
