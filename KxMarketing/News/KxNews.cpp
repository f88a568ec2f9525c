/*
 * Takes a news item from a freshly arrived grid document to a closed screen. processNewsData
 * filters the item, writes it to the data and splash files and starts loading its screen; once
 * that screen reports it has finished, the delegate is told. hasPendingNewsToShow then has to
 * answer true before showPendingNews presents the screen, because it is what selects the item. The
 * data file keeps the time stamp that later items must exceed, and the splash file keeps the item
 * that can be loaded again in a later run. The in-app news alert and the SMS links are handled
 * here as well, apart from that path.
 */
#include "KxMarketing/News/KxNews.h"

#include <filesystem>

#include "KxMarketing/Events/KxEventReporting.h"
#include "KxMarketing/Events/KxSessionCounter.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxGridValues.h"
#include "KxMarketing/Grid/KxNewsState.h"
#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/Net/KxReachabilityObserver.h"
#include "KxMarketing/News/KxHTMLNewsViewController.h"
#include "KxMarketing/Rate/KxRateThisApp.h"
#include "KxMarketing/News/KxVideoNewsViewController.h"
#include "KxMarketing/Utils/KxFileLib.h"
#include "KxMarketing/Utils/KxLocalizationLib.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TaskRunner.h"
#include "platform/foundation/Text.h"
#include "platform/services/ui/MessageComposer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Accepts a null item because a screen's item may be missing; the report then goes out without
// item data.
std::optional<KxNewsReportItem> reportOf(const KxNewsItem::Ptr& item) {
    if (!item) return std::nullopt;
    return item->reportItem();
}

// The dictionary with every null left out (at any depth): a property list
// has no null, and one null would keep the whole file from being written.
json withoutNulls(const json& value) {
    // For example {"a": null, "b": [1, null, {"c": null}]} becomes {"b": [1, {}]}: emptied objects
    // stay, and array elements behind a null move down one index.
    if (value.is_object()) {
        json out = json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            if (!it->is_null()) out[it.key()] = withoutNulls(*it);
        return out;
    }
    if (value.is_array()) {
        json out = json::array();
        for (const auto& v : value)
            if (!v.is_null()) out.push_back(withoutNulls(v));
        return out;
    }
    // A null passed in as the top value itself comes back unchanged, since only members and
    // elements are tested.
    return value;
}

// Gives the file's date on the 2001-based scale of KxNewsItem::now2001, so that it can serve as an
// item's received time; no value when the file has no readable date.
std::optional<double> modificationTime2001(const std::string& path) {
    auto date = KxFileLib::getFileModificationDate(path);
    if (!date) return std::nullopt;
    return *date - foundation::kReferenceDate1970;
}

// The news item of a fresh grid document, with what the grid adds for the
// reports: its "newsReportingId" when the item has no "reportingId", the
// session count, and its rewarded-push state when the item has no "rp";
// none when the document has no "news" object.
std::optional<json> newsOfGridDocument(const KxAppsGrid& grid, const json& document) {
    auto news = KxGridValues::dictionary(document, "news");
    if (!news) return std::nullopt;
    // The additions go into a copy, since the document belongs to the grid and is const here.
    json copy = *news;
    // contains looks at the key alone: a "reportingId" that is present but null is not replaced.
    if (grid.newsReportingId() && !copy.contains("reportingId")) copy["reportingId"] = *grid.newsReportingId();
    copy["appSession"] = KxSessionCounter::getCountAsObject();
    // Stored as the text "true" or "false", not as a JSON boolean.
    if (!copy.contains("rp")) copy["rp"] = grid.sendRewardedPushParam() ? "true" : "false";
    return copy;
}

}  // namespace

// --- the shared manager ---

