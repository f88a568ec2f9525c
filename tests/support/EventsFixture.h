#pragma once

// A loopback server as the maker's REST host, Wi-Fi on and a grid object of
// the test's own with the event channels connected and its analytics
// recorded, all in the test's app context (the device); on it runs one
// process of the event channels at a time (a child context).
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KxMarketing/Events/KxEventChannels.h"
#include "KxMarketing/Events/KxEventManager.h"
#include "KxMarketing/Events/KxEventReporting.h"
#include "KxMarketing/Events/KxSessionCounter.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxNewsState.h"
#include "NetFixture.h"
#include "GridHookFakes.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"

namespace zbtest {

// One request the server saw.
struct SeenRequest {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> query;
    std::string body;
    std::string param(const std::string& key) const {
        auto it = query.find(key);
        return it == query.end() ? std::string("<none>") : it->second;
    }
};

class EventsTest : public KxNetTest {
protected:
    static constexpr const char* kEventsSecret = "events-signing-secret-0123456789abcdef";  // 38 characters

    void SetUp() override {
        KxNetTest::SetUp();
        setReachability(net::Reachability::Status::ReachableViaWiFi);
        foundation::Config::shared();
        KxEventChannels::sharedChannels();
        gridAnalytics = installGridAnalytics();
        grid = std::make_shared<KxAppsGrid>();
        KxAppsGrid::setSharedAppsGrid(grid);
        newProcess();
    }
    void TearDown() override {
        process_.reset();
        // Answers still on their way are served before the checks.
        runUntil([] { return KxAsyncHttpRequest::inFlightCount() == 0; });
        KxNetTest::TearDown();
    }

    // The channels' process-wide state as a new process finds it; the files,
    // the user defaults and the grid object stay.
    void newProcess() {
        process_.reset();
        process_.emplace(ScopedAppContext::Over::CurrentContext);
    }

    static void setReachability(net::Reachability::Status status) { net::Reachability::setStatusOverride(status); }

    // The status of the n-th request (0-based) of every served path.
    void setStatuses(std::function<int(int)> status) {
        std::lock_guard<std::mutex> lock(mutex);
        status_ = std::move(status);
    }

    // Answers every request of `method` `path` with the status of its
    // number, recording it. Before the server starts.
    void serve(const std::string& method, const std::string& path) {
        auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            int n;
            {
                std::lock_guard<std::mutex> lock(mutex);
                SeenRequest seen{req.method, req.path, {}, req.body};
                for (const auto& [k, v] : req.params) seen.query.emplace(k, v);
                seen_.push_back(std::move(seen));
                n = static_cast<int>(seen_.size()) - 1;
            }
            server.record(req);
            if (holdFirst && n == 0) server.gate.wait("first");
            int status;
            {
                std::lock_guard<std::mutex> lock(mutex);
                status = status_(n);
            }
            res.status = status;
            res.set_content("{}", "application/json");
        };
        if (method == "POST")
            server.server.Post(path, handler);
        else
            server.server.Get(path, handler);
    }

    void startMakerServer() {
        startServer();
        foundation::Config::shared().setValue(KxEventManager::kSigningSecretConfig, kEventsSecret);
    }

    std::vector<SeenRequest> seen() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen_;
    }
    size_t seenCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen_.size();
    }
    // Serves the loop until the server has seen `n` requests and no answer
    // is on its way.
    bool settle(size_t n) {
        return runUntil([&] { return seenCount() >= n && KxAsyncHttpRequest::inFlightCount() == 0; });
    }

    std::shared_ptr<RecordingGridAnalytics> gridAnalytics;
    std::shared_ptr<KxAppsGrid> grid;
    std::atomic<bool> holdFirst{false};

private:
    std::optional<ScopedAppContext> process_;
    std::mutex mutex;
    std::vector<SeenRequest> seen_;
    std::function<int(int)> status_ = [](int) { return 200; };
};

}  // namespace zbtest
