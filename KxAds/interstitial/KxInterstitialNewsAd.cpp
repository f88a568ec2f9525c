/*
 * Fetches a news item over HTTP, preloads its page in a screen and presents that screen as the
 * interstitial. requestNewAd finds the endpoint in the apps grid's ad attributes,
 * requestNewAdWithUrl sends the request, gotNewsAd reads the answer, and the screen's callbacks
 * report ready or failed. isNewsAdReady_ is set by a finished page and cleared by a new request, a
 * failed page or a display. Callbacks from a screen other than newsAdView_ are ignored.
 */
#include "KxAds/interstitial/KxInterstitialNewsAd.h"

#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/Grid/KxMakerHosts.h"
#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "KxMarketing/Utils/KxChildMode.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/Log.h"

using nlohmann::json;

namespace {
// Seconds from 1970-01-01 to 2001-01-01.
constexpr double k2001 = 978307200;
}  // namespace

KxInterstitialNewsAd::Ptr KxInterstitialNewsAd::sharedNewsAd() {
    return foundation::Context::current().findOrCreate<KxInterstitialNewsAd>(
        [] { return std::make_shared<KxInterstitialNewsAd>(); });
}

// shared_from_this needs a std::shared_ptr owner, so this must not be called from the constructor.
std::shared_ptr<KxInterstitialNewsAd> KxInterstitialNewsAd::self() {
    return std::static_pointer_cast<KxInterstitialNewsAd>(shared_from_this());
}

