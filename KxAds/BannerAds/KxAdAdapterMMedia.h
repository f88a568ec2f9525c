#pragma once

// Millennial Media's banner adapter ("mmedia_id"; error code -503 is a no
// fill).

#include "KxAds/BannerAds/KxNetworkAdAdapter.h"

class KxAdAdapterMMedia : public KxNetworkAdAdapter {
public:
    explicit KxAdAdapterMMedia(std::weak_ptr<KxAdAdapterDelegate> delegate)
        : KxNetworkAdAdapter(std::move(delegate), "mmedia") {}

protected:
    std::vector<std::string> identifierKeys() const override { return {"mmedia_id"}; }
    std::optional<long> noFillCode() const override { return -503; }
};
