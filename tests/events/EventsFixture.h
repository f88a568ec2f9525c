#pragma once

// A loopback server as the maker's REST host, Wi-Fi on, the event channels
// as a new process has them, and a grid object of the test's own.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "KxMarketing/Events/KxEventManager.h"
#include "KxMarketing/Events/KxEventReporting.h"
#include "KxMarketing/Events/KxSessionCounter.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxNewsHooks.h"
#include "KxMarketingNet/NetFixture.h"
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
        newProcess();
        setReachability(net::Reachability::Status::ReachableViaWiFi);
        KxNewsHooks::setHooks({});
        KxAppsGrid::setHooks({});
        grid = std::make_shared<KxAppsGrid>();
        KxAppsGrid::setSharedAppsGrid(grid);
    }
    void TearDown() override {
        KxEventManager::resetForNewProcess();
        KxEventReporting::resetForNewProcess();
        KxSessionCounter::resetForNewProcess();
        KxAppsGrid::setSharedAppsGrid(nullptr);
        KxNewsHooks::setHooks({});
        // Answers still on their way are served before the checks.
        runUntil([] { return KxAsyncHttpRequest::inFlightCount() == 0; });
        KxNetTest::TearDown();
        net::Reachability::setStatusOverride(std::nullopt);
    }

    // The channels' process-wide state as a new process finds it; the files
    // and the user defaults on disk stay.
    void newProcess() {
        KxEventManager::resetForNewProcess();
        KxEventReporting::resetForNewProcess();
        KxSessionCounter::resetForNewProcess();
        foundation::UserDefaults::resetStandard();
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

    std::shared_ptr<KxAppsGrid> grid;
    std::atomic<bool> holdFirst{false};

private:
    std::mutex mutex;
    std::vector<SeenRequest> seen_;
    std::function<int(int)> status_ = [](int) { return 200; };
};

}  // namespace zbtest
