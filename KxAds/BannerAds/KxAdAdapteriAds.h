#pragma once

// The platform banner network's adapter (family "iad"): no identifier; a
// load while the banner already holds an ad reports it again 0.1 s later.
// Error code 3 is a no fill.

#include "KxAds/BannerAds/KxNetworkAdAdapter.h"

class KxAdAdapteriAds : public KxNetworkAdAdapter {
public:
    explicit KxAdAdapteriAds(std::weak_ptr<KxAdAdapterDelegate> delegate)
        : KxNetworkAdAdapter(std::move(delegate), "iad") {}
    bool loadNewAd() override;

protected:
    std::vector<std::string> identifierKeys() const override { return {}; }
    std::optional<long> noFillCode() const override { return 3; }
    void handleLoaded() override;
    void handleFailed(const foundation::Error& error) override;

private:
    bool holdsAd_ = false;
};
