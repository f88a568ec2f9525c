#pragma once

// Nexage's real-time-bidding banner: as KxAdAdapterNexage with its own
// process-wide instance and position ("nexage_rtb_banner_pos").

#include "KxAds/BannerAds/KxAdAdapterNexage.h"

class KxAdAdapterNexageRTB : public KxAdAdapterNexage {
public:
    using Ptr = std::shared_ptr<KxAdAdapterNexageRTB>;
    using KxAdAdapterNexage::KxAdAdapterNexage;

    static Ptr getSharedInstanceWithDelegate(std::weak_ptr<KxAdAdapterDelegate> delegate);
    static Ptr getSharedInstance();
    static void clearDelegate();
    static void clearDelegateIf(const KxAdAdapterDelegate* delegate);

protected:
    const char* positionKey() const override { return "nexage_rtb_banner_pos"; }
};