KxNews::KxNews() {
    // The run's check state is the context's (KxNewsState): it may have
    // started before the manager was made.
    resetOwnDisplayState();
    // The callback captures a bare this, so it must not run once the manager is gone; the observer
    // is therefore held in a member.
    gridDocuments_ = foundation::NotificationCenter::defaultCenter().addObserver(
        KxAppsGrid::kGridDocumentArrivedNotification, nullptr, [this](const foundation::Notification& note) {
            // The pointer form of any_cast gives null for a payload of another type instead of
            // throwing.
            const auto* arrival = std::any_cast<KxAppsGrid::DocumentArrival>(&note.payload);
            if (!arrival || arrival->isCached || !arrival->grid || !arrival->document) return;
            // Only the shared manager of the current context takes the news.
            if (foundation::Context::current().find<KxNews>().get() != this) return;
            // A document without news still goes through: the empty value makes processNewsData
            // schedule the cached item and end the check.
            processNewsData(newsOfGridDocument(*arrival->grid, *arrival->document));
        });
}

KxNews::~KxNews() = default;

KxNews& KxNews::sharedNews() { return *sharedNewsPtr(); }

KxNews::Ptr KxNews::sharedNewsPtr() {
    // The manager has to be owned by a shared_ptr, because processNewsData and the news alert rely
    // on weak_from_this, which is empty for an object without such an owner.
    return foundation::Context::current().findOrCreate<KxNews>([] { return std::make_shared<KxNews>(); });
}

void KxNews::setSharedNews(Ptr news) { foundation::Context::current().provide<KxNews>(std::move(news)); }

// Asks without creating a manager, unlike sharedNews.
bool KxNews::hasSharedNews() { return foundation::Context::current().has<KxNews>(); }

// --- class operations ---

void KxNews::setNewsCheckStarted() { KxNewsState::shared().setNewsCheckStarted(); }

void KxNews::setNewsCheckEnded() { KxNewsState::shared().setNewsCheckEnded(); }

bool KxNews::isNewsCheckInProgressShared() { return KxNewsState::shared().isNewsCheckInProgress(); }

void KxNews::invalidateLastCheckDate() { KxNewsState::invalidateLastCheckDate(); }

std::string KxNews::dataFilePath() { return KxNewsState::dataFilePath(); }

std::string KxNews::dataSplashFilePath() { return KxNewsState::dataSplashFilePath(); }

std::string KxNews::shownUrlsFilePath() { return KxUtils::documentsPath(kShownUrlsFileName); }

bool KxNews::hasNewsSplashDict() { return KxNewsState::hasNewsSplashDict(); }

std::optional<json> KxNews::getNewsSplashDict() { return KxNewsState::getNewsSplashDict(); }

KxNews::ItemPtr KxNews::getNewsSplashItem() {
    auto splash = KxNewsState::getNewsSplash();
    if (!splash) return nullptr;
    auto item = KxNewsItem::newsItemWithDictionary(splash->dict);
    const double received = splash->report.receivedTime;
    // Moves the time from the 1970 scale to the 2001 scale. Zero is kept as zero, since
    // subtracting would turn it into a large negative time.
    item->setLocalReceivedTime(received == 0 ? 0 : received - foundation::kReferenceDate1970);
    return item;
}

std::int64_t KxNews::getNewsTimestamp() { return KxNewsState::getNewsTimestamp(); }

std::string KxNews::getNewsLastTimeUpdatedStr() { return KxAppsGrid::getFileLastUpdatedTime(dataFilePath()); }

// The format must not carry a query of its own, because "?appname=" is appended unconditionally.
std::string KxNews::getNewsURLWithUserLanguage(const std::string& format, const std::string& appName) const {
    std::string url = format;
    auto at = url.find("%@");
    // Replaces the two characters of the first "%@" only: with the language "en", "news/%@/list"
    // becomes "news/en/list". A format without the mark is left as it is.
    if (at != std::string::npos) url.replace(at, 2, KxLocalizationLib::getUserLanguageSetting());
    url += "?appname=" + KxURLUtils::URL_UTF8EncodedString(appName) + "&last_update=" + getNewsLastTimeUpdatedStr();
    return KxAppsGrid::sharedAppsGrid().createNewsUrlByAddingStdParams(url);
}

// A failure is logged here and also returned, because processNewsData must not load an item whose
// data file was not written.
foundation::ErrorOr<void> KxNews::writeNewsDict(const json& dict, const std::string& path) {
    auto written = foundation::PropertyList::writeFile(withoutNulls(dict), path);
    if (written.isError())
        foundation::Log::write("News: " + fs::path(path).filename().string() +
                               " could not be written: " + written.error().message);
    return written;
}

