#pragma once

// The Google ad exchange's banner: as KxAdAdapterAdMob with its own
// identifier ("adx_id").

#include "KxAds/BannerAds/KxAdAdapterAdMob.h"

class KxAdAdapterAdX : public KxAdAdapterAdMob {
public:
    using KxAdAdapterAdMob::KxAdAdapterAdMob;

protected:
    std::vector<std::string> identifierKeys() const override { return {"adx_id"}; }
};
