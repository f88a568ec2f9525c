/*
 * Shows one news item's page in a web view and handles its source, its links and its closing.
 * loadWebViewNews() loads the page from the cache folder or the network, or first fetches a ZIP
 * container; download and unpacking both end in loadWebViewNews(false), so a failed container
 * falls back to the network page. A tapped link goes through the redirect follower if it is a
 * redirect, then to the store sheet if it names a store product, and otherwise closes the screen
 * and opens. didCloseView_ stops link handling once closing has begun.
 */
#include "KxMarketing/News/KxHTMLNewsViewController.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <typeinfo>

#include "KxMarketing/Archive/KxExtractZip.h"
#include "KxMarketing/Events/KxEventReporting.h"
#include "KxMarketing/Grid/KxAppLink.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/Net/KxReachabilityObserver.h"
#include "KxMarketing/News/KxNews.h"
#include "KxMarketing/UI/KxUtilsImages.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Placing.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/foundation/Text.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

bool containsNoCase(const std::string& text, const std::string& part) {
    return foundation::asciiLower(text).find(foundation::asciiLower(part)) != std::string::npos;
}

// Rounds to a whole number and avoids an exponent, so 1234.6 becomes "1235" and large timestamps
// stay plain digits.
std::string format0(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}


// The name of a new staging folder beside the cache folder, which takes
// its place once it holds the whole container.
std::string newStagingPath() {
    return foundation::stagedNameFor(KxUtils::cachesPath(KxHTMLNewsViewController::kCacheFolder)).string();
}

}  // namespace

// The two callbacks may capture a bare this because redirect_ is a member and goes with the
// screen. A weak reference could not be made here, since no shared_ptr owns the object yet.
KxHTMLNewsViewController::KxHTMLNewsViewController(KxNewsItem::Ptr item)
    : isIpad_(foundation::DeviceProfile::current().isTablet()),
      newsItem_(std::move(item)),
      redirect_([this](const std::string& url) { return isRedirectUrl(url); }, [this] { finishRedirects(); }) {
    // The base's constructor ran the base's rule; a phone is always portrait.
    updateBaseOrientation();
}

KxHTMLNewsViewController::~KxHTMLNewsViewController() {
    if (containerRequest_) containerRequest_->cancelRequest();
    if (unzip_) unzip_->setCancelAndLock(true);
    if (htmlWebView_) {
        // Clearing the delegate before stopLoading() keeps the stop from being reported to a
        // screen that is being destroyed.
        htmlWebView_->setDelegate({});
        htmlWebView_->stopLoading();
    }
}

// Needs a shared_ptr that already owns the screen, so it must not be called from the constructor
// or the destructor.
std::shared_ptr<KxHTMLNewsViewController> KxHTMLNewsViewController::self() {
    return std::static_pointer_cast<KxHTMLNewsViewController>(shared_from_this());
}

void KxHTMLNewsViewController::updateBaseOrientation() {
    if (foundation::DeviceProfile::current().isTablet())
        KxBaseViewController::updateBaseOrientation();
    else
        setIsBaseOrientationLandscape(false);
}

// --- the container ---

KxHTMLNewsViewController::Text KxHTMLNewsViewController::containerSHA1() {
    // Without a digest the container is left out altogether: loadWebViewNews() skips the cache
    // check and loads the page from the network.
    if (!KxAppsGrid::hasSharedAppsGrid()) return std::nullopt;
    const auto& sha = KxAppsGrid::sharedAppsGrid().newsZIPIndexSHA1();
    // The value names a file and a URL: only a digest can be trusted there.
    if (!sha || sha->size() != 40) return std::nullopt;
    // The cast matters because isxdigit is undefined for negative char values. Upper-case digits
    // pass and are lowered below, so both spellings lead to the same name.
    for (char c : *sha)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    return foundation::asciiLower(*sha);
}

