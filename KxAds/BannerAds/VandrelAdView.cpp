/*
 * Shows a banner picture, either fetched from the provider's server or taken from the app's
 * default images, and follows its link when tapped. A server load runs in two steps, a JSON answer
 * naming a picture and a link, then the picture itself; both answers carry the request's tag and
 * are dropped if a newer request has started. Each finished load ends in succeed or fail, which
 * tell the delegate. A tap opens a message composer, follows redirects under a dimming overlay, or
 * opens the link directly, depending on the link.
 */
#include "KxAds/BannerAds/VandrelAdView.h"

#include <cmath>
#include <cstring>

#include "KxAds/BannerAds/KxAdManager.h"
#include "KxMarketing/Grid/KxAppsGridInstalls.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/Grid/KxMakerHosts.h"
#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/Net/KxReachabilityObserver.h"
#include "KxMarketing/News/KxNews.h"
#include "KxMarketing/Utils/KxLocalizationLib.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/net/URLParts.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ViewController.h"

using nlohmann::json;

namespace {

double loopNow() { return foundation::RunLoop::main().now(); }


std::uint32_t bigEndian32(const std::string& b, size_t at) {
    return (std::uint32_t(static_cast<unsigned char>(b[at])) << 24) |
           (std::uint32_t(static_cast<unsigned char>(b[at + 1])) << 16) |
           (std::uint32_t(static_cast<unsigned char>(b[at + 2])) << 8) | static_cast<unsigned char>(b[at + 3]);
}

// The pixel size an encoded PNG or JPEG declares, read from its header
// without decoding it; none for anything else.
std::optional<std::pair<std::uint32_t, std::uint32_t>> declaredImageSize(const std::string& b) {
    static const char png[] = "\x89PNG\r\n\x1a\n";
    // A PNG has an 8-byte signature, then a chunk length at 8, the name IHDR at 12, the width at
    // 16 and the height at 20, so 24 bytes are enough to read both.
    if (b.size() >= 24 && std::memcmp(b.data(), png, 8) == 0 && b.compare(12, 4, "IHDR") == 0)
        return std::make_pair(bigEndian32(b, 16), bigEndian32(b, 20));
    if (b.size() < 4 || static_cast<unsigned char>(b[0]) != 0xFF || static_cast<unsigned char>(b[1]) != 0xD8)
        return std::nullopt;
    size_t i = 2;
    // Walks the JPEG segments from just after the start marker; each step needs two marker bytes
    // and two length bytes to be present.
    while (i + 4 <= b.size()) {
        if (static_cast<unsigned char>(b[i]) != 0xFF) return std::nullopt;
        const unsigned char marker = static_cast<unsigned char>(b[i + 1]);
        // Extra 0xFF bytes may pad the space before a marker, so only one byte is skipped and the
        // next one is tried.
        if (marker == 0xFF) {
            ++i;
            continue;
        }
        // These markers stand alone with no length field; reading one would take the following
        // marker for a length.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;
            continue;
        }
        const size_t length = (size_t(static_cast<unsigned char>(b[i + 2])) << 8) | static_cast<unsigned char>(b[i + 3]);
        // Frame headers use C0 to CF, except C4, C8 and CC, which have other meanings and hold no
        // picture size.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // In a frame the height comes first, at offset 5, and the width at 7. The bytes 00 32
            // 01 40 there give height 50 and width 320, returned as width then height.
            if (i + 9 > b.size()) return std::nullopt;
            const std::uint32_t h = (std::uint32_t(static_cast<unsigned char>(b[i + 5])) << 8) |
                                    static_cast<unsigned char>(b[i + 6]);
            const std::uint32_t w = (std::uint32_t(static_cast<unsigned char>(b[i + 7])) << 8) |
                                    static_cast<unsigned char>(b[i + 8]);
            return std::make_pair(w, h);
        }
        // The length counts its own two bytes, so a smaller value is malformed; the step below
        // adds 2 for the marker.
        if (length < 2) return std::nullopt;
        i += 2 + length;
    }
    return std::nullopt;
}

std::string schemeOf(const std::string& url) {
    const auto colon = url.find(':');
    return colon == std::string::npos ? std::string() : url.substr(0, colon);
}

}  // namespace

// --- creation and the provider record ---

VandrelAdView::VandrelAdView() = default;

VandrelAdView::~VandrelAdView() = default;

