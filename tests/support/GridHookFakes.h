#pragma once

// What the grid client tells and asks of the libraries above it, as a test
// sees it: the grid's notices recorded in the order they were posted, and a
// stand-in for the analytics hook installed in the test's app context.
#include <any>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxNewsState.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/NotificationCenter.h"

namespace zbtest {

// Keeps every notice of the grid and of the news check, in order, as a text:
// "document" (fresh) or "cached document", "session start", "rewarded push",
// "news error <reason>", "check started", "check ended". The documents are
// kept with it.
class GridNotices {
public:
    GridNotices() {
        observe(KxAppsGrid::kGridDocumentArrivedNotification, [this](const foundation::Notification& n) {
            const auto* arrival = std::any_cast<KxAppsGrid::DocumentArrival>(&n.payload);
            if (!arrival || !arrival->document) return std::string("document without payload");
            documents.emplace_back(*arrival->document, arrival->isCached);
            return std::string(arrival->isCached ? "cached document" : "document");
        });
        observe(KxAppsGrid::kGridSessionStartNotification, [](const foundation::Notification&) {
            return std::string("session start");
        });
        observe(KxAppsGrid::kGridRewardedPushSentNotification, [](const foundation::Notification&) {
            return std::string("rewarded push");
        });
        observe(KxAppsGrid::kGridNewsErrorNotification, [](const foundation::Notification& n) {
            return "news error " + n.userInfo.value("reason", std::string("?"));
        });
        observe(KxNewsState::kNewsCheckStartedNotification, [](const foundation::Notification&) {
            return std::string("check started");
        });
        observe(KxNewsState::kNewsCheckEndedNotification, [](const foundation::Notification&) {
            return std::string("check ended");
        });
    }
    GridNotices(const GridNotices&) = delete;
    GridNotices& operator=(const GridNotices&) = delete;

    // The reasons of the "news error" notices.
    std::vector<std::string> newsErrors() const {
        std::vector<std::string> out;
        const std::string prefix = "news error ";
        for (const auto& n : notices)
            if (n.rfind(prefix, 0) == 0) out.push_back(n.substr(prefix.size()));
        return out;
    }
    size_t count(const std::string& notice) const {
        size_t n = 0;
        for (const auto& seen : notices) n += seen == notice ? 1 : 0;
        return n;
    }
    void clear() {
        notices.clear();
        documents.clear();
    }

    std::vector<std::string> notices;
    // Each document notice's dictionary and cached flag.
    std::vector<std::pair<nlohmann::json, bool>> documents;

private:
    template <class Describe>
    void observe(const char* name, Describe describe) {
        tokens_.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [this, describe](const foundation::Notification& n) { notices.push_back(describe(n)); }));
    }
    std::vector<foundation::ObserverToken> tokens_;
};

// Keeps every grid analytics event (name, arguments).
class RecordingGridAnalytics : public KxAppsGrid::AnalyticsHook {
public:
    std::vector<std::pair<std::string, nlohmann::json>> events;
    void analyticsEvent(const std::string& name, const nlohmann::json& args) override {
        events.emplace_back(name, args);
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

inline std::shared_ptr<RecordingGridAnalytics> installGridAnalytics() {
    return installHook<KxAppsGrid::AnalyticsHook, RecordingGridAnalytics>();
}

}  // namespace zbtest
