#pragma once

// The premium ad's view: MoPub's ad view (the scripted "mopub" network
// client with the creative in a content image view, its last HTML, and the
// creative's modal and close reports) that, as a see-through floater, lets
// touches on fully transparent pixels through to the screen below. The hit
// test renders the view into an alpha bitmap, at most once every 0.5 s of
// the main loop's clock; a point outside that bitmap, or with no bitmap,
// takes the touch.
//
// Main thread; the client's reports from other threads are moved to it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KxAds/KxMoPubAdViewDelegate.h"
#include "platform/services/AdNetworkClient.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

class KxMoPubTransparentAdView : public ui::View, private services::AdNetworkListener {
public:
    static constexpr const char* kFamily = "mopub";
    static constexpr double kBitmapLife = 0.5;

    KxMoPubTransparentAdView(std::string unitId, ui::Size size);
    ~KxMoPubTransparentAdView() override;

    void setDelegate(std::weak_ptr<KxMoPubAdViewDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<KxMoPubAdViewDelegate> delegate() const { return delegate_.lock(); }
    void setKeywords(std::string keywords) { keywords_ = std::move(keywords); }
    void setChildDirected(bool on) { childDirected_ = on; }
    void setPersonalised(bool on, std::optional<std::string> advertisingId);
    // The client refreshes nothing by itself; kept for the callers' sake.
    void stopAutomaticallyRefreshingContents() {}
    // False when the network is off.
    bool loadAd();
    const std::string& lastHtml() const { return client_.lastHtml(); }
    const std::string& unitId() const { return unitId_; }
    std::shared_ptr<ui::ImageView> contentView() const { return content_; }
    // The ad went on screen: its creative's timed reports start.
    void adDidAppear() { client_.startShowEvents(); }
    const services::AdLoadRequest& lastRequest() const { return lastRequest_; }

    bool isReallyTransparentAd() const { return isReallyTransparentAd_; }
    void setIsReallyTransparentAd(bool on) { isReallyTransparentAd_ = on; }

    bool pointInside(ui::Point p, const ui::Event* event) const override;
    bool pointInsideBitmapMode(ui::Point p, const ui::Event* event) const;
    void refreshBitmap() const;
    bool isPointTransparent(ui::Point p) const;
    int bitmapRefreshes() const { return refreshes_; }

private:
    void adNetworkDidLoad(services::AdNetworkClient& client) override;
    void adNetworkDidFail(services::AdNetworkClient& client, const foundation::Error& error) override;
    void adNetworkEvent(services::AdNetworkClient& client, services::AdNetworkEvent event) override;
    void onMain(std::function<void(KxMoPubTransparentAdView&)> fn);

    std::string unitId_;
    std::weak_ptr<KxMoPubAdViewDelegate> delegate_;
    std::shared_ptr<ui::ImageView> content_;
    services::AdNetworkClient client_;
    services::AdLoadRequest lastRequest_;
    std::string keywords_;
    bool childDirected_ = true;
    bool personalised_ = false;
    std::optional<std::string> advertisingId_;
    bool isReallyTransparentAd_ = false;
    // The alpha bytes of the last rendering, one a pixel, rows of bitmapWidth_.
    mutable std::vector<std::uint8_t> bitmap_;
    mutable int bitmapWidth_ = 0, bitmapHeight_ = 0;
    mutable double bitmapLastCreated_ = -1;
    mutable int refreshes_ = 0;
};
