#pragma once

// AdMarvel's banner adapter (site "admarvel_id", partner
// "admarvel_pos_id"); every failure is an other failure (10037003).
// 320 x 50 on a phone, 768 x 90 on a tablet.

#include "KxAds/BannerAds/KxNetworkAdAdapter.h"

class KxAdAdapterAdMarvel : public KxNetworkAdAdapter {
public:
    explicit KxAdAdapterAdMarvel(std::weak_ptr<KxAdAdapterDelegate> delegate)
        : KxNetworkAdAdapter(std::move(delegate), "admarvel") {}
    ui::Rect getMaxAdSize(bool tablet, bool landscape) const override;

protected:
    std::vector<std::string> identifierKeys() const override { return {"admarvel_id", "admarvel_pos_id"}; }
    std::optional<std::string> position() const override;
    std::optional<foundation::Error> loadErrorFor(const foundation::Error&) override {
        return buildKxLoadError(std::nullopt, kErrorOther);
    }
};
