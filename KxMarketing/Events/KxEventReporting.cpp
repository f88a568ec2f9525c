/*
 * Queues reports about the news item and sends them one at a time, dropping a report that keeps
 * failing. logEvent checks that reporting is on and the queue has room, builds the report and
 * gives it to addEventToQueue, which saves before it sends. sendNextEventToGAE picks the oldest
 * report and sendEventToGAE starts its request; the answer, or a failed start, schedules the next
 * pick, so one call can drain the queue. isSendingEvent_ holds back a second request meanwhile,
 * and sessionRetryCount_ halts the chain after repeated failures until startSession clears it.
 */
#include "KxMarketing/Events/KxEventReporting.h"

#include <algorithm>
#include <ctime>
#include <fstream>

#include "KxMarketing/Events/KxSessionCounter.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/Grid/KxNewsState.h"
#include "KxMarketing/Grid/KxMakerHosts.h"
#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "KxMarketing/Net/KxReachabilityObserver.h"
#include "KxMarketing/Utils/KxLocalizationLib.h"
#include "KxMarketing/Utils/KxUIDeviceHardware.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Context.h"

using json = nlohmann::json;

namespace {

// The shared object of the app context, none until the first session starts.
struct Shared {
    KxEventReporting::Ptr reporting;
};

// Returned by reference so that startSession can fill the slot.
KxEventReporting::Ptr& sharedStorage() { return foundation::Context::current().object<Shared>().reporting; }

bool internetReachable() { return KxReachabilityObserver::sharedObserver().hasInternetReachability(); }

KxAppsGrid::Text gridReportingUrl() {
    if (!KxAppsGrid::hasSharedAppsGrid()) return std::nullopt;
    return KxAppsGrid::sharedAppsGrid().newsReportingUrl();
}

bool newsDebugMode() { return KxNewsState::shared().debugMode(); }

// "2023-11-14 22:13:20 +0000".
std::string dateText(double seconds) {
    // The fraction of a second is cut off. gmtime_r gives UTC, which the fixed "+0000" in the
    // format relies on.
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buf;
}

}  // namespace

KxEventReporting::KxEventReporting() { eventsToSend_.reserve(10); }

KxEventReporting::~KxEventReporting() = default;

KxEventReporting::Ptr KxEventReporting::sharedReporting() { return sharedStorage(); }

// Clearing both lets a new session send again after the last one stopped at the failure limit.
void KxEventReporting::resetSessionParams() {
    isSendingEvent_ = false;
    sessionRetryCount_ = 0;
}

// --- archive ---

json KxEventReporting::encodeWithCoder() const {
    json items = json::array();
    for (const auto& item : eventsToSend_) items.push_back(item->encodeWithCoder());
    return {{"ea", std::move(items)}};
}

KxEventReporting::Ptr KxEventReporting::initWithCoder(const json& a) {
    auto reporting = std::make_shared<KxEventReporting>();
    if (!a.is_object()) return reporting;
    if (auto it = a.find("ea"); it != a.end() && it->is_array()) {
        for (const auto& element : *it) {
            // Compared with > as in logEvent, so up to 51 reports are loaded, as many as logEvent
            // lets into the queue.
            if (reporting->eventsToSend_.size() > kMaxQueuedReports) break;
            if (auto item = KxEventReportingItem::initWithCoder(element)) reporting->eventsToSend_.push_back(item);
        }
    }
    return reporting;
}

// --- leaving ---

void KxEventReporting::appWillExit(bool enteredBackground) {
    auto news = KxNewsState::getNewsSplashItem();
    if (!news || !internetReachable()) return;
    std::string step = KxNewsState::shared().loadStep().value_or("startup");
    json params = {{"step", step}, {"reason", enteredBackground ? "bg" : "exit"}};
    // Only this step has a start to measure from, the time the news was shown.
    if (step == "news-show")
        params["duration"] = KxUtils::getDurationStringInMs(foundation::Clock::now() - KxNewsState::shared().newsShownTime());
    // Queued and saved without starting a request; the report goes out with a later send.
    logEvent("exit", news, params, false);
}

// --- class operations ---

