#pragma once

// MadHouse's banner adapter (application "madhouse_id", ad space
// "madhouse_pos_id"; size code 9 tablet / 0 phone; error code 8 is a no
// fill). Every load makes a new view. Will-present and did-dismiss are
// each reported once until the other one.

#include "KxAds/BannerAds/KxNetworkAdAdapter.h"

class KxAdAdapterMadHouse : public KxNetworkAdAdapter {
public:
    explicit KxAdAdapterMadHouse(std::weak_ptr<KxAdAdapterDelegate> delegate)
        : KxNetworkAdAdapter(std::move(delegate), "madhouse") {}

protected:
    std::vector<std::string> identifierKeys() const override { return {"madhouse_id", "madhouse_pos_id"}; }
    std::optional<std::string> position() const override;
    nlohmann::json sizeCode(bool tablet) const override { return tablet ? 9 : 0; }
    std::optional<long> noFillCode() const override { return 8; }
    bool recreatesViewOnLoad() const override { return true; }
    void willLoad() override { paused_ = false; }
    void handleEvent(services::AdNetworkEvent event) override;

private:
    bool paused_ = false;
};
