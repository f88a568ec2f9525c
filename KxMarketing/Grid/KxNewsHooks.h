#pragma once

#include <cstdint>
#include <memory>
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
// news manager sits above them and installs its answers (Hooks) in the app
// context at start-up; until it does, every answer is that of a manager
// without news: nothing waits to be shown, no load step, and the check and
// request notices go nowhere. The class operations ask the current context.
// Main thread only.
class KxNewsHooks {
public:
    class Hooks {
    public:
        virtual ~Hooks() = default;
        virtual bool hasNewsSplashDict() const { return false; }                                  // KxNews::hasNewsSplashDict
        virtual std::optional<KxNewsReportItem> getNewsSplashItem() const { return std::nullopt; }  // KxNews::getNewsSplashItem
        // The current load step text.
        virtual std::optional<std::string> loadStep() const { return std::nullopt; }
        virtual void setLoadStep(const std::string& step) {}
        virtual void setNewsCheckStarted() {}                   // KxNews::setNewsCheckStarted
        virtual void setNewsCheckEnded() {}                     // KxNews::setNewsCheckEnded
        virtual void setDidStartNewNewsRequest(bool started) {}  // KxNews::setDidStartNewNewsRequest
        virtual void setDidEndNewNewsRequest(bool ended) {}      // KxNews::setDidEndNewNewsRequest
        // When the waiting news item was shown, seconds since 1970; 0 when not.
        virtual double newsShownTime() const { return 0.0; }
        virtual void invalidateLastCheckDate() {}  // KxNews::invalidateLastCheckDate
    };
    // The installed answers, else the defaults.
    static std::shared_ptr<Hooks> hooks();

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
