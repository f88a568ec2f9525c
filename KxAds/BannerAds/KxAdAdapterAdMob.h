#pragma once

// AdMob's banner adapter ("admob_id"; error code 1 is a no fill; each load
// a new request with the banner view's child-directed answer).

#include "KxAds/BannerAds/KxNetworkAdAdapter.h"

class KxAdAdapterAdMob : public KxNetworkAdAdapter {
public:
    explicit KxAdAdapterAdMob(std::weak_ptr<KxAdAdapterDelegate> delegate)
        : KxNetworkAdAdapter(std::move(delegate), "admob") {}

protected:
    std::vector<std::string> identifierKeys() const override { return {"admob_id"}; }
    std::optional<long> noFillCode() const override { return 1; }
};
