#pragma once

// Domob's banner adapter (publisher "domob_id", placement "domob_pos_id");
// the network's error is passed on unchanged.

#include "KxAds/BannerAds/KxNetworkAdAdapter.h"

class KxAdAdapterDoMob : public KxNetworkAdAdapter {
public:
    explicit KxAdAdapterDoMob(std::weak_ptr<KxAdAdapterDelegate> delegate)
        : KxNetworkAdAdapter(std::move(delegate), "domob") {}

protected:
    std::vector<std::string> identifierKeys() const override { return {"domob_id", "domob_pos_id"}; }
    std::optional<std::string> position() const override;
    std::optional<foundation::Error> loadErrorFor(const foundation::Error& error) override { return error; }
};
