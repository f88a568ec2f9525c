/*
 * Queues app events, keeps them in the archive and posts them in signed batches with a limited
 * number of retries. startSession loads the shared manager, queues the session event and sends;
 * addEvent checks, numbers and saves an event, then may send. sendPendingEvents guards the way to
 * sendEvents, which posts a copy of the queue as a numbered batch; sendEventsCallback then removes
 * that batch's events or hands over to batchFailed. isSendingEvents_ stays true through the retry
 * waits, so no second round starts meanwhile. appWillExit ends the round and keeps the session's
 * length for the next session event.
 */
#include "KxMarketing/Events/KxEventManager.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <unordered_set>

#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/Net/KxReachabilityObserver.h"
#include "KxMarketing/Utils/KxUIDeviceHardware.h"
#include "KxMarketing/Utils/KxURLUtils.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/BindWeak.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/Log.h"

using json = nlohmann::json;

namespace {

// Held by the app context, apart from the manager, so the flags can be set before startSession has
// loaded one.
struct ProcessState {
    KxEventManager::Ptr shared;
    bool rewardedPush = false;
    bool reportingDisabled = false;
    bool sessionReportingDisabled = false;
    bool missingSecretLogged = false;
};

// Per app context; main thread only.
ProcessState& state() { return foundation::Context::current().object<ProcessState>(); }

std::string nowMsString() { return KxUtils::getDurationStringInMs(foundation::Clock::now()); }

std::optional<std::string> signingSecret() {
    return foundation::Config::shared().string(KxEventManager::kSigningSecretConfig);
}

}  // namespace

KxEventManager::KxEventManager() { eventsToSend_.reserve(10); }

KxEventManager::~KxEventManager() = default;

// --- process-wide state ---

void KxEventManager::setRewardedPushInSession() { state().rewardedPush = true; }

bool KxEventManager::rewardedPushInSession() { return state().rewardedPush; }

// Looked at by startSession alone: a manager that is already loaded goes on queueing and sending.
void KxEventManager::disableReporting() { state().reportingDisabled = true; }

// Besides the "new-session" event, this skips the part of appWillExit that records the length,
// saves and clears the rewarded-push flag.
void KxEventManager::disableSessionReporting() { state().sessionReportingDisabled = true; }

KxEventManager::Ptr KxEventManager::sharedManager() { return state().shared; }

// --- archive ---

json KxEventManager::encodeWithCoder() const {
    json events = json::array();
    for (const auto& event : eventsToSend_) events.push_back(event->encodeWithCoder());
    // "eseq" is the next number to give out, not the last one used, so numbering carries on after
    // a reload.
    json a = {{"eseq", currentSeqNum_}, {"ea", std::move(events)}};
    if (prevSessionDuration_) a["psdur"] = *prevSessionDuration_;
    return a;
}

KxEventManager::Ptr KxEventManager::initWithCoder(const json& a) {
    auto manager = std::make_shared<KxEventManager>();
    if (!a.is_object()) return manager;
    if (auto it = a.find("eseq"); it != a.end() && it->is_number_integer()) {
        auto v = it->get<std::int64_t>();
        // Clamped while still 64 bits wide: an archived -5 becomes 0 and 3000000000 becomes
        // 2147483647, instead of wrapping in the cast.
        manager->currentSeqNum_ = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int32_t>::max()));
    }
    if (auto it = a.find("ea"); it != a.end() && it->is_array()) {
        for (const auto& element : *it) {
            if (manager->eventsToSend_.size() >= kMaxQueuedEvents) break;
            if (auto event = KxEventItem::initWithCoder(element)) manager->eventsToSend_.push_back(event);
        }
    }
    if (auto it = a.find("psdur"); it != a.end() && it->is_string()) manager->prevSessionDuration_ = it->get<std::string>();
    return manager;
}

// --- events ---

std::int32_t KxEventManager::getWifiState() {
    auto& observer = KxReachabilityObserver::sharedObserver();
    if (!observer.hasInternetReachability()) return 0;
    return observer.hasWifiInternetReachability() ? 2 : 1;
}

KxEventManager::ItemPtr KxEventManager::eventWithId(const std::string& eventId, const Text& groupId) {
    auto event = KxEventItem::initWithEventId(eventId, groupId, 0);
    event->setWifi(getWifiState());
    // Copied at creation: a rewarded push noted later does not change events already made.
    event->setRp(state().rewardedPush);
    return event;
}

