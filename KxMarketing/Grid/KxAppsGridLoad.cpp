// The grid client's load sequence: the start-up entry, the refresh rule,
// the request chain that alternates between the primary and the fallback
// host, the load end, and the file of the last grid.
#include <cmath>
#include <filesystem>
#include <iterator>

#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridInstalls.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/Grid/KxNewsState.h"
#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/Net/KxReachabilityObserver.h"
#include "KxMarketing/Utils/KxFileLib.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Given to an untagged request that opens the session. It has to match the first text in
// nextChainTag, or that request would fall outside the retry chain and its failure would end the
// load at once.
constexpr const char* kFirstTag = "1st_req";
constexpr double kRequestTimeout = 30.0;
constexpr double kDevelopmentRequestTimeout = 60.0;

// The tag of the next attempt of a request chain; none after the fourth.
std::optional<std::string> nextChainTag(const std::string& tag) {
    // A failed attempt is followed by the next tag, so a chain that starts at "1st_req" makes at
    // most four requests.
    if (tag == "1st_req") return "2nd_req";
    if (tag == "2nd_req") return "3rd_req";
    if (tag == "3rd_req") return "4th_req";
    return std::nullopt;
}

// "4th_req" has no successor, so it is named here. It still belongs to the chain: it asks for news
// and its failure switches the host.
bool isChainTag(const std::string& tag) { return tag == "4th_req" || nextChainTag(tag).has_value(); }

bool internetReachable() { return KxReachabilityObserver::sharedObserver().hasInternetReachability(); }

// The news-funnel error report for the waiting news item.
void reportNewsError(const KxAppsGrid& grid, const std::string& reason, bool onlyIfNetConnection) {
    // With the flag set, a failure while offline is not reported, since the missing connection
    // explains it.
    if (onlyIfNetConnection && !internetReachable()) return;
    foundation::NotificationCenter::defaultCenter().post(KxAppsGrid::kGridNewsErrorNotification, &grid,
                                                         json{{"reason", reason}});
}

std::string joinIds(const std::vector<std::string>& ids) {
    std::string text;
    for (const auto& id : ids) {
        if (!text.empty()) text += ",";
        text += id;
    }
    return text;
}

// resetGridShownTime stores this value and canShowGridAfterMinTimeInterval compares against it.
// Both must keep using the same scale, or the difference is no longer plain seconds.
double seconds2001() { return foundation::Clock::now() - foundation::kReferenceDate1970; }

}  // namespace

// --- notices and the file ---

void KxAppsGrid::postGridHasBeenLoadedNotification() { postGridHasBeenLoadedNotification(false); }

void KxAppsGrid::postGridHasBeenLoadedNotification(bool isCached) {
    // The install records are brought up to date before the notice goes out, so observers that
    // read them see the apps of the current grid.
    KxAppsGridInstalls::sharedInstalls().updateInstalledAppsWithLocalGridApps(allGridItems(), true);
    foundation::NotificationCenter::defaultCenter().post(kGridHasBeenLoadedNotification, nullptr,
                                                         json{{"isCached", isCached}});
}

bool KxAppsGrid::saveGridData(const std::string& bytes) {
    // The bytes are wrapped as JSON binary, which has no text encoding rules. Both notices carry
    // this same object, but the file is written from the argument, so a change an observer makes
    // to the object does not reach the disk.
    auto data = std::make_shared<json>(json{{"gData", json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))}});
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.post(foundation::Notification{kGridWillBeSavedNotification, nullptr, nullptr, data});
    const std::string path = dataFilePath();
    // One result carries the outcome of both steps: the write is tried only once the folder
    // exists, and either error ends in the log and a false return, without the "saved" notice.
    auto written = foundation::createFolders(fs::path(path).parent_path());
    if (written.hasValue()) written = foundation::writeFileAtomically(path, bytes);
    if (written.isError()) {
        foundation::Log::write("The grid could not be saved: " + written.error().message);
        return false;
    }
    // The file's date is the grid's age, on the same clock as every check.
    KxFileLib::touchFile(path);
    KxUtils::addSkipBackupAttributeToItemAtPath(path);
    center.post(foundation::Notification{kGridWasSavedNotification, nullptr, nullptr, data});
    return true;
}

