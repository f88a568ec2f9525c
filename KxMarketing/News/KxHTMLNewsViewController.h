#pragma once

// The full-screen web page of an HTML news item. The news manager creates it
// when a usable item arrives or is read back, lets it load in the background
// and presents it once the main screen allows. The page may come from a zip
// container, downloaded once, checked by the SHA-1 of its "index.html" and
// kept in Caches "kxnc", so that it shows at once at the next start. Links
// in the page are opened by the app: through the maker's click-tracking
// redirects in the background, into the in-app store sheet when they lead
// to the store, or outside the app (http, https and mailto only).
//
// Also the base of the other web screens of the library (the HTML apps grid,
// the news interstitial's screen, the open-app helper): they override the
// hooks below; what only a news item needs happens only for an instance of
// exactly this class. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "KxMarketing/Net/KxRedirectFollower.h"
#include "KxMarketing/News/KxNewsItem.h"
#include "KxMarketing/UI/KxBaseViewController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/services/ui/StoreProductSheet.h"
#include "platform/ui/Button.h"
#include "platform/web/WebView.h"

class KxAsyncHttpRequest;
class KxExtractZip;

class KxHTMLNewsViewController : public KxBaseViewController,
                                 public web::WebViewDelegate,
                                 public services::StoreProductSheetDelegate,
                                 public foundation::RunLoopTarget {
public:
    using Ptr = std::shared_ptr<KxHTMLNewsViewController>;
    using Text = std::optional<std::string>;

    static constexpr const char* kCacheFolder = "kxnc";
    static constexpr const char* kIndexFile = "index.html";
    // Where the maker's test host is named (its pages never use a container).
    static constexpr const char* kTestHostConfig = "/news/testHost";
    static constexpr double kPageTimeout = 120;
    static constexpr double kRedirectTimeout = KxRedirectFollower::kRedirectTimeout;
    static constexpr int kMaxRedirectRequests = KxRedirectFollower::kMaxRedirectRequests;
    static constexpr double kStoreSheetTimeout = 30;
    static constexpr double kCloseButtonDelay = 1.0;
    static constexpr double kCloseButtonFade = 0.25;
    static constexpr const char* kCloseImage = "KxResources.bundle/images/kxnewsClose.png";
    static constexpr const char* kCloseImageIpad = "KxResources.bundle/images/kxnewsCloseIpad.png";

    explicit KxHTMLNewsViewController(KxNewsItem::Ptr item);
    ~KxHTMLNewsViewController() override;

    // Loads the page; may download the container first.
    void loadWebViewNews() { loadWebViewNews(true); }
    void loadWebViewNews(bool downloadAllowed);

    // --- the container ---
    // The grid's SHA-1 of the container's "index.html" when it is 40 hex
    // digits (lower-cased); anything else means no container.
    static Text containerSHA1();
    // The page URL without its query ends with "/index.html" and is not on
    // the maker's test host.
    static bool isIndexUrl(const Text& url);
    // The page URL without its query and last path component, then "/<sha1>.zip".
    static std::string containerUrl(const std::string& pageUrl, const std::string& sha1);
    // Caches "kxnc".
    static std::string cacheFolderPath();
    // A valid cached page answers true; a folder holding anything else is
    // emptied and the folder made; then false.
    bool hasCachedIndexHTML();
    void getIndexFromCDN(const std::string& pageUrl);

    // --- geometry ---
    ui::Size getViewSize() const;
    ui::Rect getWebViewFrame() const;
    void updateBaseOrientation() override;

    // --- parameters and trackers ---
    // The page URL with the page parameters.
    Text getIndexUrlWithParams(const Text& url);
    // The close tracker's parameters.
    virtual nlohmann::json closeTrackerParams() const;
    void closeTracker();

    // --- closing ---
    void clickCloseButton();
    void userClickedCloseButton();
    virtual void closeView();

    // --- hooks for subclasses ---
    virtual void didCloseDialogForHTMLNewsView();
    virtual void newsHTMLViewDidFinishLoading();
    virtual void didPreventLinkOpenWithUrl(const std::string& url);
    virtual void rememberNewsShown();
    virtual void openUrlAndCloseView(const std::string& url);
    virtual void openUrlWithKxInAppRedirect(const std::string& url);
    virtual void addActivityView();
    virtual void removeActivityView();
    virtual bool isRedirectUrl(const Text& url) const;
    // A link of the app's own scheme: true when the news delegate handled it.
    virtual bool openNewsLinkInApp(const std::string& url);
    virtual bool showCloseButton() const { return true; }
    virtual bool isWebViewCenteredInLandscape() const;
    virtual void callJSInit();
    // Whether this is exactly a news screen (not one of the subclasses).
    virtual bool isPlainNewsScreen() const { return true; }

    bool openUrlInTheAppStoreView(const std::string& url);
    void storeSheetTimedOut();

    // --- screen ---
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    bool prefersStatusBarHidden() const { return true; }
    void touchRefresh();

    // --- web view delegate ---
    bool shouldStartLoad(web::WebView& webView, const net::URLRequest& request, web::NavigationType type) override;
    void didStartLoad(web::WebView& webView) override;
    void didFinishLoad(web::WebView& webView) override;
    void didFailLoad(web::WebView& webView, const foundation::Error& error) override;

    // --- store sheet delegate ---
    void productViewControllerDidFinish(services::StoreProductSheet& sheet) override;

    // --- fields ---
    bool isIpad() const { return isIpad_; }
    bool isFullPage() const { return isFullPage_; }
    bool isReadyToDisplay() const { return isReadyToDisplay_; }
    bool isLoadError() const { return isLoadError_; }
    bool didFirstLoad() const { return didFirstLoad_; }
    const KxNewsItem::Ptr& newsItem() const { return newsItem_; }
    ui::Button* btnClose() const { return btnClose_.get(); }
    web::WebView* htmlWebView() const { return htmlWebView_.get(); }
    ui::View* activityView() const { return activityView_.get(); }
    double newsDisplayTime() const { return newsDisplayTime_; }
    void setNewsDisplayTime(double t) { newsDisplayTime_ = t; }
    bool canOpenExternalLinks() const { return canOpenExternalLinks_; }
    void setCanOpenExternalLinks(bool on) { canOpenExternalLinks_ = on; }
    bool didCloseView() const { return didCloseView_; }
    bool isShown() const { return isShown_; }
    void setIsShown(bool on) { isShown_ = on; }
    bool closeAnimationDisabled() const { return closeAnimationDisabled_; }
    void setCloseAnimationDisabled(bool on) { closeAnimationDisabled_ = on; }
    bool doNotLoadNewsFromCachedIndexHTML() const { return doNotLoadNewsFromCachedIndexHTML_; }
    void setDoNotLoadNewsFromCachedIndexHTML(bool on) { doNotLoadNewsFromCachedIndexHTML_ = on; }
    const Text& iTunesURL() const { return redirect_.url(); }
    std::int32_t redirectCount() const { return redirect_.requestCount(); }
    const std::shared_ptr<services::StoreProductSheet>& appStoreView() const { return appStoreView_; }
    const Text& appStoreViewUrl() const { return appStoreViewUrl_; }
    // The URL given to the web view by the last load (file or network).
    const Text& loadedUrl() const { return loadedUrl_; }
    bool isExtracting() const { return unzip_ != nullptr; }
    bool isDownloadingContainer() const { return containerRequest_ != nullptr; }

protected:
    // For the web screens built on this one: the page-reload flag (the start
    // script runs after the next first load) and ready-to-display.
    void setPageReload(bool on) { isPageReload_ = on; }
    void setReadyToDisplay(bool on) { isReadyToDisplay_ = on; }
    // A screen that fills the screen on every device (the tablet's dialog
    // size is only for a news item's dialog page).
    void setFullPage(bool on) { isFullPage_ = on; }
    // Forgets the store sheet once it is gone.
    void releaseStoreSheet();
    void didFailLoadingNews(const std::string& reason);
    // "no report without a news id" holds for every report of the screen.
    void report(const std::string& type, const nlohmann::json& params);
    void reportError(const std::string& reason);

private:
    void gotIndexFromCDN(KxAsyncHttpRequest& request, const std::string& pageUrl);
    void containerExtracted(const foundation::OptError& error, const std::string& staging);
    void finishRedirects();
    void showCloseButtonAnimated();
    std::shared_ptr<KxHTMLNewsViewController> self();

    bool isIpad_ = false;
    bool isFullPage_ = false;
    bool isReadyToDisplay_ = false;
    bool isLoadError_ = false;
    bool didFirstLoad_ = false;
    KxNewsItem::Ptr newsItem_;
    std::shared_ptr<ui::Button> btnClose_;
    std::shared_ptr<web::WebView> htmlWebView_;
    std::shared_ptr<ui::View> activityView_;
    double newsDisplayTime_ = 0;
    bool statusBarHidden_ = false;
    bool didCallJSWhenVisible_ = false;
    bool isPageReload_ = false;
    bool canOpenExternalLinks_ = true;
    bool didCloseView_ = false;
    bool isShown_ = false;
    bool closeAnimationDisabled_ = false;
    bool doNotLoadNewsFromCachedIndexHTML_ = false;
    KxRedirectFollower redirect_;
    std::shared_ptr<KxExtractZip> unzip_;
    std::string unzipStaging_;
    std::shared_ptr<KxAsyncHttpRequest> containerRequest_;
    std::shared_ptr<services::StoreProductSheet> appStoreView_;
    Text appStoreViewUrl_;
    Text loadedUrl_;
    double newsRequestTs1970_ = 0;
    double newsLoadedTs1970_ = 0;
    double newsDidAppearTs1970_ = 0;
    double newsIndexZIPLoadTs1970_ = 0;
};
