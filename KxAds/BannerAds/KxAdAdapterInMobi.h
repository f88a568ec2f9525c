#pragma once

// InMobi's banner adapter ("inmobi_id"; size codes 15 phone / 11 tablet;
// error code 1 is a no fill). The first load needs the one-time client
// start. The network's will-dismiss report handles the dismissal 1 s later,
// its did-dismiss report at once; one did-dismiss per load.

#include "KxAds/BannerAds/KxNetworkAdAdapter.h"

class KxAdAdapterInMobi : public KxNetworkAdAdapter {
public:
    explicit KxAdAdapterInMobi(std::weak_ptr<KxAdAdapterDelegate> delegate)
        : KxNetworkAdAdapter(std::move(delegate), "inmobi") {}

protected:
    std::vector<std::string> identifierKeys() const override { return {"inmobi_id"}; }
    nlohmann::json sizeCode(bool tablet) const override { return tablet ? 11 : 15; }
    std::optional<long> noFillCode() const override { return 1; }
    bool canLoad() override;
    void willLoad() override;
    void handleEvent(services::AdNetworkEvent event) override;

private:
    void handleDismiss();
    bool dismissed_ = false;
};