// Ages the file instead of removing it. The cached grid stays readable while
// updateGridItemsIfNeeded finds it too old.
void KxAppsGrid::invalidateLastCheckDate() { KxFileLib::setOldFileDate(dataFilePath()); }

void KxAppsGrid::deleteGridFile() {
    // The error code form keeps a failed removal from throwing.
    std::error_code ec;
    fs::remove(dataFilePath(), ec);
}

// Starts no request. The aged dates take effect at the next check, which still respects
// kMinCheckInterval.
void KxAppsGrid::pushForceGridNewsRefresh() {
    invalidateLastCheckDate();
    KxNewsState::invalidateLastCheckDate();
}

void KxAppsGrid::cleanAppIfAppVersionChanged() {
    const std::string path = KxUtils::documentsPath(kAppVersionFileName);
    const std::string version = KxAppsGridItem::getAppVersion();
    // A version file that is missing or unreadable counts as a changed version, so a first launch
    // goes through the cleaning too.
    if (auto stored = foundation::readFile(path); stored.hasValue() && *stored == version) return;
    // The flag makes the next updateGridItemsIfNeeded skip both the age test and the minimum
    // interval. Deleting the file alone would leave that interval in force.
    sharedAppsGrid().setForceGridRefreshFlag(true);
    deleteGridFile();
    // Not written: the next launch cleans again, which costs only a download.
    auto written = foundation::createFolders(fs::path(path).parent_path());
    if (written.hasValue()) written = foundation::writeFileAtomically(path, version);
    if (written.isError()) foundation::Log::write("The app's version is not kept: " + written.error().message);
}

bool KxAppsGrid::canShowGridAfterMinTimeInterval(double seconds) {
    // A stored time below 100 counts as "not closed yet" and allows the grid. Otherwise the wait
    // must be exceeded: closed at 1000 with an interval of 60, the answer is false at 1060 and
    // true just after.
    double closed = foundation::UserDefaults::standard().doubleForKey(kGridClosedDefaultsKey);
    return closed < 100 || seconds2001() - closed > seconds;
}

void KxAppsGrid::resetGridShownTime() {
    foundation::UserDefaults::standard().setDouble(seconds2001(), kGridClosedDefaultsKey);
}

// --- start-up and the refresh rule ---

void KxAppsGrid::startUpGridLoadSequence() {
    // The file is read only when no grid is in memory. It may yield nothing, so the groups are
    // tested again before the layout step.
    if (!appsGridGroups()) {
        updateAppsGridFromFile();
        if (appsGridGroups()) updateGridItemsAccordingToOrientation();
    }
    foundation::NotificationCenter::defaultCenter().post(kGridSessionStartNotification, this);
    updateGridItemsIfNeeded();
    // With a request in flight, gridLoadDone posts the notice when the load ends. This branch
    // covers the cases without one: the grid is still fresh, the device is offline or the request
    // could not start.
    if (!gridUpdateInProgress_) {
        postGridHasBeenLoadedNotification(false);
        preloadGridItemImages();
    }
    isStartUpGridLoadSequenceDone_ = true;
}

namespace {

// A cached grid that cannot be used (not UTF-8, not a JSON object) is as
// good as none.
bool cachedGridUsable(const std::string& path) {
    std::error_code ec;
    // The size is checked before reading, so an empty or oversized file is turned down without
    // loading it. The limit goes to readFile as well, because the file could change between the
    // two calls.
    auto size = fs::file_size(path, ec);
    if (ec || size == 0 || size > KxAppsGrid::kMaxDocumentBytes) return false;
    auto bytes = foundation::readFile(path, KxAppsGrid::kMaxDocumentBytes);
    if (bytes.isError() || !foundation::isValidUtf8(*bytes)) return false;
    return KxAppsGrid::gridDictionaryFromText(*bytes).hasValue();
}

}  // namespace