// --- instance operations ---

void KxNews::resetNewsDisplayState() {
    auto& state = KxNewsState::shared();
    state.setDidStartNewNewsRequest(false);
    state.setDidEndNewNewsRequest(false);
    resetOwnDisplayState();
    state.setLoadStep(std::nullopt);
}

void KxNews::resetOwnDisplayState() {
    didShowNewsDialog_ = false;
    lastGridFileUpdated_ = KxAppsGrid::getGridLastTimeUpdatedStr();
    appStartTime1970_ = foundation::Clock::now();
}

// The delegate is stored before the check starts, so that an answer arriving during the start
// already finds it. It is held weakly and each use has to lock it first.
void KxNews::checkForNewsIfNeeded(std::weak_ptr<KxNewsDelegate> delegate) {
    delegate_ = std::move(delegate);
    KxNewsState::shared().startNewsCheck();
}

void KxNews::reportNoImp(const ItemPtr& item, const std::string& reason) {
    KxEventReporting::logEventNoImpForNewsItemWithReason(reportOf(item), reason);
}

// Returns early only when the item passed every test, both files were written and its loader was
// called; the check then stays open until the screen reports that it finished. All other ways lead
// to the bottom, which schedules the cached item and ends the check at once.
void KxNews::processNewsData(const std::optional<json>& dict) {
    if (dict && dict->is_object()) {
        auto item = KxNewsItem::newsItemWithDictionary(dict);
        item->setLocalReceivedTime(KxNewsItem::now2001());
        double started = KxAppsGrid::hasSharedAppsGrid() ? KxAppsGrid::sharedAppsGrid().lastDateCheck() : 0;
        KxEventReporting::logEvent("got-news", item->reportItem(),
                                   json{{"duration", KxUtils::getDurationStringInMs(KxNewsItem::now2001() - started)}},
                                   true);
        // The delegate hears of the item before any test, so it also gets items that are refused
        // below.
        if (auto d = delegate(); d && d->respondsToVandrelNewsUpdateWithNewsItem()) d->VandrelNewsUpdateWithNewsItem(item);

        // With a stored time stamp of 500, an item stamped 500 is refused and one stamped 501 goes
        // on. In debug mode the limit is 0, so the same item can be taken again and again.
        std::int64_t last = debugMode() ? 0 : getNewsTimestamp();
        if (item->newsTimestamp() <= last) {
            reportNoImp(item, "older-than-last");
        } else {
            // The tests below do not stop at the first failure: each one sends its own report, so
            // a single item can produce several.
            bool usable = true;
            if (item->isAppWithNewsAppIdInstalled()) {
                reportNoImp(item, "already-installed-1");
                usable = false;
            }
            // An item whose action is a text message is of no use on a device that cannot send
            // one.
            if (item->newsActionUrl() && getSmsMsgFromUrl(item->newsActionUrl()) && !canUseSmsView()) {
                reportNoImp(item, "sms-not-supported");
                usable = false;
            }
            // A dialog page rules the item out even when it also carries a full page or a video.
            if (item->newsHTMLUrl() && !item->newsHTMLUrl()->empty()) {
                reportNoImp(item, "dialog-news-not-supported");
                usable = false;
            }
            const bool hasVideo = item->newsVideoUrl() && !item->newsVideoUrl()->empty();
            const bool hasPage = item->newsHTMLUrlFullPage() && !item->newsHTMLUrlFullPage()->empty();
            // Refused items are written to the data file too. Their time stamp thus becomes the
            // last one, and the same item is turned away as "older-than-last" at the next answer.
            // The splash file is not touched, so an earlier item waiting there can still be
            // loaded.
            if (!hasVideo && !hasPage) {
                reportNoImp(item, "old-news-not-supported");
                (void)writeNewsDict(*dict, dataFilePath());  // a failure is logged; the item is not shown anyway
            } else if (!usable) {
                (void)writeNewsDict(*dict, dataFilePath());
            } else if (writeNewsDict(*dict, dataFilePath()).isError()) {
                // Without its time stamp on disk the item would come back as
                // new with every grid answer and show in every run.
                foundation::Log::write("News: the item is not loaded, its news file could not be written");
            } else if (writeNewsDict(*dict, dataSplashFilePath()).hasValue()) {
                // Marks the splash file as holding an item not shown yet, which keeps
                // removeNewsSplashDict from deleting it.
                splashScreenUpdated_ = true;
                if (item->isHTMLNews())
                    loadHTMLNewsWithNewsItem(item);
                else
                    loadVideoNewsWithNewsItem(item);
                return;
            }
        }
    }
    // The delayed call holds the manager weakly, so the wait does not prolong its life.
    std::weak_ptr<KxNews> weak = weak_from_this();
    performAfter("loadCachedNewsIfAny", kLoadCachedNewsDelay,
                 foundation::bindWeak(weak, [](auto& self) { self.loadCachedNewsIfAny(); }));
    setNewsCheckEnded();
}