bool KxInterstitialNewsAd::requestNewAd() {
    // Cleared before the checks, so even a refused request stops an earlier page from being
    // displayed.
    isNewsAdReady_ = false;
    if (!KxAppsGrid::hasSharedAppsGrid()) return false;
    const auto& ad = KxAppsGrid::sharedAppsGrid().adAttributes();
    if (!ad || !ad->is_object()) return false;
    auto config = ad->find(kConfigKey);
    if (config == ad->end() || !config->is_object()) return false;
    // A value of another type counts as missing: a numeric "url" refuses the request just as an
    // absent one does.
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = config->find(key);
        if (it == config->end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto url = text("url");
    if (!url) return false;
    return requestNewAdWithUrl(url, text("channelId"));
}

bool KxInterstitialNewsAd::requestNewAdWithUrl(const std::optional<std::string>& url,
                                               const std::optional<std::string>&) {
    if (!url || url->empty()) return false;
    // The query names the user: it goes to the maker's own hosts only.
    if (!KxMakerHosts::isMakerUrl(url)) {
        foundation::Log::write("News interstitial: the endpoint is not on the maker's hosts; not asked");
        return false;
    }
    if (!KxAppsGrid::hasSharedAppsGrid()) return false;
    auto& grid = KxAppsGrid::sharedAppsGrid();
    // The grid is shared, so its flag is switched off for this one query and then put back for the
    // grid's other users.
    const bool rewardedPush = grid.sendRewardedPushParam();
    grid.setSendRewardedPushParam(false);
    std::string query = grid.createGridUrlWithParams("", KxAppsGridItem::getAppURLScheme(), false);
    grid.setSendRewardedPushParam(rewardedPush);
    // The separator is chosen below, so the query's own "?" must go. With query "a=1", an endpoint
    // "news" becomes "news?a=1" and "news?x=2" becomes "news?x=2&a=1".
    if (!query.empty() && query.front() == '?') query.erase(0, 1);
    query += "&ts=" + KxUtils::getDurationStringInMs(foundation::Clock::now());
    const std::string full = *url + (url->find('?') == std::string::npos ? "?" : "&") + query;

    auto request = KxAsyncHttpRequest::initWithURL(full, "GET");
    request->setTimeoutInterval(kRequestTimeout);
    // The callback holds the provider weakly, so a request under way does not keep it alive.
    std::weak_ptr<KxInterstitialNewsAd> weak = self();
    request->setCallbackSelector(
        foundation::bindWeak(weak, [](auto& ad, KxAsyncHttpRequest& answer) { ad.gotNewsAd(answer); }));
    request_ = request;
    request->sendRequest();
    return true;
}

void KxInterstitialNewsAd::gotNewsAd(KxAsyncHttpRequest& request) {
    // Holds the provider until the method ends, as the controller may let go of it during
    // reportFailed.
    auto keep = self();
    request_.reset();
    std::optional<json> answer;
    if (request.isHTTPSuccess()) {
        if (auto body = request.receivedData()) {
            // With exceptions off, a malformed body gives a discarded value, which is not an
            // object, so it ends in the failure report below.
            json parsed = json::parse(*body, nullptr, false);
            if (parsed.is_object()) answer = std::move(parsed);
        }
    }
    if (answer) {
        auto sha = answer->find("newsContainerSha1");
        // A missing or non-string hash clears the previous answer's value, so an old hash cannot
        // match in preloadNewsAd.
        newsContainerSha1_ = sha != answer->end() && sha->is_string() ? std::optional(sha->get<std::string>())
                                                                      : std::nullopt;
        auto item = KxNewsItem::newsItemWithDictionary(*answer);
        if (item && item->newsHTMLUrlFullPage()) {
            newsItem_ = item;
            preloadNewsAd(item);
            return;
        }
    }
    // Reached on an HTTP failure, an absent or unusable body, or an item with no full-page
    // address.
    reportFailed();
}

void KxInterstitialNewsAd::preloadNewsAd(const KxNewsItem::Ptr& item) {
    newsAdView_ = std::make_shared<KxHTMLNewsAdViewController>(item);
    newsAdView_->setDelegate(std::weak_ptr<KxHTMLNewsAdViewControllerDelegate>(self()));
    // Outside links only where a grown-up may follow them.
    newsAdView_->setCanOpenExternalLinks(!KxChildMode::isOn());
    const auto& gridSha = KxAppsGrid::hasSharedAppsGrid() ? KxAppsGrid::sharedAppsGrid().newsZIPIndexSHA1()
                                                          : std::optional<std::string>();
    // Both hashes must be present and equal for the cached index to be used: "ab" against "ab"
    // matches, while "ab" against no grid hash does not.
    const bool match = newsContainerSha1_ && gridSha && *newsContainerSha1_ == *gridSha;
    newsAdView_->setDoNotLoadNewsFromCachedIndexHTML(!match);
    newsAdView_->loadWebViewNews(match);
}

void KxInterstitialNewsAd::newsHTMLViewDidFinishLoading(KxHTMLNewsAdViewController& screen) {
    // A page that failed has already been reported.
    if (&screen != newsAdView_.get() || screen.isLoadError()) return;
    isNewsAdReady_ = true;
    reportReady();
}

void KxInterstitialNewsAd::newsHTMLViewDidFailToLoad(KxHTMLNewsAdViewController& screen) {
    if (&screen != newsAdView_.get()) return;
    isNewsAdReady_ = false;
    reportFailed();
}

void KxInterstitialNewsAd::didCloseDialogForHTMLNewsView(KxHTMLNewsAdViewController& screen) {
    if (&screen != newsAdView_.get()) return;
    auto keep = self();
    // Let go before the report, so a displayAd called from it finds no screen and refuses.
    newsAdView_.reset();
    reportDismissed();
}

bool KxInterstitialNewsAd::displayAd() {
    auto parent = parentController();
    if (!parent || !isNewsAdReady_ || !newsAdView_) return false;
    // Comes after the checks, so a refused display is never announced as shown.
    reportWillBeShown();
    newsAdView_->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    newsAdView_->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    parent->presentViewController(newsAdView_, true);
    // Shifts the clock's time to count from 2001: 978307260 becomes 60.
    newsAdView_->setNewsDisplayTime(foundation::Clock::now() - k2001);
    // A page is displayed once; the next display needs a new request and a finished load.
    isNewsAdReady_ = false;
    return true;
}
