#pragma once

// The video gallery screen: the cached gallery page (KxMediaGalleryHelper) in
// a web view, with the user's language and id as parameters, opened on its
// list or on one video's play page. It keeps the page inside the gallery:
// the video site's post-login page sends it back to the start, addresses on
// the black list (the grid's pattern, else the video site outside its
// embedded player) are not loaded, and "kxurl" links leave the gallery
// (through the maker's click-tracking redirects first when they lead there).
// It counts the play pages opened and reports the visit as the timed event
// "VideoGallery". The close button leads from a play page back to the list
// first. Main thread only.
//
// Deployment values: "/gallery/postLoginUrl" (the video site's post-login
// address) and "/gallery/videoSiteDomain" (the domain of the default black
// list), both optional.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "KxMarketing/Net/KxRedirectFollower.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"

class KxMediaGalleryViewControllerDelegate {
public:
    virtual ~KxMediaGalleryViewControllerDelegate() = default;
    virtual void dissmissMediaGallery() = 0;
    // A link of the app's own scheme; none: not handled.
    virtual std::optional<bool> openNewsLinkInApp(const std::string& url) { return std::nullopt; }
};

class KxMediaGalleryViewController : public ui::ViewController,
                                     public web::WebViewDelegate,
                                     public foundation::RunLoopTarget {
public:
    static constexpr const char* kTimedEvent = "VideoGallery";
    static constexpr const char* kVideoLinkPrefix = "kxdororuvoapp://video/";
    static constexpr const char* kPostLoginConfig = "/gallery/postLoginUrl";
    static constexpr const char* kVideoSiteDomainConfig = "/gallery/videoSiteDomain";
    static constexpr double kRedirectTimeout = KxRedirectFollower::kRedirectTimeout;
    static constexpr int kMaxRedirectRequests = KxRedirectFollower::kMaxRedirectRequests;
    static constexpr const char* kCloseImage = "KxResources.bundle/images/about_close_button.png";
    static constexpr const char* kCloseImageIpad = "KxResources.bundle/images/about_close_button_ipad.png";

    static std::shared_ptr<KxMediaGalleryViewController> initWithDelegate(
        std::weak_ptr<KxMediaGalleryViewControllerDelegate> delegate);
    static std::shared_ptr<KxMediaGalleryViewController> initWithDelegate(
        std::weak_ptr<KxMediaGalleryViewControllerDelegate> delegate, const std::optional<std::string>& musicVideoId);
    ~KxMediaGalleryViewController() override;

    void viewDidLoad() override;
    unsigned supportedInterfaceOrientations() const override;

    // --- the pages ---
    // The page parameters: "lc" and "uid".
    static nlohmann::json pageParameters();
    // The list page's file URL with the parameters, or the play page's with
    // "v" = the video's id first.
    std::string startUrl() const;
    // The list page's file URL with the parameters (where the close button
    // leads back to, also from a gallery opened on a video).
    static std::string listUrl();
    // The view-count bucket of the closing event.
    static std::string viewsBucket(int videosShown);
    // Whether the black list keeps the address out: the grid's pattern
    // (case ignored; a pattern that does not compile is logged and the
    // default list applies), else the default list.
    bool isBlackListed(const std::string& url);
    bool isRedirectUrl(const std::string& url) const;

    // --- actions ---
    void closeButtonPressed();
    void closeView();
    // An own-scheme link the delegate takes closes the gallery (true); else
    // the URL opens outside and the gallery stays.
    bool openUrlAndCloseView(const std::string& url);
    void openUrlWithKxInAppRedirect(const std::string& url);

    // --- web view delegate ---
    bool shouldStartLoad(web::WebView& webView, const net::URLRequest& request, web::NavigationType type) override;
    void didFailLoad(web::WebView& webView, const foundation::Error& error) override;

    // --- state ---
    bool webError() const { return webError_; }
    int videosShown() const { return videosShown_; }
    const std::optional<std::string>& musicVideoId() const { return musicVideoId_; }
    web::WebView* web() const { return web_.get(); }
    ui::Button* closeButton() const { return closeButton_.get(); }
    bool hasActivityView() const { return activityView_ != nullptr; }

private:
    KxMediaGalleryViewController(std::weak_ptr<KxMediaGalleryViewControllerDelegate> delegate,
                                 const std::optional<std::string>& musicVideoId);
    void loadStart();
    void loadList();
    void addActivityView();
    void removeActivityView();
    void finishRedirects();

    // The grid's black-list pattern, compiled once per screen and text.
    class CompiledBlackList;
    const CompiledBlackList& blackList(const std::string& pattern);

    bool webError_ = false;
    std::weak_ptr<KxMediaGalleryViewControllerDelegate> delegate_;
    std::shared_ptr<web::WebView> web_;
    std::optional<std::string> initialRequest_;
    std::shared_ptr<ui::View> activityView_;
    std::int32_t videosShown_ = 0;
    std::optional<std::string> musicVideoId_;
    std::shared_ptr<ui::Button> closeButton_;
    KxRedirectFollower redirect_;
    std::unique_ptr<CompiledBlackList> blackList_;
};