// This is more than a query: refusals are reported with their reason, a cached item may start
// loading, an old splash file may be removed, and true leaves the chosen item in loadedNewsItem_
// for showPendingNews. Conditions of the app come first, then the state of the screen, then the
// item itself.
bool KxNews::hasPendingNewsToShow() {
    auto d = delegate();
    if (didShowNewsDialog_) {
        KxEventReporting::logEventNoImpForCacheNews("already-shown");
        return false;
    }
    if (d && d->didReceivePushNotification()) {
        KxEventReporting::logEventNoImpForCacheNews("reward-bubble-pending");
        return false;
    }
    if (d && d->isSingleSignOnStart()) {
        KxEventReporting::logEventNoImpForCacheNews("fb-sso");
        return false;
    }
    if (KxRateThisApp::isShown()) {
        KxEventReporting::logEventNoImpForCacheNews("rate-app-shown");
        return false;
    }
    // No news in the first session; a count of 2 is the first to pass.
    if (KxSessionCounter::getCount() <= 1) {
        KxEventReporting::logEventNoImpForCacheNews("first-start-s1");
        return false;
    }
    // While a request is running its answer may bring a newer item, so nothing is shown until it
    // has ended.
    if (didStartNewNewsRequest() && !didEndNewNewsRequest()) {
        KxEventReporting::logEventNoImpForCacheNews("grid-refreshing-1");
        return false;
    }
    ItemPtr candidate;
    // The HTML screen goes before the video screen when both are held. showPendingNews uses the
    // same order, so the item tested here is the one presented there; change both together.
    if (newsHTMLView_) {
        candidate = newsHTMLView_->newsItem();
        if (newsHTMLView_->isShown()) {
            reportNoImp(candidate, "news-still-shown");
            return false;
        }
        if (!newsHTMLView_->isReadyToDisplay()) {
            reportNoImp(candidate, "news-still-loading-1");
            return false;
        }
    } else if (videoNewsView_) {
        candidate = videoNewsView_->videoNews();
        if (videoNewsView_->isShown()) {
            reportNoImp(candidate, "video-news-still-shown");
            return false;
        }
        if (!videoNewsView_->isReadyToDisplay()) {
            reportNoImp(candidate, "video-news-still-loading-1");
            return false;
        }
    } else {
        // With no screen at hand this call can only start loading the stored item; a later call
        // answers true once that screen is ready.
        loadCachedNewsIfAny();
        return false;
    }
    if (!candidate) return false;
    // The age is counted from the splash file's date, which survives a restart. Without a readable
    // date the received time becomes 0.
    candidate->setLocalReceivedTime(modificationTime2001(dataSplashFilePath()).value_or(0));
    if (candidate->isOldNews()) {
        reportNoImp(candidate, "too-old");
        removeNewsSplashDict();
        return false;
    }
    if (!KxReachabilityObserver::sharedObserver().hasRequiredConnectivity(candidate->newsConnectivity())) {
        reportNoImp(candidate, "connectivity-mismatch");
        return false;
    }
    if (d) {
        // The delegate's answer is optional: only an explicit false refuses the item, no answer
        // lets it pass.
        if (auto can = d->canOpenKxNewsItem(candidate); can && !*can) {
            reportNoImp(candidate, "canOpenKxNewsItem-fail");
            return false;
        }
    }
    // Tested again although processNewsData did so on arrival: the app may have been installed
    // since, and cached items skip that earlier test.
    if (candidate->isAppWithNewsAppIdInstalled()) {
        reportNoImp(candidate, "already-installed-2");
        return false;
    }
    loadedNewsItem_ = candidate;
    return true;
}

