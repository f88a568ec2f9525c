#include "KxMarketing/Gallery/KxMediaGalleryViewController.h"

#include <algorithm>
#include <cctype>

#include <re2/re2.h>

#include "KxMarketing/Gallery/KxMediaGalleryHelper.h"
#include "KxMarketing/Grid/KxAppLink.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/Utils/KxLocalizationLib.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/services/AnalyticsService.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

using json = nlohmann::json;

namespace {

// A video id as it goes into the play page's query: its "?" become "&" (the
// id may carry parameters of its own); what a query cannot hold (a "#" that
// would start a fragment, blanks, controls, bytes beyond ASCII) is
// percent-encoded.
std::string queryValueOfVideoId(std::string id) {
    std::replace(id.begin(), id.end(), '?', '&');
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : id) {
        const bool keep = std::isalnum(c) || std::string_view("-._~&=+,;:@/!$'()*").find(static_cast<char>(c)) !=
                                                 std::string_view::npos;
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The default black list: the video site's domain anywhere in the address,
// unless it is followed by its embedded player's path.
bool defaultBlackListMatches(const std::string& url) {
    auto domain = foundation::Config::shared().string(KxMediaGalleryViewController::kVideoSiteDomainConfig);
    if (!domain || domain->empty()) return false;
    const std::string text = foundation::asciiLower(url);
    const std::string d = foundation::asciiLower(*domain);
    for (size_t pos = text.find(d); pos != std::string::npos; pos = text.find(d, pos + 1))
        if (text.compare(pos + d.size(), 7, "/embed/") != 0) return true;
    return false;
}

}  // namespace

std::shared_ptr<KxMediaGalleryViewController> KxMediaGalleryViewController::initWithDelegate(
    std::weak_ptr<KxMediaGalleryViewControllerDelegate> delegate) {
    return initWithDelegate(std::move(delegate), std::nullopt);
}

std::shared_ptr<KxMediaGalleryViewController> KxMediaGalleryViewController::initWithDelegate(
    std::weak_ptr<KxMediaGalleryViewControllerDelegate> delegate, const std::optional<std::string>& musicVideoId) {
    return std::shared_ptr<KxMediaGalleryViewController>(new KxMediaGalleryViewController(std::move(delegate), musicVideoId));
}

KxMediaGalleryViewController::KxMediaGalleryViewController(std::weak_ptr<KxMediaGalleryViewControllerDelegate> delegate,
                                                           const std::optional<std::string>& musicVideoId)
    : delegate_(std::move(delegate)),
      redirect_([this](const std::string& url) { return isRedirectUrl(url); }, [this] { finishRedirects(); }) {
    services::AnalyticsService::shared().logEvent(kTimedEvent, json::object(), true);
    if (musicVideoId && foundation::startsWith(*musicVideoId, kVideoLinkPrefix)) musicVideoId_ = musicVideoId;
}

KxMediaGalleryViewController::~KxMediaGalleryViewController() {
    if (web_) web_->setDelegate({});
}

unsigned KxMediaGalleryViewController::supportedInterfaceOrientations() const {
    return foundation::DeviceProfile::current().isTablet() ? ui::orientation::kAll : ui::orientation::kAllButUpsideDown;
}

json KxMediaGalleryViewController::pageParameters() {
    std::string lc = KxLocalizationLib::getUserLanguageSetting();
    if (foundation::startsWith(lc, "pt"))
        lc = "pt";
    else if (foundation::startsWith(lc, "zh"))
        lc = "zh";
    return json{{"lc", lc}, {"uid", KxUtils::appUUID()}};
}

std::string KxMediaGalleryViewController::startUrl() const {
    const json params = pageParameters();
    if (musicVideoId_) {
        std::string id = *musicVideoId_;
        while (!id.empty() && id.back() == '/') id.pop_back();
        id = id.substr(id.rfind('/') == std::string::npos ? 0 : id.rfind('/') + 1);
        // The play page is a file of the cache; the web view takes it as a
        // file URL with the query.
        return "file://" + KxMediaGalleryHelper::getCachedPlayPath() + "?v=" + queryValueOfVideoId(id) + "&" +
               KxURLUtils::createQueryStringFromDict(params);
    }
    return listUrl();
}

std::string KxMediaGalleryViewController::listUrl() {
    return KxURLUtils::urlStringWithParameters("file://" + KxMediaGalleryHelper::getCachedIndexPath(), pageParameters())
        .value_or("");
}

std::string KxMediaGalleryViewController::viewsBucket(int n) {
    if (n <= 0) return "0";
    if (n < 5) return "1-5";
    if (n < 15) return "5-15";
    if (n < 50) return "15-50";
    return ">50";
}

bool KxMediaGalleryViewController::isBlackListed(const std::string& url) {
    const auto& pattern = KxAppsGrid::sharedAppsGrid().videoGalleryBlackListRegEx();
    if (pattern && !pattern->empty()) {
        // A server pattern runs in linear time; one that does not compile
        // falls back to the default list rather than blocking nothing.
        RE2::Options options;
        options.set_case_sensitive(false);
        options.set_log_errors(false);
        RE2 re(*pattern, options);
        if (re.ok()) return RE2::PartialMatch(url, re);
        foundation::Log::write("Gallery: the black-list pattern does not compile; the default list applies");
    }
    return defaultBlackListMatches(url);
}

bool KxMediaGalleryViewController::isRedirectUrl(const std::string& url) const {
    return KxRedirectFollower::isKxRedirectUrl(url);
}

// --- the view ---

void KxMediaGalleryViewController::viewDidLoad() {
    web::WebView::clearCache();
    ui::View& root = *view();
    const bool tablet = foundation::DeviceProfile::current().isTablet();
    auto image = ui::Image::named(tablet ? kCloseImageIpad : kCloseImage);
    ui::Size size = image ? image->size() : ui::Size{44, 44};
    closeButton_ = std::make_shared<ui::Button>(ui::Rect(root.bounds().width() - size.width, 0, size.width, size.height));
    if (image) closeButton_->setImage(image);
    std::weak_ptr<KxMediaGalleryViewController> weak =
        std::static_pointer_cast<KxMediaGalleryViewController>(shared_from_this());
    closeButton_->addTarget(ui::ControlEvent::TouchDown, [weak](ui::Control&) {
        if (auto self = weak.lock()) self->closeButtonPressed();
    });

    initialRequest_ = startUrl();
    web_ = std::make_shared<web::WebView>(root.bounds());
    web_->setAllowsInlineMediaPlayback(true);
    web_->setMediaPlaybackRequiresUserAction(false);
    web_->setDelegate(std::static_pointer_cast<KxMediaGalleryViewController>(shared_from_this()));
    root.addSubview(web_);
    root.addSubview(closeButton_);
    loadStart();
}

void KxMediaGalleryViewController::loadStart() {
    if (!web_ || !initialRequest_) return;
    net::URLRequest request;
    request.url = *initialRequest_;
    web_->loadRequest(request);
}

void KxMediaGalleryViewController::loadList() {
    if (!web_) return;
    net::URLRequest request;
    request.url = listUrl();
    web_->loadRequest(request);
}

// --- navigation ---

bool KxMediaGalleryViewController::shouldStartLoad(web::WebView&, const net::URLRequest& request, web::NavigationType) {
    const std::string& url = request.url;
    if (url.empty()) {
        loadStart();
        return false;
    }
    auto postLogin = foundation::Config::shared().string(kPostLoginConfig);
    if (postLogin && !postLogin->empty() && url.find(*postLogin) != std::string::npos) {
        loadStart();
        return false;
    }
    const bool kxurl = foundation::startsWith(url, "kxurl");
    if (!kxurl && isBlackListed(url)) return false;
    if (url.find("play.html") != std::string::npos) ++videosShown_;
    if (!kxurl || url.size() <= 5) return true;
    const std::string target = url.substr(5);
    if (isRedirectUrl(target))
        openUrlWithKxInAppRedirect(target);
    else
        openUrlAndCloseView(target);
    return false;
}

void KxMediaGalleryViewController::didFailLoad(web::WebView&, const foundation::Error&) { webError_ = true; }

bool KxMediaGalleryViewController::openUrlAndCloseView(const std::string& url) {
    auto delegate = delegate_.lock();
    if (delegate && KxAppLink::isAppSchemeLink(url)) {
        if (delegate->openNewsLinkInApp(url).has_value()) {
            delegate->dissmissMediaGallery();
            return true;
        }
    }
    // Only web and mail links leave the app; the app's own links that the
    // delegate did not take are dropped too.
    KxHttpProxyHelper::openOutsideLink(url, "Gallery");
    return false;
}

// --- the maker's click-tracking redirects ---

void KxMediaGalleryViewController::openUrlWithKxInAppRedirect(const std::string& url) {
    if (redirect_.isFollowing()) return;
    addActivityView();
    redirect_.start(url);
}

void KxMediaGalleryViewController::finishRedirects() {
    auto keep = shared_from_this();
    redirect_.stop();
    removeActivityView();
    if (auto url = redirect_.takeUrl()) openUrlAndCloseView(*url);
}

void KxMediaGalleryViewController::addActivityView() {
    if (activityView_ || !view()) return;
    activityView_ = std::make_shared<ui::View>(view()->bounds());
    activityView_->setBackgroundColor(ui::Color{0, 0, 0, 1});
    activityView_->setAlpha(0.7f);
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::WhiteLarge);
    spinner->setCenter({view()->bounds().width() / 2, view()->bounds().height() / 2});
    spinner->startAnimating();
    activityView_->addSubview(spinner);
    view()->addSubview(activityView_);
}

void KxMediaGalleryViewController::removeActivityView() {
    if (!activityView_) return;
    activityView_->removeFromSuperview();
    activityView_.reset();
}

// --- closing ---

// Off the list the button leads back to it (not to the start request: a
// gallery opened on a video starts on its play page, and reloading that
// would never let the gallery close); on the list, or after a failed load,
// it closes the gallery.
void KxMediaGalleryViewController::closeButtonPressed() {
    if (!webError_ && web_ && web_->url().find(KxMediaGalleryHelper::kIndexFile) == std::string::npos) {
        loadList();
        return;
    }
    closeView();
}

void KxMediaGalleryViewController::closeView() {
    auto delegate = delegate_.lock();
    if (!delegate) return;
    services::AnalyticsService::shared().endTimedEvent(kTimedEvent, json{{"views", viewsBucket(videosShown_)}});
    delegate->dissmissMediaGallery();
}
