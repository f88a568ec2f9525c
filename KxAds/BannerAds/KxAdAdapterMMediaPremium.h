#pragma once

// Millennial Media's premium banner: as KxAdAdapterMMedia with its own
// identifier ("mmedia_premium_id").

#include "KxAds/BannerAds/KxAdAdapterMMedia.h"

class KxAdAdapterMMediaPremium : public KxAdAdapterMMedia {
public:
    using KxAdAdapterMMedia::KxAdAdapterMMedia;

protected:
    std::vector<std::string> identifierKeys() const override { return {"mmedia_premium_id"}; }
};