void KxNews::showPendingNews(const std::shared_ptr<ui::ViewController>& parent) {
    // loadedNewsItem_ is set only by a true answer of hasPendingNewsToShow, so that call has to
    // come first.
    if (!loadedNewsItem_) {
        KxEventReporting::logEventNoImpForCacheNews("showPendingNews-but-loadedNewsItem-nil");
        return;
    }
    parentView_ = parent;
    if (newsHTMLView_)
        displayHTMLNewsView(parent);
    else if (videoNewsView_)
        displayVideoNewsView(parent);
    // Blocks further news screens until resetNewsDisplayState or resetOwnDisplayState clears it.
    didShowNewsDialog_ = true;
    // The stored item now counts as shown, so closing the screen may delete the splash file. An
    // item that arrives while the screen is up sets the flag again.
    splashScreenUpdated_ = false;
    KxNewsState::shared().setNewsShownTimestamp(KxNewsItem::now2001());
    setNewsLoadStep("news-show");
}

void KxNews::displayHTMLNewsView(const std::shared_ptr<ui::ViewController>& parent) {
    KxVideoNewsViewController::deleteAllCaches();
    // Our screens present full screen on every device; the transition is
    // the cross-dissolve.
    newsHTMLView_->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    if (parent) parent->presentViewController(newsHTMLView_, true);
    newsHTMLView_->setNewsDisplayTime(KxNewsItem::now2001());
    // From here isNewsShown is true, and both loaders leave the screen in place.
    newsHTMLView_->setIsShown(true);
}

void KxNews::displayVideoNewsView(const std::shared_ptr<ui::ViewController>& parent) {
    videoNewsView_->setModalTransitionStyle(ui::ModalTransitionStyle::CrossDissolve);
    if (parent) parent->presentViewController(videoNewsView_, true);
    videoNewsView_->setIsShown(true);
}

void KxNews::loadCachedNewsIfAny() {
    // Both the delayed call and hasPendingNewsToShow come here; a screen that is already held is
    // kept, so repeated calls do not restart its loading.
    if (newsHTMLView_ || videoNewsView_) return;
    auto item = getNewsSplashItem();
    if (!item) return;
    if (item->isHTMLNews())
        loadHTMLNewsWithNewsItem(item);
    else if (item->isVideoNews())
        loadVideoNewsWithNewsItem(item);
}

void KxNews::loadHTMLNewsWithNewsItem(const ItemPtr& item) {
    // A screen on display is not replaced. A new item is already in the splash file by then and
    // can be loaded from there after the close.
    if (isNewsShown()) return;
    newsHTMLView_.reset();
    newsHTMLView_ = std::make_shared<KxHTMLNewsViewController>(item);
    // Set before loading starts, so that the page's first links already follow the setting.
    newsHTMLView_->setCanOpenExternalLinks(canOpenExternalLinksInNews_);
    newsHTMLView_->loadWebViewNews();
    setNewsLoadStep("cdn-load");
}

void KxNews::loadVideoNewsWithNewsItem(const ItemPtr& item) {
    if (isNewsShown()) return;
    // The earlier screen may still be loading, so it is told to stop before it is replaced.
    if (videoNewsView_) videoNewsView_->cancelLoading();
    videoNewsView_ = KxVideoNewsViewController::initWithNewsItem(item);
    videoNewsView_->loadVideoNews();
    setNewsLoadStep("cdn-load");
}

bool KxNews::isNewsShown() const {
    return (videoNewsView_ && videoNewsView_->isShown()) || (newsHTMLView_ && newsHTMLView_->isShown());
}

void KxNews::newsHTMLViewDidFinishLoading(KxHTMLNewsViewController& screen) {
    // A screen that was replaced can still finish its load late; only the one held now may end the
    // check and alert the delegate.
    if (newsHTMLView_.get() != &screen) return;
    setNewsLoadStep("news-cached");
    // The check is ended before the delegate is told, because the delegate may ask for pending
    // news from within that call.
    setNewsCheckEnded();
    gotNewSplashScreenData();
}