void KxAppsGrid::updateGridItemsIfNeeded() {
    const std::string path = dataFilePath();
    auto modified = KxFileLib::getFileModificationDate(path);
    // The tests run from cheap to costly, so the cached file is parsed only if its date is
    // acceptable. The absolute difference makes a file dated far in the future stale too, as after
    // the clock was set back. The last test fetches again when there is no news splash, the stored
    // grid did not come over wifi and wifi is now available.
    bool stale = !modified || std::fabs(*modified - foundation::Clock::now()) > appsGridRefreshInterval() ||
                 !cachedGridUsable(path) ||
                 (!KxNewsState::hasNewsSplashDict() &&
                  !foundation::UserDefaults::standard().boolForKey(kViaWifiDefaultsKey) &&
                  KxReachabilityObserver::sharedObserver().hasWifiInternetReachability());
    // lastDateCheck_ moves with each attempt, successful or not, so a stale grid does not cause a
    // request at each call while the server keeps failing.
    bool due = stale && !(std::fabs(now2001() - lastDateCheck_) < kMinCheckInterval);
    // A forced refresh passes over both the staleness and the interval. The flag is cleared first,
    // so it serves one call.
    if (forceGridRefreshFlag_) {
        forceGridRefreshFlag_ = false;
        updateGridItems(std::nullopt);
        return;
    }
    if (due)
        updateGridItems(std::nullopt);
    else
        KxHttpProxyHelper::checkIfPrimaryAddressReachable();
}

void KxAppsGrid::preloadGridItemImages() {
    for (const auto& item : allGridItems()) item->preloadIconImageFromDisk();
}

// --- one request ---

void KxAppsGrid::updateGridItems(const Text& tag) {
    // Leaves before lastDateCheck_ is set, so an offline attempt does not use up the minimum
    // interval.
    if (!internetReachable()) return;
    // One grid request at a time: a forced refresh does not double one in
    // flight, whose answer serves it as well.
    if (gridUpdateInProgress_) return;
    auto& news = KxNewsState::shared();
    if (!news.loadStep()) news.setLoadStep("grid-check");
    // A check started here has to be ended on the paths that give up: the failed start below,
    // cancelGridRequest and the failure branch of gridLoadDone.
    news.setNewsCheckStarted();

    // Must be read before the counters go up, otherwise no request would count as the first.
    const bool firstOfSession = gridRequestsCounterPerSession_ == 0;
    ++gridRequestsCounter_;
    ++gridRequestsCounterPerSession_;
    // Retries bring their own tag and the first request of a session gets "1st_req". A later
    // untagged request keeps an empty tag: it asks for no news, and a failure neither switches the
    // host nor retries.
    Text textTag = tag;
    if (!textTag && firstOfSession) textTag = kFirstTag;
    const bool getNews = textTag && isChainTag(*textTag);

    const std::string url = createGridUrlWithParams(appsGridBaseURL(), KxAppsGridItem::getAppURLScheme(), getNews);
    lastDateCheck_ = now2001();

    auto request = KxAsyncHttpRequest::initWithURL(url, "POST", true);
    // The grid holds the request through gridUpdateInProgress_, so a strong reference in the
    // callback would form a cycle.
    std::weak_ptr<KxAppsGrid> weak = weak_from_this();
    request->setCallbackSelector(foundation::bindWeak(
        weak, [](auto& self, KxAsyncHttpRequest& finished) { self.updateGridItemsCallback(finished); }));
    request->setTimeoutInterval(KxHttpProxyHelper::isDevelGAEUsed() ? kDevelopmentRequestTimeout : kRequestTimeout);
    request->setAcceptEncodingGZip(true);
    // The tag and the number travel with the request, and the callback reads them back from there.
    // The members may have moved on by then.
    request->setRequestIdStr(textTag.value_or(""));
    request->setRequestId(gridRequestsCounter_);

    // Sends the ids of installed apps, for example "ia=kxa,kxb". The list is refreshed from the
    // grid's items first; without any items the body stays "ia=".
    std::string body = "ia=";
    if (!allGridItems().empty()) {
        auto& installs = KxAppsGridInstalls::sharedInstalls();
        installs.updateInstalledAppsWithLocalGridApps(allGridItems(), false);
        body += joinIds(installs.getInstalledAppsArray());
    }

    // Stored before sending, because updateGridItemsCallback accepts only the request held here
    // and would drop an answer that came during the send.
    gridUpdateInProgress_ = request;
    if (!request->sendRequestWithBody(body)) {
        // Could not start: no request is in flight and the check is over.
        gridUpdateInProgress_.reset();
        news.setNewsCheckEnded();
        news.setDidEndNewNewsRequest(true);
        return;
    }
    news.setDidStartNewNewsRequest(true);
}

