#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KxMarketing/Events/KxArchivedEventQueue.h"
#include "KxMarketing/Events/KxEventReportingItem.h"
#include "KxMarketing/Grid/KxNewsState.h"

class KxAsyncHttpRequest;

// The news-funnel reporting channel: tells the reporting server that the
// grid names ("newsReportingUrl") what became of the news item and the other
// promotions. Each report is one GET whose path ends in the report's type
// and whose query carries its parameters. Reports wait in Documents
// "nr.plist" (kept across restarts) and go out one at a time, oldest first;
// a report is dropped after its fifth failure, and a run stops sending after
// three failures in a row.
//
// Reports carry the user id, so the reporting URL must name one of the
// maker's hosts (KxMakerHosts); any other URL switches reporting off.
//
// One shared reporter per process from the first session start on; the
// class operations do nothing before it exists. Main thread.
class KxEventReporting : public KxArchivedEventQueue<KxEventReporting> {
public:
    using Text = std::optional<std::string>;
    using ItemPtr = KxEventReportingItem::Ptr;
    using ItemList = std::vector<ItemPtr>;

    static constexpr const char* kFileName = "nr.plist";
    static constexpr const char* kArchiveDescription = "News reports";
    static constexpr const char* kDebugLogFileName = "reporting_log.txt";
    // A report is refused while more than this many are queued.
    static constexpr size_t kMaxQueuedReports = 50;
    static constexpr std::int32_t kItemRetryLimit = 5;
    static constexpr std::int32_t kSessionRetryLimit = 2;
    static constexpr double kNextSendDelay = 0.01;
    static constexpr double kRequestTimeout = 30.0;

    KxEventReporting();
    ~KxEventReporting() override;

    static Ptr sharedReporting();

    void resetSessionParams();

    // --- archive ---
    // Saved to and loaded from Documents "nr.plist" (saveEvents, loadEvents).
    nlohmann::json encodeWithCoder() const;
    static Ptr initWithCoder(const nlohmann::json& archive);

    void appWillExit(bool enteredBackground);

    // Loads the shared reporter on the first call of the run, clears the
    // run's failure count and sends what is queued. Answers true.
    static bool startSession();
    // The grid's "newsReportingId".
    static Text getReportingId();
    // The grid names a reporting URL on one of the maker's hosts.
    static bool isReportingEnabled();
    // Appends the text to Documents "reporting_log.txt".
    static void writeToDebugLog(const std::string& text);

    // --- queue and sending ---
    nlohmann::json getStandardReportingParams() const;
    void addEventToQueue(const ItemPtr& item, bool shouldSendNow);
    void removeEventFromQueue(const ItemPtr& item);
    // More than two failed requests in this run since the last success.
    bool retryLimitReached() const;
    void sendEventToGAECallback(KxAsyncHttpRequest& request, const ItemPtr& item);
    void sendEventToGAE(const ItemPtr& item);
    void sendNextEventToGAE();

    // --- raising reports ---
    static void logEvent(const std::string& type, const std::optional<KxNewsReportItem>& newsItem,
                         const nlohmann::json& params, bool shouldSendNow);
    // "no-imp", sent at once; nothing without an item.
    static void logEventNoImpForNewsItem(const std::optional<KxNewsReportItem>& newsItem, const nlohmann::json& params);
    static void logEventNoImpForNewsItemWithReason(const std::optional<KxNewsReportItem>& newsItem,
                                                   const std::string& reason);
    // The same for the news item waiting to be shown.
    static void logEventNoImpForCacheNews(const std::string& reason);
    // "error" with {"reason"}, sent at once; with onlyIfNetConnection and no
    // internet, nothing happens.
    static void logEventErrorForNewsItem(const std::optional<KxNewsReportItem>& newsItem, const std::string& reason,
                                         bool onlyIfNetConnection);

    // --- fields ---
    bool isSendingEvent() const { return isSendingEvent_; }
    std::int32_t sessionRetryCount() const { return sessionRetryCount_; }
    const ItemList& eventsToSend() const { return eventsToSend_; }
    void setEventsToSend(ItemList v) { eventsToSend_ = std::move(v); }

private:
    void requestFailedToStart(const ItemPtr& item);
    // Counts a failed attempt for the run and for the report, drops the
    // report after its fifth, and saves.
    void countFailedAttempt(const ItemPtr& item);

    bool isSendingEvent_ = false;
    std::int32_t sessionRetryCount_ = 0;
    ItemList eventsToSend_;
};