void KxNews::newsVideoViewDidFinishLoading(KxVideoNewsViewController& screen) {
    if (videoNewsView_.get() != &screen) return;
    setNewsLoadStep("news-cached");
    setNewsCheckEnded();
    gotNewSplashScreenData();
}

void KxNews::gotNewSplashScreenData() {
    // A news screen was already shown since the last reset, so the delegate is not told and the
    // reason is reported instead.
    if (didShowNewsDialog_) {
        KxEventReporting::logEvent("no-imp", KxNewsState::getNewsSplashItem(),
                                   json{{"reason", "already-shown"}, {"desc", "gotNewSplashScreenData"}}, true);
        return;
    }
    if (auto d = delegate()) d->VandrelNewsNewSplashScreenReady();
}

void KxNews::didCloseDialogForHTMLNewsView(KxHTMLNewsViewController& screen) {
    // A copy of the shared pointer, so the item outlives whatever the calls below do to the
    // screen.
    auto item = screen.newsItem();
    rememberNewsShown(item);
    didClickOnNewsCloseButton(item);
    didCloseDialogForNewsItem(item);
    // A screen other than the held one gets the same bookkeeping but leaves the member alone.
    if (newsHTMLView_.get() == &screen) {
        // The screen may be the one calling: it goes at the end of this turn.
        auto keep = std::move(newsHTMLView_);
        // The task does nothing; its capture is what holds the screen until the task itself is
        // destroyed.
        foundation::TaskRunner::main().post([keep] {});
    }
}

void KxNews::didCloseDialogForVideoNewsView(KxVideoNewsViewController& screen) {
    auto item = screen.videoNews();
    rememberNewsShown(item);
    didClickOnNewsCloseButton(item);
    didCloseDialogForNewsItem(item);
    if (videoNewsView_.get() == &screen) {
        // The same postponed release as for the HTML screen, since this screen may also be the
        // caller.
        auto keep = std::move(videoNewsView_);
        foundation::TaskRunner::main().post([keep] {});
    }
}

void KxNews::rememberNewsShown(const ItemPtr&) { removeNewsSplashDict(); }

void KxNews::removeNewsSplashDict() {
    // Example: item A is on screen when item B arrives and overwrites the splash file. Closing A
    // must not delete B, so the file stays while the flag is set.
    if (splashScreenUpdated_) return;
    std::error_code ec;
    // The error_code form does not throw, and a file that is already gone is no error.
    fs::remove(dataSplashFilePath(), ec);
}

void KxNews::didCloseDialogForNewsItem(const ItemPtr&) {
    setNewsLoadStep("news-closed");
    // The delegate is told while parentView_ and the closing screen are still held; both are let
    // go afterwards.
    if (auto d = delegate(); d && d->respondsToVandrelNewsDidClose()) d->VandrelNewsDidClose();
    parentView_.reset();
}

void KxNews::logNewsEvent(const std::string& word, const ItemPtr& item) {
    std::string appId = item && item->newsAppId() ? *item->newsAppId() : "";
    // The word "close" and the app id "42" give "close 42"; without an app id the space at the end
    // remains.
    KxAppsGrid::analyticsHook().analyticsEvent("NewsScreen", json{{"selected", word + " " + appId}});
}

// Tries the delegate first, then the SMS sheet, then the outside link. False is returned only on
// the SMS path, where the composer is presented over parent; having nothing to open counts as done
// and gives true.
bool KxNews::openNewsUrl(const ItemPtr& item, ui::ViewController& parent) {
    if (!item || !item->newsActionUrl()) return true;
    if (auto d = delegate()) {
        // Only an explicit true ends the handling here; false or no answer goes on to the link.
        if (auto handled = d->handleKxNewsItemAction(item); handled && *handled) return true;
    }
    if (auto text = getSmsMsgFromUrl(item->newsActionUrl())) {
        showSmsWithMSg(*text, parent, {}, std::string("news"), item->newsActionUrl());
        return false;
    }
    // A server's link: only web and mail links leave the app.
    KxHttpProxyHelper::openOutsideLink(*item->newsActionUrl(), "News");
    return true;
}

