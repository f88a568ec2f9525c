#pragma once

// An interstitial provider whose ad is a news page of the maker's own
// interstitial endpoint (the grid's ad attributes, "kxInterstitials" /
// "url"): it asks the endpoint for a news item with the grid's standard
// request query, preloads the item's full-screen page in a news screen and
// presents that screen over the controller's parent with a cross-dissolve.
//
// Only the maker's hosts are asked (the query carries the user id); an
// answer must be a JSON object; the preloaded page opens links outside the
// app only outside child mode. Main thread; the shared instance lives in the
// app context.

#include <memory>
#include <optional>
#include <string>

#include "KxAds/interstitial/KxHTMLNewsAdViewController.h"
#include "KxAds/interstitial/KxInterstitialAdsProviderBase.h"
#include "KxMarketing/News/KxNewsItem.h"

class KxAsyncHttpRequest;

class KxInterstitialNewsAd : public KxInterstitialAdsProviderBase, public KxHTMLNewsAdViewControllerDelegate {
public:
    using Ptr = std::shared_ptr<KxInterstitialNewsAd>;
    static constexpr double kRequestTimeout = 60;
    static constexpr const char* kConfigKey = "kxInterstitials";

    static Ptr sharedNewsAd();

    // Asks the configured endpoint; false without one (or a refused one).
    bool requestNewAd() override;
    // Sends the GET; false for no URL, a URL off the maker's hosts, or no grid.
    bool requestNewAdWithUrl(const std::optional<std::string>& url, const std::optional<std::string>& channelId);
    void gotNewsAd(KxAsyncHttpRequest& request);
    void preloadNewsAd(const KxNewsItem::Ptr& item);
    bool isAdReady() override { return isNewsAdReady_; }
    bool displayAd() override;

    // --- the screen's reports ---
    void newsHTMLViewDidFinishLoading(KxHTMLNewsAdViewController& screen) override;
    void newsHTMLViewDidFailToLoad(KxHTMLNewsAdViewController& screen) override;
    void didCloseDialogForHTMLNewsView(KxHTMLNewsAdViewController& screen) override;

    // --- properties ---
    bool isNewsAdReady() const { return isNewsAdReady_; }
    const std::optional<std::string>& newsContainerSha1() const { return newsContainerSha1_; }
    const KxHTMLNewsAdViewController::Ptr& newsAdView() const { return newsAdView_; }
    const KxNewsItem::Ptr& newsItem() const { return newsItem_; }

private:
    std::shared_ptr<KxInterstitialNewsAd> self();

    bool isNewsAdReady_ = false;
    std::optional<std::string> newsContainerSha1_;
    KxHTMLNewsAdViewController::Ptr newsAdView_;
    KxNewsItem::Ptr newsItem_;
    std::shared_ptr<KxAsyncHttpRequest> request_;
};
