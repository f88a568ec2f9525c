#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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

    // Milliseconds since the file was received, "%.0f".
    std::string getCachedDurationString() const;
};

// The news manager as the grid client and the event channels see it. The
// news manager sits above them and installs its answers at start-up; until
// it does, every answer is that of a manager without news: nothing waits to
// be shown, no load step, and the check and request notices go nowhere.
// Main thread only.
class KxNewsHooks {
public:
    struct Hooks {
        std::function<bool()> hasNewsSplashDict;                         // KxNews::hasNewsSplashDict
        std::function<std::optional<KxNewsReportItem>()> getNewsSplashItem;  // KxNews::getNewsSplashItem
        std::function<std::optional<std::string>()> loadStep;            // the current load step text
        std::function<void(const std::string&)> setLoadStep;
        std::function<void()> setNewsCheckStarted;                       // KxNews::setNewsCheckStarted
        std::function<void()> setNewsCheckEnded;                         // KxNews::setNewsCheckEnded
        std::function<void(bool)> setDidStartNewNewsRequest;             // KxNews::setDidStartNewNewsRequest
        std::function<void(bool)> setDidEndNewNewsRequest;               // KxNews::setDidEndNewNewsRequest
        // When the waiting news item was shown, seconds since 1970; 0 when not.
        std::function<double()> newsShownTime;
        std::function<void()> invalidateLastCheckDate;                   // KxNews::invalidateLastCheckDate
    };
    static void setHooks(Hooks hooks);
    static const Hooks& hooks();

    static bool hasNewsSplashDict();
    static std::optional<KxNewsReportItem> getNewsSplashItem();
    static std::optional<std::string> loadStep();
    static void setLoadStep(const std::string& step);
    static void setNewsCheckStarted();
    static void setNewsCheckEnded();
    static void setDidStartNewNewsRequest(bool started);
    static void setDidEndNewNewsRequest(bool ended);
    static double newsShownTime();
    static void invalidateLastCheckDate();
};