void KxNews::appNewsDidPreventLinkOpenWithUrl(const std::string& url, KxHTMLNewsViewController& screen) {
    if (auto d = delegate()) d->appNewsDidPreventLinkOpenWithUrl(url, screen);
}

void KxNews::sendImpressionTrackingForUrl(const Text& url) {
    if (!url || url->empty()) return;
    auto request = KxAsyncHttpRequest::initWithStringURL(*url);
    // The request only has to reach the server, so its answer is ignored.
    request->setCallbackSelector([](KxAsyncHttpRequest&) {});
    request->sendRequest();
}

// --- in-app news alert ---

bool KxNews::checkIfInAppNewsAlertToShow() {
    // Showing the alert sends an impression and accepting it opens a link; both need the network.
    if (!KxReachabilityObserver::sharedObserver().hasInternetReachability()) return false;
    auto& grid = KxAppsGrid::sharedAppsGrid();
    const auto& text = grid.inAppNewsAlertText();
    const auto& url = grid.inAppNewsAlertURL();
    // Each alert is known by its URL: once that URL has been answered, the alert stays away even
    // if its text changes.
    if (!text || !url || didShowThisURL(*url)) return false;
    handleInAppNewsAlertImpression();
    const std::string no = foundation::localizedString("NO");
    const std::string yes = foundation::localizedString("YES");
    auto d = delegate();
    // A delegate that draws the alert itself has to pass the answer to
    // newsAlertDidDismissWithButtonIndex, since only there is the URL remembered; otherwise the
    // alert comes back at the next check.
    if (d && d->respondsToVandrelNewsDisplayAlert()) {
        d->VandrelNewsDisplayAlertWithText(*text, no, yes);
    } else {
        auto alert = std::make_shared<ui::AlertView>("", *text, weak_from_this(), no, std::vector<std::string>{yes});
        // The tag is what alertViewDidDismissWithButtonIndex uses to tell this alert from others.
        alert->setTag(kNewsAlertTag);
        alert->show();
        newsAlert_ = alert;
    }
    return true;
}

void KxNews::handleInAppNewsAlertImpression() {
    sendImpressionTrackingForUrl(KxAppsGrid::sharedAppsGrid().inAppNewsAlertImpressionURL());
}

void KxNews::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int index) {
    if (alert.tag() == kNewsAlertTag) newsAlertDidDismissWithButtonIndex(index);
}

void KxNews::newsAlertDidDismissWithButtonIndex(int index) {
    auto& grid = KxAppsGrid::sharedAppsGrid();
    if (auto url = grid.inAppNewsAlertURL()) {
        // Saved before the index is looked at, so NO keeps the alert from returning just as YES
        // does.
        saveShownUrl(*url);
        // Index 1 is YES, the first title after the NO button; every other index counts as a
        // refusal.
        if (index == 1) {
            KxAppsGrid::analyticsHook().analyticsEvent("PromoUrl", json{{"accepted", "yes"}, {"url", *url}});
            // The click URL is preferred for opening, while the saved address remains the alert
            // URL, which is the one didShowThisURL looks up.
            const auto& click = grid.inAppNewsAlertClickURL();
            KxHttpProxyHelper::openOutsideLink(click && !click->empty() ? *click : *url, "News alert");
        } else {
            KxAppsGrid::analyticsHook().analyticsEvent("PromoUrl", json{{"accepted", "no"}});
        }
    }
    // Reached even when the grid no longer has an alert URL, so the delegate learns of the close
    // in either case.
    closeNewsAlert();
}

void KxNews::closeNewsAlert() {
    if (auto d = delegate()) d->didCloseNewsAlert();
}

void KxNews::loadShownNewsURLs() {
    // The set is created before the file is read: a missing or malformed file then leaves an empty
    // set, and later lookups do not read the disk again.
    shownNewsUrls_.emplace();
    auto list = foundation::PropertyList::readFile(shownUrlsFilePath());
    if (!list || !list->is_array()) return;
    for (const auto& v : *list)
        if (v.is_string()) shownNewsUrls_->insert(v.get<std::string>());
}