// The view must already be owned by a shared_ptr when refreshAd runs, because requests take a weak
// reference from it. The delegate is set before that too, since a refused server is reported as a
// failure before this returns.
VandrelAdView::Ptr VandrelAdView::initWithAdProvider(const KxAdProvider::Ptr& provider, int format,
                                                     std::weak_ptr<VandrelAdViewDelegate> delegate) {
    auto view = std::make_shared<VandrelAdView>();
    view->delegate_ = std::move(delegate);
    view->adFormat_ = format;
    view->setClipsToBounds(true);
    view->setUserInteractionEnabled(true);
    view->setFrame(getRectForFormat());
    view->setAdProvider(provider);
    view->refreshAd();
    return view;
}

std::weak_ptr<VandrelAdView> VandrelAdView::weakSelf() {
    return std::static_pointer_cast<VandrelAdView>(shared_from_this());
}

void VandrelAdView::setAdProvider(const KxAdProvider::Ptr& provider) {
    // Setting the same provider again keeps the load time, so it does not get round the reload
    // interval. A different one clears the time, and the next refreshAd asks its server at once.
    if (hasProvider_ && adProvider_.lock() == provider) return;
    adProvider_ = provider;
    hasProvider_ = provider != nullptr;
    adLoadStart_.reset();
}

int VandrelAdView::providerId() const {
    // The provider is held weakly; once it is gone the id reads as 0.
    auto p = adProvider_.lock();
    return p ? p->providerId() : 0;
}

// --- parameters ---

ui::Rect VandrelAdView::getRectForFormat() {
    return foundation::isTablet() ? ui::Rect(0, 0, 728, 90) : ui::Rect(0, 0, 320, 50);
}

json VandrelAdView::getParametersForRequest(bool full) {
    const auto rect = getRectForFormat();
    const double factor = KxUtils::isRetinaDisplay() ? 2.0 : 1.0;
    // The size is sent in pixels: a 320 x 50 phone banner on a retina display gives w 640 and h
    // 100.
    json params = {{"w", static_cast<int>(std::lround(rect.size.width * factor))},
                   {"h", static_cast<int>(std::lround(rect.size.height * factor))}};
    if (!full) return params;
    params["appid"] = KxAppsGridItem::getAppURLScheme();
    params["v"] = foundation::Bundle::main().version();
    params["platform"] = foundation::isTablet() ? "iPad" : "iPhone";
    params["lc"] = KxLocalizationLib::getUserLanguageSetting();
    params["kxmsg"] = KxNews::canUseSmsView() ? "1" : "0";
    params["wifi"] = KxReachabilityObserver::sharedObserver().hasWifiInternetReachability() ? "true" : "false";
    params["adlv"] = KxAdManager::kAdLibVersion;
    return params;
}

std::string VandrelAdView::getParametersForRequest() const {
    const bool full = providerId() == kHouseAdPostId;
    json params = getParametersForRequest(full);
    if (full) {
        if (auto d = delegate()) {
            auto extra = d->VandrelAdRequestParameters();
            if (extra && extra->is_object()) {
                // The delegate's values are written last, so they replace built-in parameters of
                // the same name.
                for (auto it = extra->begin(); it != extra->end(); ++it) params[it.key()] = it.value();
            }
        }
    }
    return KxURLUtils::createQueryStringFromDict(params);
}

// --- loading ---

void VandrelAdView::refreshAd() {
    if (providerId() == KxAdProvider::kDefaultBannerId) {
        performAfter("defaultImage", kReportDelay, [this] { loadDefaultImage(); });
        return;
    }
    // The time is taken when a load starts, whatever its outcome, so a failed load also holds back
    // the next request until the interval has passed.
    if (!adLoadStart_ || loopNow() - *adLoadStart_ >= kReloadInterval) {
        requestNewAd();
        return;
    }
    // Within the interval the picture already shown is reported as a fresh success; with no
    // picture nothing is reported.
    if (adImage_) performAfter("reportAgain", kReportDelay, [this] { succeed(); });
}