void KxEventManager::setNewSessionEvent() {
    if (state().sessionReportingDisabled) return;
    auto event = eventWithId("new-session", std::string("session"));
    // Held even after the event has left the queue, because its creation time is the session's
    // start for appWillExit.
    iNewSessionEvent_ = event;
    if (prevSessionDuration_) {
        event->addStringParam(*prevSessionDuration_, "res");
        // Cleared before addEvent saves, so the archive holds the length once, as the event's
        // "res", and no later session reports it again.
        prevSessionDuration_.reset();
    }
    addEvent(event, kMinEventsToSendNow, false);
}

void KxEventManager::appWillExit(bool) {
    cancelAllCalls();
    // A batch still in flight may yet succeed and remove its events; its
    // failure no longer schedules anything.
    isSendingEvents_ = false;
    if (state().sessionReportingDisabled) return;
    if (iNewSessionEvent_)
        prevSessionDuration_ = KxUtils::getDurationStringInMs(foundation::Clock::now() - iNewSessionEvent_->rts());
    // Saved with the length just set, so the next session event can carry it even after a restart.
    saveEvents(*this);
    iNewSessionEvent_.reset();
    state().rewardedPush = false;
}

bool KxEventManager::startSession() {
    if (state().reportingDisabled) return false;
    if (!state().shared) {
        // Loaded once per run. A reload would put new objects in the queue, and a batch in flight
        // finds its events by pointer.
        state().shared = loadEvents();
        state().shared->initEventsReporting();
    }
    state().shared->setNewSessionEvent();
    // The session event alone need not pass the size rule, so the send is asked for here; it also
    // takes what earlier runs left queued.
    sendEventsNow();
    return true;
}

// --- queueing ---

void KxEventManager::addEvent(const ItemPtr& event) { addEvent(event, false); }

void KxEventManager::addEvent(const ItemPtr& event, bool useActiveEventGroupsListFilter) {
    if (auto shared = state().shared) shared->addEvent(event, kMinEventsToSendNow, useActiveEventGroupsListFilter);
}

void KxEventManager::addEventAndSendAfterDelay(const ItemPtr& event, double delay) {
    addEventAndSendAfterDelay(event, delay, false);
}

void KxEventManager::addEventAndSendAfterDelay(const ItemPtr& event, double delay, bool useActiveEventGroupsListFilter) {
    auto shared = state().shared;
    if (!shared) return;
    // kNoSizeTrigger lies far above the cap of 500 events, so the size rule cannot fire here and
    // this call sends through the timer alone.
    shared->addEvent(event, kNoSizeTrigger, useActiveEventGroupsListFilter);
    // Restarts the wait: with a delay of 5, calls at 0 s and 3 s lead to one send at 8 s.
    shared->cancelPrevious("sendEventsNow");
    shared->performAfter("sendEventsNow", delay, [] { sendEventsNow(); });
}

void KxEventManager::addEvent(const ItemPtr& event, std::int32_t minEventsToSendNow, bool useActiveEventGroupsListFilter) {
    // A full queue refuses the new event and keeps the older ones.
    if (eventsToSend_.size() >= kMaxQueuedEvents || !event || event->eid().empty()) return;
    // An event without a group passes even with the filter on. For the others, a missing grid or
    // group list counts as no active group and the event is dropped.
    if (event->gid() && useActiveEventGroupsListFilter) {
        std::optional<json> groups;
        if (KxAppsGrid::hasSharedAppsGrid()) groups = KxAppsGrid::sharedAppsGrid().activeEventGroups();
        if (!groups || !groups->is_array()) return;
        bool active = std::any_of(groups->begin(), groups->end(),
                                  [&](const json& g) { return g.is_string() && g.get<std::string>() == *event->gid(); });
        if (!active) return;
    }
    // Numbered only after the checks, so a refused event leaves no gap. At the largest 32-bit
    // value the counter stays put, as one more step would overflow.
    event->setSeqNum(currentSeqNum_);
    if (currentSeqNum_ < std::numeric_limits<std::int32_t>::max()) ++currentSeqNum_;
    eventsToSend_.push_back(event);
    saveEvents(*this);
    // Strictly more: with a limit of 10, the tenth queued event waits and the eleventh starts a
    // send.
    if (static_cast<std::int64_t>(eventsToSend_.size()) > minEventsToSendNow) sendEventsNow();
}

// --- sending ---

void KxEventManager::sendEventsNow() {
    if (auto shared = state().shared) shared->sendPendingEvents();
}

// Asked before a round opens, so missing configuration uses up no retries. The log line is written
// once per app context, however often a send is tried.
bool KxEventManager::canSign() {
    if (signingSecret() && KxHttpProxyHelper::primaryHost()) return true;
    if (!state().missingSecretLogged) {
        state().missingSecretLogged = true;
        foundation::Log::write("App events are kept: no signing secret or REST host is configured.");
    }
    return false;
}

