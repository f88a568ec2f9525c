#pragma once

// MoPub's banner adapter ("mopub_id"). Each load sends the common request
// parameters with "kxmopubfirst" and "kxseqcount" as keywords; a failure is
// a no fill exactly when the client's no-fill mark is set.

#include "KxAds/BannerAds/KxNetworkAdAdapter.h"

class KxAdAdapterMoPub : public KxNetworkAdAdapter {
public:
    explicit KxAdAdapterMoPub(std::weak_ptr<KxAdAdapterDelegate> delegate)
        : KxNetworkAdAdapter(std::move(delegate), "mopub") {}
    bool wantsSequenceInfo() const override { return true; }
    void setSequenceInfo(int sequenceCount, bool firstRequest) override;

protected:
    std::vector<std::string> identifierKeys() const override { return {"mopub_id"}; }
    std::string keywords(bool mayShareUserData) override;
    void willLoad() override;
    std::optional<foundation::Error> loadErrorFor(const foundation::Error& error) override;

private:
    int sequenceCount_ = 0;
    bool firstRequest_ = false;
};