bool KxEventReporting::startSession() {
    if (!sharedStorage()) {
        // Loaded once per run; later sessions keep the same objects, so a request still out can
        // find its report by pointer.
        sharedStorage() = loadEvents();
        sharedStorage()->initEventsReporting();
    }
    // Must come before the send, which returns at once while the failure count is over the limit.
    sharedStorage()->resetSessionParams();
    sharedStorage()->sendNextEventToGAE();
    return true;
}

KxEventReporting::Text KxEventReporting::getReportingId() {
    if (!KxAppsGrid::hasSharedAppsGrid()) return std::nullopt;
    return KxAppsGrid::sharedAppsGrid().newsReportingId();
}

// Asked when a report is raised and again when it is sent, as the grid's URL may have changed in
// between.
bool KxEventReporting::isReportingEnabled() {
    auto url = gridReportingUrl();
    return url && !url->empty() && KxMakerHosts::isMakerUrl(url);
}

void KxEventReporting::writeToDebugLog(const std::string& text) {
    std::ofstream out(KxUtils::documentsPath(kDebugLogFileName), std::ios::binary | std::ios::app);
    out << text;
}

// --- queue and sending ---

json KxEventReporting::getStandardReportingParams() const {
    // Read when logEvent raises the report, so "wifi" and the rest describe that moment and not
    // the time of sending.
    const auto& device = foundation::DeviceProfile::current();
    return {
        {"uid", KxUtils::appUUID()},
        {"appId", KxAppsGridItem::getAppURLScheme()},
        {"v", foundation::Bundle::main().version()},
        {"wifi", KxReachabilityObserver::sharedObserver().hasWifiInternetReachability() ? "true" : "false"},
        {"jb", KxUtils::isJailBroken() ? "1" : "0"},
        {"lv", kLibraryVersion},
        {"model", KxUIDeviceHardware::platform()},
        {"os", device.systemVersion},
        {"lc", KxLocalizationLib::getUserLanguageSetting()},
    };
}

void KxEventReporting::addEventToQueue(const ItemPtr& item, bool shouldSendNow) {
    if (!item) return;
    eventsToSend_.push_back(item);
    saveEvents(*this);
    if (shouldSendNow) sendNextEventToGAE();
}

// Compares pointers, so only this object leaves, and one that is already gone does no harm. It
// does not save; the callers here do that afterwards.
void KxEventReporting::removeEventFromQueue(const ItemPtr& item) {
    eventsToSend_.erase(std::remove(eventsToSend_.begin(), eventsToSend_.end(), item), eventsToSend_.end());
}

// With a limit of 2, the third failure in a row (3 > 2) stops the run.
bool KxEventReporting::retryLimitReached() const { return sessionRetryCount_ > kSessionRetryLimit; }

void KxEventReporting::sendNextEventToGAE() {
    if (eventsToSend_.empty() || retryLimitReached() || !internetReachable()) return;
    // The report stays at the front while it is sent, so a failing one holds up those behind it
    // until it succeeds or is dropped.
    sendEventToGAE(eventsToSend_.front());
}

void KxEventReporting::sendEventToGAE(const ItemPtr& item) {
    if (isSendingEvent_ || !item) return;
    // Reporting switched off since the report was queued: it waits.
    if (!isReportingEnabled()) return;
    // The check above has shown that the URL is there, which the dereference needs. An "exit"
    // report from a tablet goes to the grid's URL plus "/ipad/exit".
    std::string base = *gridReportingUrl() + "/" +
                       (foundation::DeviceProfile::current().isTablet() ? "ipad" : "iphone") + "/" + item->type();
    // A copy, so neither the session count added here nor the erase for the log touches the stored
    // report.
    json query = item->params();
    query["currentSession"] = item->getCurrentSessionsCountString();
    auto url = KxURLUtils::urlStringWithParameters(base, query);
    auto request = KxAsyncHttpRequest::initWithStringURL(*url);
    request->setTimeoutInterval(kRequestTimeout);
    std::weak_ptr<KxEventReporting> weak = weak_from_this();
    request->setCallbackSelector(foundation::bindWeak(
        weak, [item](auto& self, KxAsyncHttpRequest& finished) { self.sendEventToGAECallback(finished, item); }));
    // Set before the request starts, because requestFailedToStart clears it; set afterwards, it
    // would stay true and block the queue.
    isSendingEvent_ = true;
    if (newsDebugMode()) {
        // The log is the developer's; the user id stays out of it.
        query.erase("uid");
        // The number after "R" is the report's failures so far, so a first attempt is logged as
        // (R0).
        writeToDebugLog(dateText(foundation::Clock::now()) + " (R" + std::to_string(item->retryCount()) + "): " +
                        *KxURLUtils::urlStringWithParameters(base, query) + "\n");
    }
    // A request that cannot start calls nothing back: it fails here.
    if (!request->sendRequest()) requestFailedToStart(item);
}