void VandrelAdView::requestNewAd() {
    auto provider = adProvider_.lock();
    const std::optional<std::string> server = provider ? provider->providerUrl() : std::nullopt;
    // A new request makes every older answer stale, this refused one too.
    ++requestTag_;
    adLoadStart_ = loopNow();
    // The full request carries the user's installed sister apps and
    // settings: only the maker's own hosts receive house-ad requests.
    if (!server || !KxMakerHosts::isMakerUrl(server)) {
        fail(kServerRefused);
        return;
    }
    // The parameters join any query the provider's address already has, with "&" if it contains a
    // "?" and with "?" if not.
    const std::string url = *server + (server->find('?') == std::string::npos ? "?" : "&") + getParametersForRequest();
    const bool post = providerId() == kHouseAdPostId;
    auto request = KxAsyncHttpRequest::initWithURL(url, post ? "POST" : "GET", true);
    request->setTimeoutInterval(kRequestTimeout);
    request->setIsContentTypeJSON(true);
    request->setRequestId(requestTag_);
    std::weak_ptr<VandrelAdView> weak = weakSelf();
    // The callback holds the view weakly, so an answer that arrives after the view is gone is
    // ignored.
    request->setCallbackSelector(
        foundation::bindWeak(weak, [](auto& self, KxAsyncHttpRequest& r) { self.serverAnswer(r); }));
    if (KxAdManager::isDebugMode()) foundation::Log::write("VANDRELAds: Server ad load start: " + url);
    if (post) {
        std::string ids;
        // The body is sent even with no installs to list, as a bare "ia="; two ids a and b give
        // "ia=a,b".
        if (KxAppsGridInstalls::hasSharedInstalls()) {
            for (const auto& id : KxAppsGridInstalls::sharedInstalls().getInstalledAppsArray()) {
                if (!ids.empty()) ids += ",";
                ids += id;
            }
        }
        request->sendRequestWithBody("ia=" + ids);
    } else {
        request->sendRequest();
    }
}

void VandrelAdView::serverAnswer(KxAsyncHttpRequest& request) {
    if (request.requestId() != requestTag_) return;  // a newer request was started
    if (!request.isHTTPSuccess()) {
        fail(request.getErrorString());
        return;
    }
    auto text = request.getDataAsString();
    // Parsing is told not to throw; bad text yields a discarded value, which fails the object test
    // below just as a missing body does.
    json answer = text ? json::parse(*text, nullptr, false) : json();
    if (!answer.is_object()) {
        fail(kMalformedJson);
        return;
    }
    json ads = answer.contains("ad") ? answer["ad"] : json();
    // The server may send one ad or a list of them. A single object is wrapped so that both forms
    // are read alike, and only the first entry is used.
    if (ads.is_object()) ads = json::array({ads});
    const json first = ads.is_array() && !ads.empty() ? ads[0] : json();
    if (!first.is_object() || !first.contains("actionURL") || !first["actionURL"].is_string() ||
        !first.contains("imageURL") || !first["imageURL"].is_string()) {
        fail(kMalformedJson);
        return;
    }
    const std::string imageUrl = first["imageURL"].get<std::string>();
    if (adImage_ && adImageUrl_ == imageUrl) {
        // The same picture: nothing to download, but the new ad's link is
        // the one a tap must follow.
        adActionUrl_ = first["actionURL"].get<std::string>();
        pendingAd_.reset();
        succeed();
        return;
    }
    // The new ad waits here until its picture arrives, so a tap in the meantime still follows the
    // link of the banner on show.
    pendingAd_ = first;
    auto image = KxAsyncHttpRequest::initWithURL(imageUrl, "GET", true);
    image->setTimeoutInterval(kRequestTimeout);
    image->setIsContentTypeJSON(false);
    // The picture shares the tag of the answer that named it, so a newer request makes both stale
    // together.
    image->setRequestId(requestTag_);
    std::weak_ptr<VandrelAdView> weak = weakSelf();
    image->setCallbackSelector(
        foundation::bindWeak(weak, [](auto& self, KxAsyncHttpRequest& r) { self.imageAnswer(r); }));
    image->sendRequest();
}

void VandrelAdView::imageAnswer(KxAsyncHttpRequest& request) {
    if (request.requestId() != requestTag_) return;
    if (!request.isHTTPSuccess()) {
        fail(request.getErrorString());
        return;
    }
    auto data = request.receivedData();
    ui::ImagePtr image;
    // The byte count and the declared sides are checked before decoding, because a small file can
    // declare a huge picture and cost that much memory once decoded.
    if (data && data->size() <= kMaxImageBytes) {
        auto size = declaredImageSize(*data);
        if (size && size->first > 0 && size->second > 0 && size->first <= kMaxImageSide &&
            size->second <= kMaxImageSide) {
            image = ui::Image::withData(*data, 1.0);
        }
    }
    if (!image) {
        fail(kMalformedImage);
        return;
    }
    if (!pendingAd_) {
        fail(kNoPendingAd);
        return;
    }
    // The link and picture address change together with the picture; serverAnswer later compares
    // this address to skip a repeated download.
    adActionUrl_ = (*pendingAd_)["actionURL"].get<std::string>();
    adImageUrl_ = (*pendingAd_)["imageURL"].get<std::string>();
    pendingAd_.reset();
    if (image != adImage_) displayImage(image);
    isAdLoaded_ = true;
    succeed();
}