bool KxNews::didShowThisURL(const std::string& url) {
    if (!shownNewsUrls_) loadShownNewsURLs();
    return shownNewsUrls_->count(url) > 0;
}

void KxNews::saveShownUrl(const json& url) {
    // Takes any JSON value, but only strings are remembered.
    if (!url.is_string()) return;
    if (!shownNewsUrls_) loadShownNewsURLs();
    // second is true only for a URL that was not in the set yet, so a repeated one does not
    // rewrite the file.
    if (shownNewsUrls_->insert(url.get<std::string>()).second) saveShownNewsURLs();
}

void KxNews::saveShownNewsURLs() {
    json list = json::array();
    if (shownNewsUrls_)
        for (const auto& u : *shownNewsUrls_) list.push_back(u);
    // Written whole or not at all: a torn file would forget every URL and
    // bring back alerts the user already answered.
    if (auto written = foundation::PropertyList::writeFile(list, shownUrlsFilePath()); written.isError())
        foundation::Log::write("News: the shown alert addresses could not be saved: " + written.error().message);
}

// --- SMS links ---

namespace {
constexpr const char* kSmsScheme = "kxmsg://";
constexpr const char* kRedirectKey = "redirectUrl=";

// The decoded "kxmsg://" link behind the first "redirectUrl=" piece of an
// "http://" link's query that leads to one.
std::optional<std::string> smsLinkOfClickLink(const std::string& url) {
    if (!foundation::startsWith(url, "http://")) return std::nullopt;
    auto q = url.find('?');
    if (q == std::string::npos) return std::nullopt;
    std::string query = url.substr(q + 1);
    size_t pos = 0;
    while (pos <= query.size()) {
        auto amp = query.find('&', pos);
        std::string piece = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        if (foundation::startsWith(piece, kRedirectKey)) {
            auto decoded = KxURLUtils::decodeURL_UTF8EncodedString(piece.substr(std::string(kRedirectKey).size()));
            // A redirect that leads elsewhere does not end the search; the next piece is tried.
            if (decoded && foundation::startsWith(*decoded, kSmsScheme)) return decoded;
        }
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return std::nullopt;
}
}  // namespace

KxNews::Text KxNews::getSmsMsgFromUrl(const Text& url) {
    if (!url) return std::nullopt;
    // 8 is the length of kSmsScheme and has to change with it, here and in the next line.
    if (foundation::startsWith(*url, kSmsScheme)) return KxURLUtils::decodeURL_UTF8EncodedString(url->substr(8));
    // The link was decoded once as a query value, and its text is encoded in its own right, so it
    // is decoded a second time: "%2520" becomes "%20" and then a space.
    if (auto link = smsLinkOfClickLink(*url)) return KxURLUtils::decodeURL_UTF8EncodedString(link->substr(8));
    return std::nullopt;
}

bool KxNews::mustDoClickCountRequest(const Text& url) { return url && smsLinkOfClickLink(*url).has_value(); }

bool KxNews::canUseSmsView() { return services::MessageComposer::canSendText(); }

void KxNews::showSmsWithMSg(const std::string& text, ui::ViewController& parent,
                            std::weak_ptr<services::MessageComposeDelegate> composerDelegate,
                            const Text& analyticsSource, const Text& originalUrl) {
    // Without text messaging nothing is presented, no event is sent and no click is counted.
    if (!canUseSmsView()) return;
    auto composer = std::make_shared<services::MessageComposer>();
    composer->setBody(text);
    composer->setDelegate(std::move(composerDelegate));
    parent.presentViewController(composer, false);
    ui::Application::shared().setStatusBarHidden(true, false);
    if (analyticsSource) KxAppsGrid::analyticsHook().analyticsEvent("smsOpened", json{{"source", *analyticsSource}});
    if (originalUrl && mustDoClickCountRequest(originalUrl)) {
        // One request counts the click; its redirect leads to the SMS link
        // itself and is not followed.
        auto request = KxAsyncHttpRequest::initWithStringURL(*originalUrl);
        request->setIsContentTypeJSON(false);
        request->setRedirectDisabled(true);
        request->setCallbackSelector([](KxAsyncHttpRequest&) {});
        request->sendRequest();
    }
}
