#pragma once

// Nexage's banner adapter (DCN "nexage_dcn", mediation URL "nexage_url",
// position "nexage_banner_pos"): one process-wide instance whose delegate is
// re-pointed by every banner view that asks for it. The network's manager
// names a position with every result: a result for the position under
// "nexage_rtb_banner_pos" goes to the shared KxAdAdapterNexageRTB, any other
// to the shared KxAdAdapterNexage, whichever adapter asked. Every failure is
// reported with no error (an other failure). 768 x 90 on a tablet.

#include "KxAds/BannerAds/KxNetworkAdAdapter.h"

class KxAdAdapterNexage : public KxNetworkAdAdapter {
public:
    using Ptr = std::shared_ptr<KxAdAdapterNexage>;

    explicit KxAdAdapterNexage(std::weak_ptr<KxAdAdapterDelegate> delegate)
        : KxNetworkAdAdapter(std::move(delegate), "nexage") {}

    static Ptr getSharedInstanceWithDelegate(std::weak_ptr<KxAdAdapterDelegate> delegate);
    static Ptr getSharedInstance();
    static void clearDelegate();
    // Clears the shared instance's delegate only when it is `delegate`.
    static void clearDelegateIf(const KxAdAdapterDelegate* delegate);
    // Whether the network's manager was started (by the first load).
    static bool isManagerStarted();

    ui::Rect getMaxAdSize(bool tablet, bool landscape) const override;

protected:
    std::vector<std::string> identifierKeys() const override { return {"nexage_dcn", "nexage_url"}; }
    std::optional<std::string> position() const override;
    virtual const char* positionKey() const { return "nexage_banner_pos"; }
    std::optional<foundation::Error> loadErrorFor(const foundation::Error&) override { return std::nullopt; }
    bool canLoad() override;
    services::AdNetworkListener* clientListener() override;
};