void VandrelAdView::loadDefaultImage() {
    // Clearing the address keeps a default picture from being taken for a server one, and clearing
    // the link sends taps to the delegate's default action.
    adImageUrl_.reset();
    adActionUrl_.reset();
    pendingAd_.reset();
    // The delegate is asked for names only until it gives a usable list; after that the same
    // generator hands out the next name on each call.
    if (!imgNames_) {
        auto d = delegate();
        auto names = d ? d->VandrelAdDefaultImages(*this) : std::nullopt;
        if (names && names->is_array() && !names->empty()) {
            imgNames_ = std::make_unique<KxPermutationGenerator>(*names, true, false);
            imgNames_->setPermutateOnRestart(true);
        }
    }
    ui::ImagePtr image;
    if (imgNames_ && imgNames_->count() > 0) {
        json name = imgNames_->nextObject();
        if (name.is_string()) image = ui::Image::named(name.get<std::string>());
    }
    if (!image) {
        fail(kNoDefaultImage);
        return;
    }
    displayImage(image);
    isAdLoaded_ = true;
    succeed();
}

void VandrelAdView::displayImage(const ui::ImagePtr& source) {
    const ui::Rect rect = getRectForFormat();
    if (!adView_) {
        adView_ = std::make_shared<ui::ImageView>(rect);
        addSubview(adView_);
    }
    adView_->setFrame(rect);
    // Only the size is forced; the position given by the owner stays.
    setFrame(ui::Rect(frame().origin, rect.size));
    ui::ImagePtr image = source;
    // These are the two banner sizes at double resolution. At scale 2 a 640 x 100 picture measures
    // 320 x 50, fits the phone view exactly and escapes the cropping below.
    const bool nativeSize = (adFormat_ == kFormatTablet && image->pixelWidth() == 1456 && image->pixelHeight() == 180) ||
                            (adFormat_ == kFormatPhone && image->pixelWidth() == 640 && image->pixelHeight() == 100);
    if (nativeSize && KxUtils::isRetinaDisplay()) image = image->withScale(2.0);
    const ui::Size fits = adView_->bounds().size;
    // The small margin keeps rounding in the sizes from causing a crop.
    if (image->size().width > fits.width + 1e-9 || image->size().height > fits.height + 1e-9) {
        // Too large: its top-left corner, the view's numbers taken as pixels.
        if (auto cut = image->cropped(ui::Rect(0, 0, fits.width, fits.height))) image = cut;
    }
    adView_->setImage(image);
    // What is kept is the picture as shown, after any rescaling or cropping, not the source.
    adImage_ = image;
}

void VandrelAdView::succeed() {
    if (auto d = delegate()) d->VandrelAdRequestSucceeded(*this);
}

void VandrelAdView::fail(const std::string& reason) {
    // The reason is stored before the delegate is told, so it is already in place during the
    // callback.
    lastFailure_ = foundation::Error{kErrorDomain, 1, reason};
    if (KxAdManager::isDebugMode()) foundation::Log::write("VANDRELAds: load failed: " + reason);
    if (auto d = delegate()) d->VandrelAdRequestFailed(*this);
}

// --- taps ---

void VandrelAdView::touchesBegan(const ui::TouchSet&, const ui::Event&) {
    // Taps do nothing while a redirect is being followed, which keeps a second one from starting,
    // or before a picture is shown.
    if ((activityView_ && activityView_->superview()) || !adImage_) return;
    if (adActionUrl_) {
        // A message link is tried first and goes to the composer; other links must parse as valid
        // before they are followed.
        if (auto text = KxNews::getSmsMsgFromUrl(adActionUrl_)) {
            showComposer(*text);
            return;
        }
        if (net::URLParts::asWritten(*adActionUrl_).valid) openUrlWithKxInAppRedirect(*adActionUrl_);
        return;
    }
    if (providerId() == KxAdProvider::kDefaultBannerId) {
        auto d = delegate();
        if (d && d->respondsToVandrelAdClickOnDefaultAd()) d->VandrelAdClickOnDefaultAd(*this);
    }
}