void KxEventReporting::requestFailedToStart(const ItemPtr& item) {
    // As a failed answer, but the next attempt waits for the usual delay.
    isSendingEvent_ = false;
    countFailedAttempt(item);
    // Goes through the timer because a direct call would nest one send inside another for each
    // failed start.
    performAfter("sendNextEventToGAE", kNextSendDelay, [this] { sendNextEventToGAE(); });
}

void KxEventReporting::sendEventToGAECallback(KxAsyncHttpRequest& request, const ItemPtr& item) {
    isSendingEvent_ = false;
    if (request.isHTTPSuccess()) {
        removeEventFromQueue(item);
        saveEvents(*this);
        // Only failures in a row count towards the run's limit.
        sessionRetryCount_ = 0;
    } else {
        countFailedAttempt(item);
    }
    // Follows success and failure alike. After a failure the same report is tried again unless it
    // was dropped, and the limit check in sendNextEventToGAE ends the chain.
    performAfter("sendNextEventToGAE", kNextSendDelay, [this] { sendNextEventToGAE(); });
}

// A report that keeps failing stops its session at 3 failures. After another startSession in the
// same run, two more make 5 and drop it; the session count is then 2, so the next report still
// gets an attempt.
void KxEventReporting::countFailedAttempt(const ItemPtr& item) {
    ++sessionRetryCount_;
    item->setRetryCount(item->retryCount() + 1);
    if (item->retryCount() >= kItemRetryLimit) removeEventFromQueue(item);
    saveEvents(*this);
}

// --- raising reports ---

void KxEventReporting::logEvent(const std::string& type, const std::optional<KxNewsReportItem>& newsItem,
                                const json& params, bool shouldSendNow) {
    auto shared = sharedStorage();
    // A report raised before the first session, or while reporting is off, is discarded and not
    // kept for later.
    if (!shared || type.empty() || !isReportingEnabled()) return;
    // With 50 queued one more is accepted, making 51; after that, reports are refused until one
    // leaves the queue.
    if (shared->eventsToSend_.size() > kMaxQueuedReports) return;
    auto item = KxEventReportingItem::initWithType(type, newsItem);
    item->addParams(shared->getStandardReportingParams());
    item->addParams(params);
    shared->addEventToQueue(item, shouldSendNow);
}

void KxEventReporting::logEventNoImpForNewsItem(const std::optional<KxNewsReportItem>& newsItem, const json& params) {
    if (!newsItem) return;
    logEvent("no-imp", newsItem, params, true);
}

void KxEventReporting::logEventNoImpForNewsItemWithReason(const std::optional<KxNewsReportItem>& newsItem,
                                                          const std::string& reason) {
    logEventNoImpForNewsItem(newsItem, json{{"reason", reason}});
}

void KxEventReporting::logEventNoImpForCacheNews(const std::string& reason) {
    // Takes the item held at the moment of the call; if there is none, the report is dropped
    // further down.
    logEventNoImpForNewsItemWithReason(KxNewsState::getNewsSplashItem(), reason);
}

void KxEventReporting::logEventErrorForNewsItem(const std::optional<KxNewsReportItem>& newsItem,
                                                const std::string& reason, bool onlyIfNetConnection) {
    // Without the flag an error raised offline is still queued, and waits for a send made with
    // internet. Unlike "no-imp", an error needs no news item.
    if (onlyIfNetConnection && !internetReachable()) return;
    logEvent("error", newsItem, json{{"reason", reason}}, true);
}
