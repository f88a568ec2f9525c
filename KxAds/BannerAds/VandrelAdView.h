#pragma once

// The house-ad banner: fetches one ad from the maker's ad server (a JSON
// answer naming an image and a link), downloads and shows the image, or
// shows the offline default banner shipped with the app; handles taps (SMS
// links open the message composer, links through the maker's tracking hosts
// are followed in the background under a spinner before the final link
// opens, links of the app's own scheme go back into the app).
//
// Main thread only: the HTTP answers, the link-following connection and
// the 0.1 s delayed reports all run on the main run loop.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "KxAds/BannerAds/KxAdProvider.h"
#include "KxAds/BannerAds/VandrelAdViewDelegate.h"
#include "KxMarketing/Net/KxRedirectFollower.h"
#include "KxMarketing/Utils/KxPermutationGenerator.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/ui/MessageComposer.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

class KxAsyncHttpRequest;

class VandrelAdView : public ui::View,
                      public services::MessageComposeDelegate,
                      public foundation::RunLoopTarget {
public:
    using Ptr = std::shared_ptr<VandrelAdView>;

    static constexpr int kFormatTablet = 21;  // images of 1456 x 180 pixels
    static constexpr int kFormatPhone = 11;   // images of 640 x 100 pixels
    static constexpr int kHouseAdId = 5;
    static constexpr int kHouseAdPostId = 6;
    static constexpr double kRequestTimeout = 10;
    static constexpr double kReloadInterval = 20;
    static constexpr double kReportDelay = 0.1;
    static constexpr double kRedirectTimeout = KxRedirectFollower::kRedirectTimeout;
    static constexpr int kMaxRedirectRequests = KxRedirectFollower::kMaxRedirectRequests;
    // Larger downloads, or images with a longer side, are not decoded.
    static constexpr std::size_t kMaxImageBytes = 2 * 1024 * 1024;
    static constexpr int kMaxImageSide = 4096;

    static constexpr const char* kMalformedJson = "Malformed JSON received.";
    static constexpr const char* kMalformedImage = "Malformed image data received.";
    static constexpr const char* kNoPendingAd = "No pending ad?!";
    static constexpr const char* kErrorDomain = "VandrelAdView";
    static constexpr const char* kNoDefaultImage = "Default ad image not found.";
    static constexpr const char* kServerRefused = "Ad server is not one of the maker's hosts.";

    // Stores the delegate and format, turns clipping and touches on, takes
    // the provider record (not retained) and starts loading.
    static Ptr initWithAdProvider(const KxAdProvider::Ptr& provider, int format,
                                  std::weak_ptr<VandrelAdViewDelegate> delegate);
    VandrelAdView();
    ~VandrelAdView() override;

    // A different record replaces the old one and makes the next refresh
    // send a request.
    void setAdProvider(const KxAdProvider::Ptr& provider);
    void refreshAd();

    // The banner rectangle at (0, 0): 728 x 90 on a tablet, 320 x 50 on a phone.
    static ui::Rect getRectForFormat();
    // "w", "h" (pixels) and, with `full`, "appid", "v", "platform", "lc",
    // "kxmsg", "wifi" and "adlv".
    static nlohmann::json getParametersForRequest(bool full);
    // The query text of this view's request: the full set plus the
    // delegate's parameters for id 6, "w" and "h" only for id 5.
    std::string getParametersForRequest() const;

    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

    // --- accessors ---
    KxAdProvider::Ptr adProvider() const { return adProvider_.lock(); }
    int adFormat() const { return adFormat_; }
    const std::optional<std::string>& adImageUrl() const { return adImageUrl_; }
    const std::optional<std::string>& adActionUrl() const { return adActionUrl_; }
    std::shared_ptr<VandrelAdViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<VandrelAdViewDelegate> d) { delegate_ = std::move(d); }
    const ui::ImagePtr& adImage() const { return adImage_; }
    bool isAdLoaded() const { return isAdLoaded_; }
    const std::optional<std::string>& iTunesURL() const { return redirect_.url(); }
    int redirectCount() const { return redirect_.requestCount(); }
    const std::shared_ptr<ui::ImageView>& adView() const { return adView_; }
    const std::shared_ptr<ui::View>& activityView() const { return activityView_; }
    const std::optional<nlohmann::json>& pendingAd() const { return pendingAd_; }
    // Why the last load failed (diagnostics; it goes no further).
    const foundation::OptError& lastFailure() const { return lastFailure_; }

    // services::MessageComposeDelegate
    void messageComposeDidFinish(services::MessageComposer& composer, services::MessageComposeResult result) override;

private:
    std::weak_ptr<VandrelAdView> weakSelf();
    int providerId() const;
    void requestNewAd();
    void serverAnswer(KxAsyncHttpRequest& request);
    void imageAnswer(KxAsyncHttpRequest& request);
    void loadDefaultImage();
    void displayImage(const ui::ImagePtr& image);
    void succeed();
    void fail(const std::string& reason);
    void showComposer(const std::string& text);
    void reportWillPresent();
    void reportDidDismiss();

    // Link following.
    void openUrlWithKxInAppRedirect(const std::string& url);
    void openUrlAndCloseView(const std::string& url);
    void finishRedirects();
    void addActivityView();
    void removeActivityView();

    std::weak_ptr<KxAdProvider> adProvider_;
    bool hasProvider_ = false;
    int adFormat_ = kFormatPhone;
    std::optional<std::string> adImageUrl_, adActionUrl_;
    std::weak_ptr<VandrelAdViewDelegate> delegate_;
    std::optional<nlohmann::json> pendingAd_;
    bool isAdLoaded_ = false;
    // When the last server request started (run-loop seconds); none after
    // the record changed.
    std::optional<double> adLoadStart_;
    // The tag of the last request; each request takes a new one, so that
    // every older answer is stale.
    std::int32_t requestTag_ = 0;
    std::shared_ptr<ui::ImageView> adView_;
    ui::ImagePtr adImage_;
    std::unique_ptr<KxPermutationGenerator> imgNames_;
    std::shared_ptr<ui::View> activityView_;
    KxRedirectFollower redirect_{&KxRedirectFollower::isKxRedirectUrl, [this] { finishRedirects(); }};
    foundation::OptError lastFailure_;
};