bool KxHTMLNewsViewController::isIndexUrl(const Text& url) {
    if (!url) return false;
    std::string bare = KxURLUtils::getUrlWithoutParams(*url);
    // Parameters are cut off before the comparison, so "news/index.html?x=1" counts as an index
    // page while "news/page.html" does not.
    const std::string suffix = "/index.html";
    if (bare.size() < suffix.size() || bare.compare(bare.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    // A page under the configured test host is not treated as an index page, so it comes neither
    // from the cache nor from a container.
    auto testHost = foundation::Config::shared().string(kTestHostConfig);
    return !(testHost && !testHost->empty() && foundation::startsWith(bare, *testHost));
}

// The archive lies beside the page and is named by the digest: "news/index.html" with digest D
// gives "news/D.zip".
std::string KxHTMLNewsViewController::containerUrl(const std::string& pageUrl, const std::string& sha1) {
    std::string bare = KxURLUtils::getUrlWithoutParams(pageUrl);
    auto slash = bare.rfind('/');
    if (slash != std::string::npos) bare.erase(slash);
    return bare + "/" + sha1 + ".zip";
}

std::string KxHTMLNewsViewController::cacheFolderPath() { return KxUtils::cachesPath(kCacheFolder); }

// This is more than a query: a folder whose page is missing or fails the digest check is deleted
// and created anew. Calling it without a digest also empties the folder, so loadWebViewNews()
// tests containerSHA1() first.
bool KxHTMLNewsViewController::hasCachedIndexHTML() {
    const std::string folder = cacheFolderPath();
    std::error_code ec;
    auto sha = containerSHA1();
    if (fs::is_directory(folder, ec)) {
        fs::path index = fs::path(folder) / kIndexFile;
        if (sha && fs::is_regular_file(index, ec) && KxURLUtils::checkSHA1ForFile(index.string(), *sha)) return true;
        if (!fs::is_empty(folder, ec)) fs::remove_all(folder, ec);
    }
    if (auto made = foundation::createFolders(folder); made.isError())
        foundation::Log::write("The news page cannot be cached: " + made.error().message);
    return false;
}

void KxHTMLNewsViewController::getIndexFromCDN(const std::string& pageUrl) {
    auto sha = containerSHA1();
    // One container is handled at a time: containerRequest_ is set during the download and unzip_
    // during the unpacking. A call that returns here loads nothing itself, as the work under way
    // ends in loadWebViewNews(false).
    if (!sha || containerRequest_ || unzip_) return;
    newsIndexZIPLoadTs1970_ = foundation::Clock::now();
    auto request = KxAsyncHttpRequest::initWithStringURL(containerUrl(pageUrl, *sha));
    request->setIsContentTypeJSON(false);
    std::weak_ptr<KxHTMLNewsViewController> weak = self();
    request->setCallbackSelector(foundation::bindWeak(
        weak, [pageUrl](auto& screen, KxAsyncHttpRequest& answer) { screen.gotIndexFromCDN(answer, pageUrl); }));
    // Stored before sendRequest(), so that an answer arriving during that call can clear it.
    // Stored afterwards, a finished request would stay in the field and block later downloads.
    containerRequest_ = request;
    if (!request->sendRequest()) {
        containerRequest_.reset();
        didFailLoadingNews("zip-load-error");
        loadWebViewNews(false);
    }
}

void KxHTMLNewsViewController::gotIndexFromCDN(KxAsyncHttpRequest& request, const std::string& pageUrl) {
    containerRequest_.reset();
    auto body = request.receivedData();
    if (!request.isHTTPSuccess() || !body) {
        // The failure is recorded first because loadWebViewNews() clears isLoadError_ for the new
        // attempt. Its false argument prevents another download and with it an endless retry.
        didFailLoadingNews("zip-load-error");
        loadWebViewNews(false);
        return;
    }
    // Unpacked beside the cache folder; the page moves in only once checked.
    const std::string staging = newStagingPath();
    // containerExtracted() builds the same name from the staging path to delete the archive, so
    // the two must change together.
    const std::string zipPath = staging + ".zip";
    if (auto written = foundation::writeFileAtomically(zipPath, *body, 0644, foundation::Durability::Unsynced);
        written.isError()) {
        foundation::Log::write("News: " + written.error().message);
        didFailLoadingNews("zip-extract-error");
        loadWebViewNews(false);
        return;
    }
    report("zip-load", json{{"duration", KxUtils::getDurationStringInMs(foundation::Clock::now() - newsIndexZIPLoadTs1970_)}});
    std::weak_ptr<KxHTMLNewsViewController> weak = self();
    unzipStaging_ = staging;
    // The callback holds the screen weakly. If the screen is gone, containerExtracted() cannot run
    // and the callback removes the folder and the archive itself.
    unzip_ = KxExtractZip::initWithZIPPath(zipPath, staging, [weak, staging, zipPath](const foundation::OptError& error) {
        if (auto screen = weak.lock()) {
            screen->containerExtracted(error, staging);
        } else {
            std::error_code ec;
            fs::remove_all(staging, ec);
            fs::remove(zipPath, ec);
        }
    });
    unzip_->startExtracting();
}

void KxHTMLNewsViewController::containerExtracted(const foundation::OptError& error, const std::string& staging) {
    unzip_.reset();
    unzipStaging_.clear();
    std::error_code ec;
    bool ok = false;
    if (!error) {
        fs::path index = fs::path(staging) / kIndexFile;
        // The digest is read again here, not carried over from the download. If it changed in the
        // meantime, the unpacked page no longer matches and is discarded.
        auto sha = containerSHA1();
        if (sha && fs::is_regular_file(index, ec) && KxURLUtils::checkSHA1ForFile(index.string(), *sha)) {
            // What the folder held stays until the new page is in its place.
            auto swapped = foundation::swapFolder(staging, cacheFolderPath());
            ok = swapped.hasValue();
            if (!ok)
                foundation::Log::write("News: the checked container could not be moved into place: " +
                                       swapped.error().message);
        } else {
            foundation::Log::write("News: the container's index.html does not match its digest");
        }
    }
    // Runs after success and failure alike. A path that no longer exists is not an error for these
    // calls, so it does not matter whether the folder was moved away.
    fs::remove_all(staging, ec);
    fs::remove(staging + ".zip", ec);
    // ok turns true only after the swap, so an unpacking error, a wrong digest and a failed move
    // are all reported with the same reason.
    if (!ok) didFailLoadingNews("zip-extract-error");
    loadWebViewNews(false);
}

// --- loading ---

void KxHTMLNewsViewController::loadWebViewNews(bool downloadAllowed) {
    Text url;
    // The full-page address wins when the item has both. isFullPage_ has to be set before view()
    // below, because viewDidLoad() takes its frames from getViewSize(), which reads it.
    if (newsItem_ && newsItem_->newsHTMLUrlFullPage()) {
        url = newsItem_->newsHTMLUrlFullPage();
        isFullPage_ = true;
    } else if (newsItem_ && newsItem_->newsHTMLUrl()) {
        url = newsItem_->newsHTMLUrl();
        isFullPage_ = false;
    } else {
        return;
    }
    view();  // makes the web view (viewDidLoad)
    // While a shared news check is running, a screen that is not the plain one may still use a
    // cached page but starts no download.
    if (!isPlainNewsScreen() && KxNews::isNewsCheckInProgressShared()) downloadAllowed = false;
    bool cached = false;
    if (!doNotLoadNewsFromCachedIndexHTML_ && containerSHA1() && isIndexUrl(url)) {
        cached = hasCachedIndexHTML();
        // Nothing is loaded yet on this path; the download's result calls this method again with
        // false, which then finds the cached page or goes to the network.
        if (!cached && downloadAllowed) {
            getIndexFromCDN(*url);
            return;
        }
    }
    // This also restarts newsRequestTs1970_, so the reported load time leaves out a container
    // download that came before.
    Text built = getIndexUrlWithParams(url);
    isReadyToDisplay_ = false;
    isLoadError_ = false;
    if (!built) return;
    std::string target = *built;
    // The cached page is given the parameters of the built address, so it receives the same values
    // as the page from the network.
    if (cached) {
        target = "file://" + (fs::path(cacheFolderPath()) / kIndexFile).string() + "?" +
                 KxURLUtils::getUrlParamsString(*built).value_or("");
    }
    loadedUrl_ = target;
    net::URLRequest request;
    request.url = target;
    request.timeoutInterval = kPageTimeout;
    if (htmlWebView_) htmlWebView_->loadRequest(request);
}

KxHTMLNewsViewController::Text KxHTMLNewsViewController::getIndexUrlWithParams(const Text& url) {
    if (!url) return std::nullopt;
    // Load durations and the close tracker's spans are measured from this moment, so call this
    // method only when a load follows.
    newsRequestTs1970_ = foundation::Clock::now();
    json first = {
        {"landscape", isBaseOrientationLandscape() ? "true" : "false"},
        {"appStartTs", format0(KxNews::sharedNews().appStartTime1970())},
        {"requestTs", format0(newsRequestTs1970_)},
        {"crpx", KxHttpProxyHelper::isProxyFallbackActive() ? "true" : "false"},
        {"cwifi", KxReachabilityObserver::sharedObserver().hasWifiInternetReachability() ? "true" : "false"},
        {"jb", KxUtils::isJailBroken() ? "1" : "0"},
    };
    std::string query = KxURLUtils::createQueryStringFromDict(first);
    // Key and value are encoded one by one. Otherwise an "&" inside the reporting address would
    // split it into several parameters.
    auto add = [&](const std::string& key, const std::string& value) {
        query += "&" + KxURLUtils::URL_UTF8EncodedString(key) + "=" + KxURLUtils::URL_UTF8EncodedString(value);
    };
    if (newsItem_ && newsItem_->newsRewardedPush()) add("rp", *newsItem_->newsRewardedPush());
    if (KxEventReporting::isReportingEnabled() && newsItem_) {
        add("sessions", newsItem_->getSessionsCountString());
        add("cacheDuration", newsItem_->getCachedDurationString());
        if (KxAppsGrid::hasSharedAppsGrid())
            if (const auto& reportingUrl = KxAppsGrid::sharedAppsGrid().newsReportingUrl()) add("reportingUrl", *reportingUrl);
    }
    // An address that already has a query is extended: "p?a=1" continues with "&", while plain "p"
    // gets "?".
    return *url + (url->find('?') == std::string::npos ? "?" : "&") + query;
}

// --- geometry ---

ui::Size KxHTMLNewsViewController::getViewSize() const {
    const auto& device = foundation::DeviceProfile::current();
    const bool landscape = isBaseOrientationLandscape();
    if (isIpad_) {
        if (!isFullPage_) return {540, 620};
        return landscape ? ui::Size{1024, 768} : ui::Size{768, 1024};
    }
    // Phones get one of two fixed heights: a longer side of 667 gives 568, and one of 480 gives
    // 480. The frames in viewDidLoad() follow from this size and not from the real screen.
    double tall = std::max(device.screenWidth, device.screenHeight) >= 568 ? 568 : 480;
    return landscape ? ui::Size{tall, 320} : ui::Size{320, tall};
}

bool KxHTMLNewsViewController::isWebViewCenteredInLandscape() const {
    return isIpad_ && isBaseOrientationLandscape();
}

ui::Rect KxHTMLNewsViewController::getWebViewFrame() const {
    ui::Size size = getViewSize();
    if (isWebViewCenteredInLandscape()) {
        // The page keeps a 3:4 shape at full height. For 1024 by 768 the width is 0.75 * 768 = 576
        // and the left edge (1024 - 576) / 2 = 224.
        double width = 0.75 * size.height;
        return {(size.width - width) / 2, 0, width, size.height};
    }
    return {0, 0, size.width, size.height};
}

// --- reports ---

void KxHTMLNewsViewController::report(const std::string& type, const json& params) {
    // An item without an id is not reported; the same rule applies to errors in reportError().
    if (!newsItem_ || !newsItem_->newsId()) return;
    KxEventReporting::logEvent(type, newsItem_->reportItem(), params, true);
}

void KxHTMLNewsViewController::reportError(const std::string& reason) {
    if (!newsItem_ || !newsItem_->newsId()) return;
    KxEventReporting::logEventErrorForNewsItem(newsItem_->reportItem(), reason, true);
}

void KxHTMLNewsViewController::didFailLoadingNews(const std::string& reason) {
    // The flags change even when reportError() sends nothing for lack of an item id.
    isLoadError_ = true;
    isReadyToDisplay_ = false;
    reportError(reason);
}

// --- screen ---

void KxHTMLNewsViewController::viewDidLoad() {
    KxBaseViewController::viewDidLoad();
    ui::Size size = getViewSize();
    view()->setFrame({0, 0, size.width, size.height});
    view()->setBackgroundColor(ui::Color::black());
    ui::Rect webFrame = getWebViewFrame();
    // The centred page leaves a strip free on each side, filled by a screenshot of the parent view
    // under a dark layer. Subviews stack in the order they are added, so screenshot and layer must
    // come before the web view, and the close button after it.
    if (isWebViewCenteredInLandscape()) {
        if (auto parent = KxNews::sharedNews().parentView()) {
            if (auto shot = KxUtilsImages::getScreenshotOfView(*parent->view())) {
                auto background = std::make_shared<ui::ImageView>(shot);
                background->setFrame({0, 0, size.width, size.height});
                view()->addSubview(background);
            }
        }
        auto dim = std::make_shared<ui::View>(ui::Rect{0, 0, size.width, size.height});
        dim->setBackgroundColor(ui::Color::black(0.7));
        view()->addSubview(dim);
    }
    if (!htmlWebView_) {
        htmlWebView_ = std::make_shared<web::WebView>(webFrame);
        // self() requires shared ownership, so the view must not be requested before a shared_ptr
        // holds the screen.
        htmlWebView_->setDelegate(std::weak_ptr<web::WebViewDelegate>(self()));
        htmlWebView_->setMediaPlaybackRequiresUserAction(false);
        htmlWebView_->setAllowsInlineMediaPlayback(true);
    }
    view()->addSubview(htmlWebView_);

    auto image = ui::Image::named(isIpad_ ? kCloseImageIpad : kCloseImage);
    // The button sits in the top right corner of the page, not of the screen. With a page at x
    // 224, 576 wide, and no image, its x is 224 + 576 - 40 = 760.
    double side = image ? image->size().width : 40;
    btnClose_ = std::make_shared<ui::Button>(ui::Rect{webFrame.x() + webFrame.width() - side, 0, side, side});
    btnClose_->setAccessibilityLabel("close");
    if (image) btnClose_->setImage(image);
    std::weak_ptr<KxHTMLNewsViewController> weak = self();
    btnClose_->addTarget(ui::ControlEvent::TouchDown, foundation::bindWeak(weak, [](auto& screen, ui::Control&) {
                             screen.userClickedCloseButton();
                         }));
    // Stays hidden until viewDidAppear() has scheduled the reveal and kCloseButtonDelay has
    // passed.
    btnClose_->setHidden(true);
    view()->addSubview(btnClose_);
    isReadyToDisplay_ = false;
}

void KxHTMLNewsViewController::viewWillAppear(bool animated) {
    KxBaseViewController::viewWillAppear(animated);
    // Read before the bar is hidden, since afterwards the answer would be "hidden" and closeView()
    // would not bring the bar back.
    statusBarHidden_ = ui::Application::shared().isStatusBarHidden();
    ui::Application::shared().setStatusBarHidden(true, false);
}

void KxHTMLNewsViewController::viewDidAppear(bool animated) {
    KxBaseViewController::viewDidAppear(animated);
    newsDidAppearTs1970_ = foundation::Clock::now();
    callJSInit();
    if (!showCloseButton()) return;
    std::weak_ptr<KxHTMLNewsViewController> weak = self();
    performAfter("showCloseButton", kCloseButtonDelay,
                 foundation::bindWeak(weak, [](auto& screen) { screen.showCloseButtonAnimated(); }));
}

void KxHTMLNewsViewController::showCloseButtonAnimated() {
    if (!btnClose_) return;
    btnClose_->setAlpha(0);
    btnClose_->setHidden(false);
    // The animation holds the button itself, so it does not depend on the screen staying alive.
    auto button = btnClose_;
    ui::View::animate(kCloseButtonFade, [button] { button->setAlpha(1); });
}

void KxHTMLNewsViewController::callJSInit() {
    // The flag limits the script call to one per page load, even if the screen appears again;
    // touchRefresh() clears it.
    if (didCallJSWhenVisible_ || !htmlWebView_) return;
    didCallJSWhenVisible_ = true;
    htmlWebView_->evaluateJavaScript("iOSinit()");
}

void KxHTMLNewsViewController::touchRefresh() {
    // Clearing didFirstLoad_ makes didFinishLoad() handle the page anew and lets navigations pass
    // until then. isPageReload_ has it call the page's script as well, because a reload brings no
    // new viewDidAppear().
    didFirstLoad_ = false;
    didCallJSWhenVisible_ = false;
    isPageReload_ = true;
    if (htmlWebView_) htmlWebView_->reload();
}

// --- web view delegate ---

bool KxHTMLNewsViewController::shouldStartLoad(web::WebView&, const net::URLRequest& request,
                                               web::NavigationType type) {
    const std::string& url = request.url;
    bool candidate = type == web::NavigationType::LinkClicked;
    std::string target = url;
    // The prefix marks a link whatever the navigation type, and the rest is the target: "kxurlabc"
    // gives "abc". A bare "kxurl" is left as it is, since nothing would remain.
    if (foundation::startsWith(url, "kxurl") && url.size() > 5) {
        candidate = true;
        target = url.substr(5);
    }
    // Until the first load has finished, even links stay in the web view. After that a link is
    // refused there and handled by the screen.
    if (!didFirstLoad_ || !candidate) return true;
    if (didCloseView_ || target.empty()) return false;
    if (canOpenExternalLinks_)
        openUrlWithKxInAppRedirect(target);
    else
        didPreventLinkOpenWithUrl(target);
    return false;
}

void KxHTMLNewsViewController::didStartLoad(web::WebView&) {
    isReadyToDisplay_ = false;
    isLoadError_ = false;
}

void KxHTMLNewsViewController::didFinishLoad(web::WebView&) {
    // Later finishes of the same page are ignored, so the load is reported once and the hook runs
    // once, until touchRefresh() resets the flag.
    if (didFirstLoad_) return;
    didFirstLoad_ = true;
    isReadyToDisplay_ = !isLoadError_;
    if (isPageReload_) {
        isPageReload_ = false;
        callJSInit();
    }
    newsLoadedTs1970_ = foundation::Clock::now();
    if (!isLoadError_)
        report("load", json{{"duration", KxUtils::getDurationStringInMs(newsLoadedTs1970_ - newsRequestTs1970_)}});
    else
        reportError("cdn-load-finished-with-errors");
    // The hook hands the screen to KxNews, which may release its last reference; the members are
    // still needed below.
    auto keep = self();
    newsHTMLViewDidFinishLoading();
    // After a failed load the web view is given up, which is why other methods test htmlWebView_
    // before using it.
    if (isLoadError_ && htmlWebView_) {
        htmlWebView_->setDelegate({});
        htmlWebView_->removeFromSuperview();
        htmlWebView_.reset();
    }
}

void KxHTMLNewsViewController::didFailLoad(web::WebView&, const foundation::Error& error) {
    // The flag stays set, so if the web view still reports a finish, didFinishLoad() treats the
    // page as failed.
    isLoadError_ = true;
    isReadyToDisplay_ = false;
    KxNews::setNewsCheckEnded();
    reportError("cdn-load");
}

// --- closing ---

void KxHTMLNewsViewController::clickCloseButton() { closeView(); }

void KxHTMLNewsViewController::userClickedCloseButton() {
    auto keep = self();
    clickCloseButton();
    // Close tracking belongs to the user's tap. Links and the store sheet timeout call
    // clickCloseButton() directly and send none.
    closeTracker();
}

void KxHTMLNewsViewController::closeView() {
    auto keep = self();
    // Set before the dismissal starts, so that a link or a store sheet answer arriving meanwhile
    // is turned away.
    didCloseView_ = true;
    cancelPrevious("storeSheetTimeout");
    if (!statusBarHidden_) ui::Application::shared().setStatusBarHidden(false, false);
    rememberNewsShown();
    if (closeAnimationDisabled_) {
        dismissViewController(false);
        didCloseDialogForHTMLNewsView();
    } else {
        // With animation the closing hook waits until the dismissal is complete, and it is skipped
        // if the screen is gone by then.
        std::weak_ptr<KxHTMLNewsViewController> weak = keep;
        dismissViewController(true,
                              foundation::bindWeak(weak, [](auto& screen) { screen.didCloseDialogForHTMLNewsView(); }));
    }
}

json KxHTMLNewsViewController::closeTrackerParams() const {
    const double now = foundation::Clock::now();
    // The spans join up: app start, request, load, appearance, now. Each is multiplied by 1000, so
    // 1.5 becomes "1500". dtWait is negative when the screen appeared before its page had loaded.
    json params = {
        {"dtAppStart", format0((newsRequestTs1970_ - KxNews::sharedNews().appStartTime1970()) * 1000)},
        {"dtLoad", format0((newsLoadedTs1970_ - newsRequestTs1970_) * 1000)},
        {"dtWait", format0((newsDidAppearTs1970_ - newsLoadedTs1970_) * 1000)},
        {"dtClose", format0((now - newsDidAppearTs1970_) * 1000)},
    };
    if (KxEventReporting::isReportingEnabled() && newsItem_) {
        params["sessions"] = newsItem_->getSessionsCountString();
        params["cacheDuration"] = newsItem_->getCachedDurationString();
    }
    return params;
}

void KxHTMLNewsViewController::closeTracker() {
    if (!newsItem_ || !newsItem_->newsCloseUrl() || newsItem_->newsCloseUrl()->empty()) return;
    KxNews::sendImpressionTrackingForUrl(KxURLUtils::urlStringWithParameters(newsItem_->newsCloseUrl(), closeTrackerParams()));
}

// --- hooks ---

void KxHTMLNewsViewController::didCloseDialogForHTMLNewsView() { KxNews::sharedNews().didCloseDialogForHTMLNewsView(*this); }

void KxHTMLNewsViewController::newsHTMLViewDidFinishLoading() { KxNews::sharedNews().newsHTMLViewDidFinishLoading(*this); }

void KxHTMLNewsViewController::didPreventLinkOpenWithUrl(const std::string& url) {
    KxNews::sharedNews().appNewsDidPreventLinkOpenWithUrl(url, *this);
}

void KxHTMLNewsViewController::rememberNewsShown() {
    // The exact type is compared, so this version records nothing for a subclass; a dynamic_cast
    // would let subclasses through.
    if (typeid(*this) != typeid(KxHTMLNewsViewController)) return;
    KxNews::sharedNews().rememberNewsShown(newsItem_);
}

bool KxHTMLNewsViewController::isRedirectUrl(const Text& url) const {
    return url && KxRedirectFollower::isKxRedirectUrl(*url);
}

bool KxHTMLNewsViewController::openNewsLinkInApp(const std::string& url) {
    auto delegate = KxNews::sharedNews().delegate();
    if (!delegate) return false;
    return delegate->openNewsLinkInApp(url).value_or(false);
}

void KxHTMLNewsViewController::openUrlAndCloseView(const std::string& url) {
    if (didCloseView_) return;
    auto keep = self();
    // The store sheet is tried first because it is presented on this screen, which must stay open
    // for it. Other links close the screen before they open.
    if (openUrlInTheAppStoreView(url)) return;
    clickCloseButton();
    // A link of the app's own scheme goes to the news delegate only; it is
    // never handed to the system.
    if (KxAppLink::isAppSchemeLink(url)) {
        openNewsLinkInApp(url);
        return;
    }
    KxHttpProxyHelper::openOutsideLink(url, "News");
}

void KxHTMLNewsViewController::openUrlWithKxInAppRedirect(const std::string& url) {
    if (!isRedirectUrl(url)) {
        openUrlAndCloseView(url);
        return;
    }
    // A second redirect link is ignored while one is being followed; finishRedirects() ends that
    // state through stop().
    if (redirect_.isFollowing()) return;
    // The overlay must be up before start(), which can call finishRedirects() at once when the
    // request cannot start. In the other order the overlay would be added after its removal and
    // remain.
    addActivityView();
    redirect_.start(url);
}

void KxHTMLNewsViewController::finishRedirects() {
    auto keep = self();
    redirect_.stop();
    removeActivityView();
    // An error during following also leads here, so the last address reached is opened, at worst
    // the link first tapped. The local copy does not depend on redirect_ while the screen closes.
    if (auto url = redirect_.url()) openUrlAndCloseView(*url);
}

void KxHTMLNewsViewController::addActivityView() {
    if (!activityView_) {
        activityView_ = std::make_shared<ui::View>(getWebViewFrame());
        activityView_->setBackgroundColor(ui::Color::black(0.7));
        activityView_->setOpaque(false);
        auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::WhiteLarge);
        ui::Rect f = activityView_->bounds();
        spinner->setCenter(ui::Point{f.width() / 2, f.height() / 2});
        spinner->startAnimating();
        activityView_->addSubview(spinner);
    }
    view()->addSubview(activityView_);
    // The overlay was just added above the button, so the button is raised again and the user can
    // still close the screen.
    if (btnClose_) view()->bringSubviewToFront(btnClose_.get());
}

void KxHTMLNewsViewController::removeActivityView() {
    if (activityView_) activityView_->removeFromSuperview();
}

// --- store sheet ---

bool KxHTMLNewsViewController::openUrlInTheAppStoreView(const std::string& url) {
    // True means the link has been taken over, even if the sheet later fails to load. False sends
    // the caller on to close the screen and open the link, as does "kxinapp=0" in any case.
    if (didCloseView_ || containsNoCase(url, "kxinapp=0")) return false;
    std::optional<std::string> token;
    auto id = KxURLUtils::appStoreIdentifierFromUrl(url, &token);
    if (!id) return false;
    appStoreView_ = std::make_shared<services::StoreProductSheet>();
    appStoreView_->setDelegate(std::weak_ptr<services::StoreProductSheetDelegate>(self()));
    json parameters = {{services::StoreProductSheet::kParameterITunesItemIdentifier, *id}};
    if (token) parameters[services::StoreProductSheet::kParameterAffiliateToken] = *token;
    addActivityView();
    appStoreViewUrl_ = url;
    std::weak_ptr<KxHTMLNewsViewController> weak = self();
    performAfter("storeSheetTimeout", kStoreSheetTimeout,
                 foundation::bindWeak(weak, [](auto& screen) { screen.storeSheetTimedOut(); }));
    // The callback is handed to the sheet itself, so a strong reference in it could keep the sheet
    // alive through its own callback.
    std::weak_ptr<services::StoreProductSheet> weakSheet = appStoreView_;
    appStoreView_->loadProduct(parameters, [weak, weakSheet](bool loaded, foundation::OptError) {
        auto screen = weak.lock();
        auto sheet = weakSheet.lock();
        if (!screen || !sheet) return;
        screen->cancelPrevious("storeSheetTimeout");
        if (screen->didCloseView_) return;
        // The sheet is shown only while it is still the current one; a newer link may have
        // replaced it during loading.
        if (loaded && screen->appStoreView_ == sheet) {
            screen->rememberNewsShown();
            screen->presentViewController(sheet, true);
        } else if (!loaded) {
            screen->storeSheetTimedOut();
        }
        screen->removeActivityView();
    });
    return true;
}

// Called by the timer and also from the sheet's own load callback. Releasing the sheet right here
// could destroy it in the middle of that call, hence the posted task.
void KxHTMLNewsViewController::storeSheetTimedOut() {
    cancelPrevious("storeSheetTimeout");
    auto link = appStoreViewUrl_;
    // The screen closes and the sheet goes on the next turn; the link opens
    // outside the app.
    std::weak_ptr<KxHTMLNewsViewController> weak = self();
    foundation::TaskRunner::main().post([weak] {
        auto screen = weak.lock();
        if (!screen) return;
        screen->clickCloseButton();
        if (screen->appStoreView_) screen->appStoreView_->setDelegate({});
        screen->appStoreView_.reset();
    });
    removeActivityView();
    if (link) KxHttpProxyHelper::openOutsideLink(*link, "News");
}

void KxHTMLNewsViewController::productViewControllerDidFinish(services::StoreProductSheet& sheet) {
    std::weak_ptr<KxHTMLNewsViewController> weak = self();
    // The sheet is released when the dismissal completes, as it is still on screen until then. The
    // news screen itself stays open.
    dismissViewController(true, foundation::bindWeak(weak, [](auto& screen) { screen.releaseStoreSheet(); }));
}

void KxHTMLNewsViewController::releaseStoreSheet() {
    if (appStoreView_) appStoreView_->setDelegate({});
    appStoreView_.reset();
    appStoreViewUrl_.reset();
}
