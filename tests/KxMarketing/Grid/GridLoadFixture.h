#pragma once

// Two loopback servers as the maker's primary and fallback REST hosts, a
// cellular connection and the push stand-in as a new device has it (the
// test's app context is the device); on it runs one process of the app at a
// time (a child context): a fresh shared grid object with the event channels
// connected and the grid's analytics recorded.
#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KxMarketing/Events/KxEventChannels.h"
#include "KxMarketing/Events/KxEventManager.h"
#include "KxMarketing/Events/KxEventReporting.h"
#include "KxMarketing/Events/KxSessionCounter.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxAppsGridInstalls.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/Grid/KxNewsState.h"
#include "KxMarketing/Grid/KxPushTokenReceiver.h"
#include "KxMarketing/Net/KxAsyncHttpRequest.h"
#include "KxMarketing/Net/KxHttpProxyHelper.h"
#include "KxMarketing/Net/KxNetworkActivityIndicator.h"
#include "KxMarketing/Utils/KxFileLib.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "support/LoopbackServer.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/InstalledApps.h"
#include "platform/net/Reachability.h"
#include "platform/net/URLConnection.h"
#include "platform/security/DeviceIdentifiers.h"
#include "platform/security/Keychain.h"
#include "platform/services/RemoteNotifications.h"
#include "support/GridHookFakes.h"
#include "support/ScopedAppContext.h"
#include "support/TestSupport.h"

namespace zbtest {

using json = nlohmann::json;
using Status = net::Reachability::Status;

constexpr const char* kGridPath = "/rest/fluffkins/v2/iPhone/";
constexpr const char* kInstallsSecret = "ia5ecret0k1";  // 11 characters

struct Seen {
    std::string server;  // "primary" or "fallback"
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
    std::string body;
};

class GridLoadTest : public testing::Test {
protected:
    void SetUp() override {
        // The device: its keychain, connection, other apps and notification service.
        security::Keychain::setFolder(keychainDir.path());
        net::Reachability::setStatusOverride(Status::ReachableViaWWAN);
        net::InstalledApps::setInstalledSchemes({});
        services::RemoteNotifications::shared();

        for (auto* s : {&primary, &fallback}) {
            const std::string name = s == &primary ? "primary" : "fallback";
            auto handler = [this, name](const httplib::Request& req, httplib::Response& res) {
                Seen seen{name, req.method, req.path, {}, req.body};
                for (const auto& [k, v] : req.params) seen.query[k] = v;
                int n;
                std::function<void()> hold;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    n = static_cast<int>(std::count_if(seen_.begin(), seen_.end(),
                                                       [&](const Seen& s) { return s.path == req.path; }));
                    seen_.push_back(seen);
                }
                if (holdGrid && req.path == kGridPath && n == 0) (name == "primary" ? primary : fallback).gate.wait("grid");
                std::lock_guard<std::mutex> lock(mutex_);
                auto answer = answers_.count(req.path) ? answers_[req.path](name, n) : std::make_pair(200, std::string("{}"));
                res.status = answer.first;
                res.set_content(answer.second, "application/json");
            };
            s->server.Post(".*", handler);
            s->server.Get(".*", handler);
            s->start();
        }
        foundation::Config::shared().set({{"rest",
                                           {{"primaryHost", primary.authority()},
                                            {"fallbackHost", fallback.authority()},
                                            {"developmentHost", "127.0.0.2:" + std::to_string(primary.port)}}},
                                          {"signing", {{"installedApps", kInstallsSecret}}}});
        newProcess();
        loadedToken = foundation::NotificationCenter::defaultCenter().addObserver(
            KxAppsGrid::kGridHasBeenLoadedNotification, nullptr,
            [this](const foundation::Notification& n) { loaded.push_back(n.userInfo.value("isCached", json())); });
    }

    void TearDown() override {
        loadedToken.reset();
        grid.reset();
        process_.reset();
        foundation::RunLoop::main().runUntil([] { return KxAsyncHttpRequest::inFlightCount() == 0; }, 10.0);
        primary.stop();
        fallback.stop();
        EXPECT_EQ(KxAsyncHttpRequest::inFlightCount(), 0);
        EXPECT_EQ(net::URLConnection::activeCount(), 0);
    }

    // A new launch of the app on the device: a fresh process (app context)
    // with the event channels, the REST host switching asking the grid, the
    // push tokens going to the grid, the grid's analytics recorded and a fresh
    // grid object; files, user defaults on disk and the device stay.
    void newProcess() {
        grid.reset();
        process_.reset();
        process_.emplace(ScopedAppContext::Over::CurrentContext);
        KxEventChannels::sharedChannels();
        foundation::Context::current().provide<KxHttpProxyHelper::Hooks>(std::make_shared<KxAppsGrid::ProxyHooks>());
        foundation::Context::current().provide<services::RemoteNotifications::TokenReceiver>(
            std::make_shared<KxPushTokenReceiver>());
        gridAnalytics = installGridAnalytics();
        grid = std::make_shared<KxAppsGrid>();
        grid->setAppsGridBaseURL("http://" + primary.authority() + kGridPath);
        KxAppsGrid::setSharedAppsGrid(grid);
    }

    // The answer (status, body) of the n-th request (0-based) of a path, by server.
    void answer(const std::string& path, std::function<std::pair<int, std::string>(const std::string& server, int n)> fn) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_[path] = std::move(fn);
    }

    std::vector<Seen> seen(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Seen> out;
        for (const auto& s : seen_)
            if (s.path == path) out.push_back(s);
        return out;
    }

    static bool runUntil(const std::function<bool()>& done, double seconds = 10.0) {
        return foundation::RunLoop::main().runUntil(done, seconds);
    }
    // Serves the loop until nothing is in flight any more.
    static bool settle() {
        return runUntil([] { return KxAsyncHttpRequest::inFlightCount() == 0; });
    }
    // A short real-time pause that lets stray requests arrive.
    static void linger() { runUntil([] { return false; }, 0.2); }

    static std::filesystem::path gridFile() { return foundation::AppHome::documents() / "Grid2.json"; }
    static void writeCachedGrid(const std::string& bytes, double ageSeconds) {
        std::filesystem::create_directories(gridFile().parent_path());
        writeFile(gridFile(), bytes);
        KxFileLib::setFileModificationDate(gridFile().string(), foundation::Clock::now() - ageSeconds);
    }
    static void setReachability(Status status) { net::Reachability::setStatusOverride(status); }

    TempDir keychainDir;
    LoopbackServer primary;
    LoopbackServer fallback;
    std::optional<ScopedAppContext> process_;
    std::shared_ptr<RecordingGridAnalytics> gridAnalytics;
    std::shared_ptr<KxAppsGrid> grid;
    std::vector<json> loaded;  // isCached of each "KxGridHasBeenLoaded"
    foundation::ObserverToken loadedToken;
    std::atomic<bool> holdGrid{false};

private:
    std::mutex mutex_;
    std::vector<Seen> seen_;
    std::map<std::string, std::function<std::pair<int, std::string>(const std::string&, int)>> answers_;
};

}  // namespace zbtest