void VandrelAdView::reportWillPresent() {
    auto d = delegate();
    if (d && d->respondsToVandrelAdWillPresentFullScreen()) d->VandrelAdWillPresentFullScreen(*this);
}

void VandrelAdView::reportDidDismiss() {
    auto d = delegate();
    if (d && d->respondsToVandrelAdDidDismissFullScreen()) d->VandrelAdDidDismissFullScreen(*this);
}

void VandrelAdView::showComposer(const std::string& text) {
    // The opening is reported before it is known whether the composer can open, so both the
    // refusal below and messageComposeDidFinish must send the matching dismissal.
    reportWillPresent();
    auto d = delegate();
    ui::ViewController* root = d ? d->VandrelAdRootViewController(*this) : nullptr;
    // The root controller must exist, be in a window and not be presenting something else already.
    if (!root || !KxNews::canUseSmsView() || root->presentedViewController() || !root->view()->window()) {
        // No composer can open: the banners must not stay paused for it.
        reportDidDismiss();
        return;
    }
    std::weak_ptr<services::MessageComposeDelegate> composerDelegate =
        std::static_pointer_cast<VandrelAdView>(shared_from_this());
    KxNews::showSmsWithMSg(text, *root, composerDelegate, std::string("ad"), adActionUrl_);
}

void VandrelAdView::messageComposeDidFinish(services::MessageComposer& composer, services::MessageComposeResult) {
    std::weak_ptr<VandrelAdView> weak = weakSelf();
    // The dismissal is reported from the completion callback, once the composer has gone, and
    // skipped if the view no longer exists.
    composer.dismissViewController(false, foundation::bindWeak(weak, [](auto& self) { self.reportDidDismiss(); }));
}

// --- following a link ---

void VandrelAdView::openUrlWithKxInAppRedirect(const std::string& url) {
    if (!KxRedirectFollower::isKxRedirectUrl(url)) {
        openUrlAndCloseView(url);
        return;
    }
    // The overlay stays up while the redirects run and is taken down in finishRedirects.
    addActivityView();
    redirect_.start(url);
}

void VandrelAdView::finishRedirects() {
    // Opening the link can call the delegate, which may let go of this view; the extra reference
    // keeps it alive until the overlay is removed.
    auto keep = shared_from_this();
    redirect_.stop();
    // With no final address nothing opens, but the overlay is still removed so that taps work
    // again.
    if (auto url = redirect_.url()) openUrlAndCloseView(*url);
    removeActivityView();
}

void VandrelAdView::openUrlAndCloseView(const std::string& url) {
    const std::string scheme = schemeOf(url);
    // The app's own scheme is matched exactly as written, while the web schemes below are compared
    // in lower case, so "HTTPS" also opens. A link without a colon has an empty scheme and ends in
    // the log line.
    if (!scheme.empty() && scheme == KxAppsGridItem::getAppURLScheme()) {
        // The app's own links stay in the app, answered or not.
        auto d = delegate();
        if (d && d->respondsToVandrelAdClickWithAppLink()) d->VandrelAdClickWithAppLink(url);
        return;
    }
    const std::string lower = foundation::asciiLower(scheme);
    if (lower == "http" || lower == "https") {
        KxHttpProxyHelper::openUrl(url);
        return;
    }
    foundation::Log::write("VANDRELAds: a link of scheme \"" + scheme + "\" was not opened");
}

void VandrelAdView::addActivityView() {
    // An earlier overlay is removed first, so two never lie on top of each other.
    removeActivityView();
    activityView_ = std::make_shared<ui::View>(ui::Rect(0, 0, frame().size.width, frame().size.height));
    activityView_->setBackgroundColor(ui::Color::black(0.7));
    activityView_->setOpaque(false);
    auto spinner = std::make_shared<ui::ActivityIndicatorView>(foundation::isTablet() ? ui::ActivityIndicatorStyle::WhiteLarge
                                                                          : ui::ActivityIndicatorStyle::White);
    const ui::Rect f = activityView_->bounds();
    // The centre is in the overlay's own coordinates: (160, 25) for a 320 x 50 banner.
    spinner->setCenter(ui::Point{f.width() / 2, f.height() / 2});
    spinner->startAnimating();
    activityView_->addSubview(spinner);
    addSubview(activityView_);
}

void VandrelAdView::removeActivityView() {
    if (activityView_) activityView_->removeFromSuperview();
    activityView_.reset();
}
