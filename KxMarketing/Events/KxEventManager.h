#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KxMarketing/Events/KxArchivedEventQueue.h"
#include "KxMarketing/Events/KxEventItem.h"

class KxAsyncHttpRequest;

// The app-event channel: typed events queued in Documents "kxer.plist"
// (kept across restarts) and posted in signed batches, as a JSON array, to
// "/rest/data/1/events" of the maker's primary REST host. At every session
// start it queues a "new-session" event carrying the length of the previous
// session.
//
// One shared manager per process, from the first session start on; the
// class operations act on it and do nothing before it exists. Main thread.
//
// Each batch carries a number; the events it carried are remembered with it,
// and a batch's success removes exactly those events: events queued while it
// was in flight, or carried only by a later batch, stay until a batch that
// carried them succeeds.
class KxEventManager : public KxArchivedEventQueue<KxEventManager> {
public:
    using Text = std::optional<std::string>;
    using ItemPtr = KxEventItem::Ptr;
    using ItemList = std::vector<ItemPtr>;

    static constexpr const char* kFileName = "kxer.plist";
    static constexpr const char* kArchiveDescription = "App events";
    static constexpr const char* kEventsPath = "/rest/data/1/events";
    // The deployment value the batches are signed with.
    static constexpr const char* kSigningSecretConfig = "/signing/events";
    static constexpr size_t kMaxQueuedEvents = 500;
    static constexpr std::int32_t kMinEventsToSendNow = 10;
    static constexpr std::int32_t kNoSizeTrigger = 10000000;
    static constexpr std::int32_t kMaxRetries = 2;
    static constexpr double kRetryDelay = 5.0;
    static constexpr double kRequestTimeout = 30.0;

    KxEventManager();
    ~KxEventManager() override;

    // --- process-wide state ---
    static void setRewardedPushInSession();
    static bool rewardedPushInSession();
    static void disableReporting();
    static void disableSessionReporting();
    // The shared manager; none before the first session start.
    static Ptr sharedManager();

    // --- archive ---
    // {"eseq", "ea", "psdur"}.
    nlohmann::json encodeWithCoder() const;
    // Damaged members take their defaults; unusable events are skipped.
    // Saved to and loaded from Documents "kxer.plist" (saveEvents, loadEvents).
    static Ptr initWithCoder(const nlohmann::json& archive);

    // 0 no internet, 1 internet not over Wi-Fi, 2 Wi-Fi.
    static std::int32_t getWifiState();
    // A new event: sequence number 0, created now, "jb", the network state
    // and the run's rewarded-push flag.
    static ItemPtr eventWithId(const std::string& eventId, const Text& groupId);

    void setNewSessionEvent();
    void appWillExit(bool enteredBackground);

    // Loads the shared manager on the first call of the run, queues the
    // session event and sends what is queued; false when the channel is off.
    static bool startSession();

    // --- queueing ---
    // Without the group filter; a batch goes out when more than 10 are queued.
    static void addEvent(const ItemPtr& event);
    static void addEvent(const ItemPtr& event, bool useActiveEventGroupsListFilter);
    // Queued without the size rule; the queue is sent after the delay (an
    // earlier delayed send is cancelled).
    static void addEventAndSendAfterDelay(const ItemPtr& event, double delay);
    static void addEventAndSendAfterDelay(const ItemPtr& event, double delay, bool useActiveEventGroupsListFilter);
    // The queueing rule on this manager.
    void addEvent(const ItemPtr& event, std::int32_t minEventsToSendNow, bool useActiveEventGroupsListFilter);

    // --- sending ---
    static void sendEventsNow();
    void sendPendingEvents();
    // The signed query; none when the signing secret is not configured.
    std::optional<nlohmann::json> getUrlParams() const;
    // Removes the given events (a batch's own) from the queue and saves.
    void removeSentEvents(const ItemList& sent);
    void sendEventsCallback(KxAsyncHttpRequest& request, std::uint64_t batch, const ItemList& sent);
    void sendEvents();

    // --- fields ---
    bool isSendingEvents() const { return isSendingEvents_; }
    std::int32_t retryCount() const { return retryCount_; }
    std::int32_t currentSeqNum() const { return currentSeqNum_; }
    void setCurrentSeqNum(std::int32_t v) { currentSeqNum_ = v; }
    const ItemList& eventsToSend() const { return eventsToSend_; }
    void setEventsToSend(ItemList v) { eventsToSend_ = std::move(v); }
    const ItemPtr& iNewSessionEvent() const { return iNewSessionEvent_; }
    void setINewSessionEvent(ItemPtr v) { iNewSessionEvent_ = std::move(v); }
    const Text& prevSessionDuration() const { return prevSessionDuration_; }
    void setPrevSessionDuration(Text v) { prevSessionDuration_ = std::move(v); }

private:
    // The whole batch can be sent: a signing secret and a primary host.
    static bool canSign();
    std::optional<std::string> batchUrl() const;
    void batchFailed(std::uint64_t batch);

    bool isSendingEvents_ = false;
    std::int32_t retryCount_ = 0;
    std::int32_t currentSeqNum_ = 0;
    ItemList eventsToSend_;
    ItemPtr iNewSessionEvent_;
    Text prevSessionDuration_;

    std::uint64_t batchCounter_ = 0;
    std::uint64_t currentBatch_ = 0;
};