void KxEventManager::sendPendingEvents() {
    if (isSendingEvents_ || eventsToSend_.empty()) return;
    if (!KxReachabilityObserver::sharedObserver().hasInternetReachability()) return;
    if (!canSign()) return;
    isSendingEvents_ = true;
    retryCount_ = 0;
    sendEvents();
}

std::optional<json> KxEventManager::getUrlParams() const {
    auto secret = signingSecret();
    if (!secret) return std::nullopt;
    const std::string uid = KxUtils::appUUID();
    // Read once, because "ts" and the signed text must hold the same time; two clock readings
    // could differ.
    const std::string ts = nowMsString();
    json p = {
        {"uid", uid},
        {"platform", foundation::DeviceProfile::current().isTablet() ? "ipad" : "iphone"},
        {"appId", KxAppsGridItem::getAppURLScheme()},
        {"appVersion", foundation::Bundle::main().version()},
        {"lv", kLibraryVersion},
        {"model", KxUIDeviceHardware::platform()},
        {"os", foundation::DeviceProfile::current().systemVersion},
        {"ts", ts},
        {"s", KxURLUtils::sha1StringWithString(uid + ts + *secret)},
    };
    if (KxAppsGrid::hasSharedAppsGrid())
        if (const auto& reportingId = KxAppsGrid::sharedAppsGrid().reportingId()) p["reportingId"] = *reportingId;
    return p;
}

std::optional<std::string> KxEventManager::batchUrl() const {
    auto host = KxHttpProxyHelper::primaryHost();
    auto params = getUrlParams();
    if (!host || !params) return std::nullopt;
    return KxURLUtils::urlStringWithParameters("http://" + *host + kEventsPath, *params);
}

void KxEventManager::removeSentEvents(const ItemList& sent) {
    // Matched by object, not by id or sequence number, so events with equal content stay apart.
    std::unordered_set<const KxEventItem*> carried;
    for (const auto& event : sent) carried.insert(event.get());
    // Runs backwards because an erase shifts only the elements behind i, which have been checked
    // already. Comparing before the decrement also covers an empty queue.
    for (size_t i = eventsToSend_.size(); i-- > 0;)
        if (carried.count(eventsToSend_[i].get())) eventsToSend_.erase(eventsToSend_.begin() + static_cast<long>(i));
    saveEvents(*this);
}

void KxEventManager::sendEvents() {
    // A retry gets a new number too, so the answer to an earlier attempt no longer matches
    // currentBatch_.
    const std::uint64_t batch = ++batchCounter_;
    currentBatch_ = batch;
    // Copied afresh for each attempt, so a retry also takes events queued since the last one. The
    // copy shares ownership, which keeps the pointers valid until the answer comes.
    ItemList carried = eventsToSend_;
    json body = json::array();
    for (const auto& event : carried) {
        event->setSending(true);
        body.push_back(event->getAllEventParameters());
    }
    auto text = KxUtils::jsonStringWithObject(body);
    auto url = batchUrl();
    if (!text || !url) {
        batchFailed(batch);
        return;
    }
    auto request = KxAsyncHttpRequest::initWithURL(*url, "POST", true);
    request->setTimeoutInterval(kRequestTimeout);
    std::weak_ptr<KxEventManager> weak = weak_from_this();
    request->setCallbackSelector(foundation::bindWeak(weak, [batch, carried](auto& self, KxAsyncHttpRequest& finished) {
        self.sendEventsCallback(finished, batch, carried);
    }));
    // A request that cannot start calls nothing back: it fails here.
    if (!request->sendRequestWithBody(*text)) batchFailed(batch);
}

void KxEventManager::sendEventsCallback(KxAsyncHttpRequest& request, std::uint64_t batch, const ItemList& sent) {
    if (request.isHTTPSuccess()) {
        removeSentEvents(sent);
        // A late success of an older batch removes its events but leaves the flag to the newer
        // batch still under way.
        if (batch == currentBatch_) isSendingEvents_ = false;
        return;
    }
    batchFailed(batch);
}

void KxEventManager::batchFailed(std::uint64_t batch) {
    // Only the batch in flight retries; an older one's failure changes nothing.
    if (!isSendingEvents_ || batch != currentBatch_) return;
    ++retryCount_;
    // Three attempts make a round: failures 1 and 2 each wait 5 seconds, and failure 3 (3 > 2)
    // ends it.
    if (retryCount_ <= kMaxRetries) {
        // Calls sendEvents directly, since sendPendingEvents would return on the flag that is
        // still set.
        performAfter("sendEvents", kRetryDelay, [this] { sendEvents(); });
    } else {
        // The events stay queued, and the next trigger opens a new round with the count back at 0.
        isSendingEvents_ = false;
    }
}
