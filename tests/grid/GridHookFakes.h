#pragma once

// Stand-ins for the hooks the grid client asks of the libraries above it,
// installed in the test's app context. Each answer is a function a test may
// set; an unset one answers as the interface's default (news), as a new
// install would (events: the session count of the user default "kxer_sct",
// nothing reported), or records what it was given (analytics).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxNewsHooks.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/UserDefaults.h"

namespace zbtest {

class FakeGridNews : public KxAppsGrid::NewsHooks {
public:
    std::function<bool()> debugMode;
    std::function<bool()> smsView;
    std::function<std::int64_t()> timestamp;
    std::function<void(const std::optional<nlohmann::json>&)> newsData;
    std::function<void(bool)> waitLonger;
    std::function<void(bool)> setDebugMode;
    std::function<void()> checkForNews;

    bool newsDebugMode() const override { return debugMode ? debugMode() : false; }
    bool canUseSmsView() const override { return smsView ? smsView() : false; }
    std::int64_t newsTimestamp() const override { return timestamp ? timestamp() : 0; }
    void processNewsData(const std::optional<nlohmann::json>& news) override {
        if (newsData) newsData(news);
    }
    void setWaitLongerAtStartup(bool wait) override {
        if (waitLonger) waitLonger(wait);
    }
    void setNewsDebugMode(bool on) override {
        if (setDebugMode) setDebugMode(on);
    }
    void checkForNewsIfNeeded() override {
        if (checkForNews) checkForNews();
    }
};

class FakeGridEvents : public KxAppsGrid::EventHooks {
public:
    std::function<nlohmann::json()> sessionCount;
    std::function<void()> increase;
    std::function<void()> rewardedPush;
    std::function<void(const std::string&)> newsError;

    nlohmann::json sessionCountAsObject() const override {
        return sessionCount ? sessionCount() : nlohmann::json(foundation::UserDefaults::standard().integerForKey("kxer_sct"));
    }
    void increaseSessionCount() override {
        if (increase) increase();
    }
    void setRewardedPushInSession() override {
        if (rewardedPush) rewardedPush();
    }
    void reportNewsError(const std::string& reason) override {
        if (newsError) newsError(reason);
    }
};

// Keeps every grid analytics event (name, arguments).
class RecordingGridAnalytics : public KxAppsGrid::AnalyticsHook {
public:
    std::vector<std::pair<std::string, nlohmann::json>> events;
    void analyticsEvent(const std::string& name, const nlohmann::json& args) override {
        events.emplace_back(name, args);
    }
};

class FakeNewsHooks : public KxNewsHooks::Hooks {
public:
    std::function<bool()> splashDict;
    std::function<std::optional<KxNewsReportItem>()> splashItem;
    std::function<std::optional<std::string>()> step;
    std::function<void(const std::string&)> setStep;
    std::function<void(const std::string& notice)> notices;  // "check started", "request ended", ...
    std::function<double()> shownTime;
    std::function<void()> invalidate;

    bool hasNewsSplashDict() const override { return splashDict ? splashDict() : false; }
    std::optional<KxNewsReportItem> getNewsSplashItem() const override {
        return splashItem ? splashItem() : std::nullopt;
    }
    std::optional<std::string> loadStep() const override { return step ? step() : std::nullopt; }
    void setLoadStep(const std::string& s) override {
        if (setStep) setStep(s);
    }
    void setNewsCheckStarted() override { notice("check started"); }
    void setNewsCheckEnded() override { notice("check ended"); }
    void setDidStartNewNewsRequest(bool) override { notice("request started"); }
    void setDidEndNewNewsRequest(bool) override { notice("request ended"); }
    double newsShownTime() const override { return shownTime ? shownTime() : 0.0; }
    void invalidateLastCheckDate() override {
        if (invalidate) invalidate();
    }

private:
    void notice(const std::string& text) {
        if (notices) notices(text);
    }
};

// Installs a fresh stand-in of type T for the hook interface I in the
// current app context; answers it for the test to set up.
template <class I, class T>
std::shared_ptr<T> installHook() {
    auto hook = std::make_shared<T>();
    foundation::Context::current().provide<I>(hook);
    return hook;
}

inline std::shared_ptr<FakeGridNews> installGridNews() { return installHook<KxAppsGrid::NewsHooks, FakeGridNews>(); }
inline std::shared_ptr<FakeGridEvents> installGridEvents() {
    return installHook<KxAppsGrid::EventHooks, FakeGridEvents>();
}
inline std::shared_ptr<RecordingGridAnalytics> installGridAnalytics() {
    return installHook<KxAppsGrid::AnalyticsHook, RecordingGridAnalytics>();
}
inline std::shared_ptr<FakeNewsHooks> installNewsHooks() { return installHook<KxNewsHooks::Hooks, FakeNewsHooks>(); }

}  // namespace zbtest
