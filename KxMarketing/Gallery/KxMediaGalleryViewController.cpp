#include "KxMarketing/Gallery/KxMediaGalleryViewController.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "KxMarketing/Gallery/KxMediaGalleryHelper.h"
#include "KxMarketing/Grid/KxAppLink.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/Utils/KxLocalizationLib.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PercentEncoding.h"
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
    return foundation::percentEncode(id, foundation::ByteSet::unreserved().with("&=+,;:@/!$'()*"));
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

// Bounds on matching a server's pattern, so that one that backtracks without
// end gives up instead of holding the main thread, and one that nests deep
// stops at a few megabytes (the backtracking depth follows from that).
constexpr std::uint32_t kBlackListMatchLimit = 1000000;
constexpr std::uint32_t kBlackListHeapLimitKiB = 8192;

std::string galleryRegexError(int code) {
    PCRE2_UCHAR text[256];
    const int n = pcre2_get_error_message(code, text, sizeof text);
    if (n < 0) return "error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(n));
}

// A server's text fit for one log line: control characters as "?", cut at
// 200 characters.
std::string galleryLoggablePattern(std::string text) {
    if (text.size() > 200) text = text.substr(0, 200) + "...";
    for (auto& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text;
}

}  // namespace

// One compiled pattern: case ignored, the text taken as bytes, matched with
// the bounds above.
class KxMediaGalleryViewController::CompiledBlackList {
public:
    explicit CompiledBlackList(std::string pattern) : pattern_(std::move(pattern)) {
        int code = 0;
        PCRE2_SIZE offset = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(), PCRE2_CASELESS, &code,
                              &offset, nullptr);
        if (!code_) {
            foundation::Log::write("Gallery: the black-list pattern \"" + galleryLoggablePattern(pattern_) +
                                   "\" does not compile (" + galleryRegexError(code) + " at offset " +
                                   std::to_string(offset) + "); the default list applies");
            return;
        }
        context_ = pcre2_match_context_create(nullptr);
        data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
        if (context_) {
            pcre2_set_match_limit(context_, kBlackListMatchLimit);
            pcre2_set_heap_limit(context_, kBlackListHeapLimitKiB);
        }
    }
    ~CompiledBlackList() {
        pcre2_match_data_free(data_);
        pcre2_match_context_free(context_);
        pcre2_code_free(code_);
    }
    CompiledBlackList(const CompiledBlackList&) = delete;
    CompiledBlackList& operator=(const CompiledBlackList&) = delete;

    const std::string& pattern() const { return pattern_; }
    bool compiled() const { return code_ && context_ && data_; }
    // Whether the pattern matches anywhere in `text`. A match that gives up
    // (the bounds, an address that is no UTF-8 under a UTF pattern, any other
    // failure) cannot tell the address is safe: it is logged and counts as a
    // match, so the address is blocked.
    bool matches(const std::string& text) const {
        if (!compiled()) return false;
        const int rc =
            pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data_, context_);
        if (rc >= 0) return true;
        if (rc == PCRE2_ERROR_NOMATCH) return false;
        foundation::Log::write("Gallery: the black-list pattern \"" + galleryLoggablePattern(pattern_) +
                               "\" gave up on an address (" + galleryRegexError(rc) + "); it is blocked");
        return true;
    }

private:
    std::string pattern_;
    pcre2_code* code_ = nullptr;
    pcre2_match_context* context_ = nullptr;
    pcre2_match_data* data_ = nullptr;
};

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

const KxMediaGalleryViewController::CompiledBlackList& KxMediaGalleryViewController::blackList(
    const std::string& pattern) {
    if (!blackList_ || blackList_->pattern() != pattern) blackList_ = std::make_unique<CompiledBlackList>(pattern);
    return *blackList_;
}

bool KxMediaGalleryViewController::isBlackListed(const std::string& url) {
    const auto& pattern = KxAppsGrid::sharedAppsGrid().videoGalleryBlackListRegEx();
    if (pattern && !pattern->empty()) {
        // A pattern that does not compile falls back to the default list
        // rather than blocking nothing (it was logged when compiled).
        const auto& list = blackList(*pattern);
        if (list.compiled()) return list.matches(url);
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
    closeButton_->setAccessibilityLabel("close");
    if (image) closeButton_->setImage(image);
    std::weak_ptr<KxMediaGalleryViewController> weak =
        std::static_pointer_cast<KxMediaGalleryViewController>(shared_from_this());
    closeButton_->addTarget(ui::ControlEvent::TouchDown,
                            foundation::bindWeak(weak, [](auto& self, ui::Control&) { self.closeButtonPressed(); }));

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