void KxAppsGrid::cancelGridRequest() {
    // Without a request in flight the news state is left untouched. After the reset below, a late
    // callback no longer matches and is ignored.
    if (!gridUpdateInProgress_) return;
    KxNewsState::shared().setNewsCheckEnded();
    gridUpdateInProgress_->cancelRequest();
    gridUpdateInProgress_.reset();
}

void KxAppsGrid::updateGridItemsCallback(KxAsyncHttpRequest& request) {
    // Only the request in flight finishes a load: a cancelled or replaced
    // one ends nothing.
    if (gridUpdateInProgress_.get() != &request) return;
    const bool success = request.isHTTPSuccess();
    const std::string& tag = request.requestIdStr();

    // Each failed chain attempt flips the host. From the primary, the four attempts go primary,
    // fallback, primary, fallback, and the last failure flips back, so the next load begins where
    // this chain began.
    if (!success && isChainTag(tag)) {
        if (KxHttpProxyHelper::isProxyFallbackActive()) {
            KxHttpProxyHelper::setProxyFallbackActive(false);
        } else {
            KxHttpProxyHelper::setLastPrimaryPingCheckToNow();
            KxHttpProxyHelper::setProxyFallbackActive(true);
        }
        if (auto next = nextChainTag(tag)) {
            auto failed = gridUpdateInProgress_;  // kept alive while its callback runs
            // updateGridItems returns at once while a request is held, so the failed one has to be
            // released before the next attempt.
            gridUpdateInProgress_.reset();
            updateGridItems(next);
            if (gridUpdateInProgress_) return;
            // The next attempt could not start: the chain ends here, failed.
        }
    }

    // Numbers rise with each request. Once number 5 has succeeded, a late number 4 is dropped,
    // while 5 itself passes because the comparison is strict.
    const std::int32_t id = request.requestId();
    if (success && id > gridRequestsMaxIdCompleted_) gridRequestsMaxIdCompleted_ = id;
    if (id < gridRequestsMaxIdCompleted_) {
        // An older request than one that already succeeded: its bytes or its
        // failure would only undo the newer grid.
        gridUpdateInProgress_.reset();
        return;
    }

    if (success) {
        // A success without data is passed on as an empty text, not as none, so it goes through
        // the document check like other answers.
        auto bytes = request.receivedData();
        // Read from the URL that was sent, since the connection may have changed while the request
        // ran.
        const bool viaWifi = request.urlStr().find("wifi=true") != std::string::npos;
        gridLoadDone(std::nullopt, std::nullopt, bytes ? Text(*bytes) : Text(std::string()), viaWifi);
    } else {
        gridLoadDone(request.getErrorString(), std::nullopt, std::nullopt, false);
    }
}

// --- the load end ---

void KxAppsGrid::gridLoadDone(const Text& error, const Text& zipExtractPath, bool gridViaWifi) {
    // An unreadable file leaves the data unset, which the four-argument form treats as a failed
    // load with the reason "grid-zip-extract".
    Text data;
    if (!error && zipExtractPath) {
        if (auto bytes = foundation::readFile(*zipExtractPath); bytes.hasValue()) data = bytes.releaseValue();
    }
    gridLoadDone(error, zipExtractPath, data, gridViaWifi);
}

