#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// What a news item tells the reports that concern it.
struct KxNewsReportItem {
    // The session count stored with the item when it was received.
    std::int32_t newsReportingSession = 0;
    std::optional<std::string> newsReportingId;
    std::optional<std::string> newsId;
    // The item's rewarded-push value ("rp").
    std::optional<std::string> rewardedPush;
    // When the item's file was received, seconds since 1970; 0 when unknown.
    double receivedTime = 0;

    // The report keys of a news dictionary: "appSession" (0 when it is not a
    // number in the 32-bit range), "reportingId", "newsId" and "rp" (none
    // when missing or not strings); receivedTime 0.
    static KxNewsReportItem fromDictionary(const nlohmann::json& dict);

    // Milliseconds since the file was received, "%.0f".
    std::string getCachedDurationString() const;
};

// The news manager's files and the state of the run's news check. The news
// manager (KxNews, KxMarketing/News) keeps this state here, below it, so that
// the grid client and the event channels read and set it directly: the grid's
// requests start and end the check and set the load step, the channels
// report the waiting item and the step. One per app context, made on first
// use: a new context starts with no step, no check and debug mode off.
// Main thread only.
class KxNewsState {
public:
    static constexpr const char* kNewsFileName = "news.plist";
    static constexpr const char* kSplashFileName = "newsSplash.plist";
    static constexpr const char* kNewsCheckStartedNotification = "KxNewsCheckStarted";
    static constexpr const char* kNewsCheckEndedNotification = "KxNewsCheckEnded";

    // The current context's state.
    static KxNewsState& shared();

    // --- files ---
    // Documents "<language>.news.plist" and "<language>.newsSplash.plist".
    static std::string dataFilePath();
    static std::string dataSplashFilePath();
    // The waiting item's file exists.
    static bool hasNewsSplashDict();
    // The waiting item's dictionary; none when the file is missing or is not
    // a dictionary.
    static std::optional<nlohmann::json> getNewsSplashDict();
    // The waiting item as its file holds it: the dictionary (as
    // getNewsSplashDict gives it) and its report, received at the file's
    // modification time.
    struct Splash {
        nlohmann::json dict;
        KxNewsReportItem report;
    };
    static std::optional<Splash> getNewsSplash();
    // The waiting item's report (getNewsSplash's).
    static std::optional<KxNewsReportItem> getNewsSplashItem();
    // The "timestamp" of the last news file; 0 without one.
    static std::int64_t getNewsTimestamp();
    // The leading integer of a news dictionary's "timestamp" text (blanks
    // and a sign may come first), held at the 64-bit limits; 0 when there is
    // none.
    static std::int64_t timestampOf(const nlohmann::json& dict);
    // The news file takes the old date, so that the next check fetches news.
    static void invalidateLastCheckDate();

    // --- the news check ---
    // Set the flag and post "KxNewsCheckStarted" / "KxNewsCheckEnded".
    void setNewsCheckStarted();
    void setNewsCheckEnded();
    bool isNewsCheckInProgress() const { return newsCheckInProgress_; }

    // The load step text ("grid-check", "cdn-load", "news-show", ...).
    const std::optional<std::string>& loadStep() const { return loadStep_; }
    void setLoadStep(const std::optional<std::string>& step) { loadStep_ = step; }
    bool didStartNewNewsRequest() const { return didStartNewNewsRequest_; }
    void setDidStartNewNewsRequest(bool on) { didStartNewNewsRequest_ = on; }
    bool didEndNewNewsRequest() const { return didEndNewNewsRequest_; }
    void setDidEndNewNewsRequest(bool on) { didEndNewNewsRequest_ = on; }
    bool debugMode() const { return debugMode_; }
    void setDebugMode(bool on) { debugMode_ = on; }
    // A push-opened run waits longer for the news at start-up; a fresh grid
    // ends the wait.
    bool waitLongerAtStartup() const { return waitLongerAtStartup_; }
    void setWaitLongerAtStartup(bool on) { waitLongerAtStartup_ = on; }
    // Seconds since 2001 of the run's news check; 0 before.
    double newsCheckStart() const { return newsCheckStart_; }
    void setNewsCheckStart(double seconds2001) { newsCheckStart_ = seconds2001; }
    // A news check starts now.
    void startNewsCheck();
    // Seconds since 2001 when the waiting item was shown; 0 before.
    double newsShownTimestamp() const { return newsShownTimestamp_; }
    void setNewsShownTimestamp(double seconds2001) { newsShownTimestamp_ = seconds2001; }
    // The same in seconds since 1970; 0 when not shown.
    double newsShownTime() const;

private:
    std::optional<std::string> loadStep_;
    bool newsCheckInProgress_ = false;
    bool didStartNewNewsRequest_ = false;
    bool didEndNewNewsRequest_ = false;
    bool debugMode_ = false;
    bool waitLongerAtStartup_ = false;
    double newsCheckStart_ = 0;
    double newsShownTimestamp_ = 0;
};
