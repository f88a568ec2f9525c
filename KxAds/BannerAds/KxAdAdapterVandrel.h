#pragma once

// The house-ad adapter: serves the provider ids 5 ("vandrel:" + server
// URL), 6 ("vandrelp:" + server URL) and 99 (the offline default banner,
// "kxdefault") with a VandrelAdView, and maps that view's reports onto the
// banner view's adapter delegate. Main thread only.

#include <memory>

#include "KxAds/BannerAds/KxAdProvider.h"
#include "KxAds/BannerAds/KxBaseAdAdapter.h"
#include "KxAds/BannerAds/VandrelAdView.h"
#include "KxAds/BannerAds/VandrelAdViewDelegate.h"

class KxAdAdapterVandrel : public KxBaseAdAdapter, public VandrelAdViewDelegate {
public:
    explicit KxAdAdapterVandrel(std::weak_ptr<KxAdAdapterDelegate> delegate);
    ~KxAdAdapterVandrel() override;

    // False without a provider record; else refreshes the house-ad view
    // (made on the first load, format 21 on a tablet, 11 on a phone).
    bool loadNewAd() override;
    std::shared_ptr<ui::View> getAdView() override { return adVandrel_; }
    // Detaches the view (delegate and record) and lets it go.
    void cleanUp();

    const VandrelAdView::Ptr& adVandrel() const { return adVandrel_; }
    KxAdProvider::Ptr adProviderObj() const { return adProviderObj_.lock(); }
    void setAdProviderObj(const KxAdProvider::Ptr& provider) { adProviderObj_ = provider; }

    // --- VandrelAdViewDelegate ---
    void VandrelAdRequestSucceeded(VandrelAdView& view) override;
    void VandrelAdRequestFailed(VandrelAdView& view) override;
    std::optional<nlohmann::json> VandrelAdDefaultImages(VandrelAdView& view) override;
    std::optional<nlohmann::json> VandrelAdRequestParameters() override;
    bool respondsToVandrelAdClickOnDefaultAd() const override { return true; }
    void VandrelAdClickOnDefaultAd(VandrelAdView& view) override;
    bool respondsToVandrelAdClickWithAppLink() const override { return true; }
    void VandrelAdClickWithAppLink(const std::string& url) override;
    bool respondsToVandrelAdWillPresentFullScreen() const override { return true; }
    void VandrelAdWillPresentFullScreen(VandrelAdView& view) override;
    bool respondsToVandrelAdDidDismissFullScreen() const override { return true; }
    void VandrelAdDidDismissFullScreen(VandrelAdView& view) override;
    ui::ViewController* VandrelAdRootViewController(VandrelAdView& view) override;

private:
    VandrelAdView::Ptr adVandrel_;
    std::weak_ptr<KxAdProvider> adProviderObj_;
};