void KxAppsGrid::gridLoadDone(const Text& error, const Text& zipExtractPath, const Text& data, bool gridViaWifi) {
    // Has to be asked before saveGridData creates the file, or a first successful load would not
    // be recognised as one.
    const bool firstGrid = !gridFileExists();
    bool fresh = false;
    if (data) {
        std::optional<json> dict;
        // The document is checked in full before anything is replaced, so a refused one leaves the
        // grid in memory and the file as they were.
        auto parsed = foundation::isValidUtf8(*data)
                          ? gridDictionaryFromText(*data)
                          : foundation::ErrorOr<json>(
                                foundation::Error{kErrorDomain, kDocumentNotJSON, "The grid document is not UTF-8."});
        if (parsed.hasValue())
            dict = parsed.releaseValue();
        else
            foundation::Log::write("Grid document refused: " + parsed.error().message);
        if (dict) {
            // updateGridItemsIfNeeded reads this later to decide whether a wifi connection
            // justifies a new fetch.
            foundation::UserDefaults::standard().setBool(gridViaWifi, kViaWifiDefaultsKey);
            updateAppsGridWithJSONStr(*data, false, dict);
            saveGridData(*data);

            // Cleared first, so that a true value two lines on can only come from the button image
            // call for the new grid.
            setGridImageExistsOnDisk(false);
            bool gridDisabled = false;
            getGridItemButtonImage(allGridItems(), false, &gridDisabled);
            if (gridImageExistsOnDisk()) notifyGridButtonChanged();
            // Item icons are fetched only if the grid is not shown as HTML and the button call did
            // not report it disabled.
            if (!canShowHTMLGrid() && !gridDisabled)
                for (const auto& item : allGridItems()) item->loadIconImageForIconUrl();

            usageTimeGridUpdateSuccess();
            KxAppsGridInstalls::sharedInstalls().updateInstalledAppsWithServerGridApps(allGridItems());
            updateGridItemsCallbackSuccess(firstGrid);
            KxHttpProxyHelper::checkIfPrimaryAddressReachable();
            fresh = true;
        } else {
            // Reported even when offline, because a document did arrive and the connection is not
            // the cause.
            reportNewsError(*this, "grid-parse-dl", false);
        }
    }
    // Reached without data as well as with a refused document. The path argument tells whether an
    // archive or a plain download failed.
    if (!fresh) {
        usageTimeGridUpdateFailure();
        updateGridItemsCallbackFailed(firstGrid);
        reportNewsError(*this, zipExtractPath ? "grid-zip-extract" : "grid-load", true);
        KxNewsState::shared().setNewsCheckEnded();
    }
    KxNewsState::shared().setDidEndNewNewsRequest(true);
    // Released before the notice, so an observer that asks for a new load is not turned away by
    // the one just finished.
    gridUpdateInProgress_.reset();
    postGridHasBeenLoadedNotification(!fresh);
}

// --- the player id ---

void KxAppsGrid::deleteCurrentPlayerIdAndGrid() {
    auto& defaults = foundation::UserDefaults::standard();
    // Without a stored status, shouldSendPushTokenUpdate answers true unless a registration is
    // running, so the token is registered again for the next player.
    defaults.removeObjectForKey(kPushLastStatusDefaultsKey);
    defaults.removeObjectForKey(kPlayerIdDefaultsKey);
    setCurrentPlayerId(std::nullopt);
    // Cancelling comes before the file is deleted, so the old player's answer cannot arrive later
    // and write the file again. Clearing the session count lets the next request start as
    // "1st_req" with news.
    cancelGridRequest();
    clearRequestsCounterPerSession();
    deleteGridFile();
}

void KxAppsGrid::setPlayerId(const Text& playerId) {
    // The id in memory counts first, then the stored one. Setting the same id again changes
    // nothing, so a player who returns after a restart keeps the cached grid.
    Text current = currentPlayerId();
    if (!current) current = foundation::UserDefaults::standard().stringForKey(kPlayerIdDefaultsKey);
    if (playerId == current) return;
    if (!playerId) {
        if (current) deleteCurrentPlayerIdAndGrid();
        return;
    }
    // Must run before the new id is stored, because it removes the same key.
    deleteCurrentPlayerIdAndGrid();
    setCurrentPlayerId(playerId);
    foundation::UserDefaults::standard().setString(*playerId, kPlayerIdDefaultsKey);
    // The old status is gone by now, so with push enabled and a token known, the first pass can
    // send the token with the new id at once.
    monitorPushNotificationStatusForSomeTime();
}
