/*
 * Lets gallery tests drive the helper against prepared answers and then look at what was requested
 * and cached. Two routes answer: containers by path from a map, and the content address from one
 * status and body that a test can swap. Both routes record the request first, so a test sees it
 * even when the answer is a 404 or is being held. Handlers run on the server's threads while the
 * test runs its loop, so the containers, the answer and the record share one mutex.
 */
#pragma once

// The gallery's world for a test: a loopback server as the maker's REST host
// serving the video list and as the host of the page containers, a grid
// object of the test's own naming the container, and one process of the app
// at a time (the helper and the requests' state are the process's).
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KxMarketing/Gallery/KxMediaGalleryHelper.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "support/NetFixture.h"
#include "support/ArchiveFixtures.h"
#include "platform/foundation/UserDefaults.h"

namespace zbtest {

struct GalleryRequest {
    std::string path;
    std::map<std::string, std::string> query;
};

class GalleryTest : public KxNetTest {
protected:
    void SetUp() override {
        KxNetTest::SetUp();
        server.server.Get(R"(/gallery/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            // The mutex is not recursive and note() takes it itself, so a handler has to call
            // note() before it locks.
            note(req);
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = containers_.find(req.path);
            if (it == containers_.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "application/zip");
        });
        server.server.Get(KxMediaGalleryHelper::kContentPath, [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            // Waits before taking the mutex: holding it here would block count(), requests() and
            // setContent() for as long as a test keeps the gate shut.
            if (holdContent) server.gate.wait("content");
            std::lock_guard<std::mutex> lock(mutex_);
            res.status = contentStatus;
            if (contentStatus != 204) res.set_content(contentBody, "application/json");
        });
        startServer();
        grid = std::make_shared<KxAppsGrid>();
        KxAppsGrid::setSharedAppsGrid(grid);
        newProcess();
    }
    void TearDown() override {
        // The app's context goes first, then the loop runs until no request is in flight, so that
        // no answer is still on its way when the base class tears down.
        process_.reset();
        runUntil([] { return KxAsyncHttpRequest::inFlightCount() == 0; });
        KxNetTest::TearDown();
    }

    // The old context ends before the new one starts. The served containers, the recorded requests
    // and the grid object belong to the fixture and stay.
    void newProcess() {
        process_.reset();
        process_.emplace(ScopedAppContext::Over::CurrentContext);
    }
    static KxMediaGalleryHelper& helper() { return KxMediaGalleryHelper::sharedGalleryHelper(); }

    // A container at "/gallery/<name>" holding the page files.
    std::string serveContainer(const std::string& name, const std::vector<fixtures::Entry>& entries) {
        TempDir dir;
        auto zip = dir.path() / "c.zip";
        fixtures::writeZip(zip, entries);
        std::lock_guard<std::mutex> lock(mutex_);
        // The map holds the bytes and not the path, so the temporary folder need not outlive this
        // call.
        containers_["/gallery/" + name] = readFile(zip);
        return server.url("/gallery/" + name);
    }
    std::string serveRawContainer(const std::string& name, const std::string& bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        containers_["/gallery/" + name] = bytes;
        return server.url("/gallery/" + name);
    }
    static std::vector<fixtures::Entry> page(const std::string& marker) {
        return {{"index.html", "<html>list " + marker + "</html>"}, {"play.html", "<html>play</html>"}, {"css/a.css", "a{}"}};
    }
    void setContent(int status, const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex_);
        contentStatus = status;
        contentBody = body;
    }

    std::vector<GalleryRequest> requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& r : requests()) out.push_back(r.path);
        return out;
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_.size();
    }
    // Serves the loop until the chain is quiet: nothing in flight and no
    // extraction running.
    bool settle() {
        return runUntil([] {
            return KxAsyncHttpRequest::inFlightCount() == 0 && helper().pendingCompletions() == 0;
        }, 5);
    }
    // Here n is the total since the test began, container requests included, not the number still
    // to come. Waiting for nothing in flight as well means the last answer has been received, not
    // just asked for.
    bool waitForRequests(size_t n) {
        return runUntil([&] { return count() >= n && KxAsyncHttpRequest::inFlightCount() == 0; });
    }

    static std::string contentPath() { return KxMediaGalleryHelper::getCachedJSON(); }
    // None means that there is no file, which keeps a missing file apart from an empty one.
    static std::optional<std::string> cached(const std::string& path) {
        if (!std::filesystem::exists(path)) return std::nullopt;
        return readFile(path);
    }
    static foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

    std::shared_ptr<KxAppsGrid> grid;
    std::atomic<bool> holdContent{false};
    int contentStatus = 200;
    std::string contentBody = R"({"videos":[{"id":"a1"}]})";

private:
    void note(const httplib::Request& req) {
        GalleryRequest r{req.path, {}};
        // A name that is repeated in the query keeps its last value.
        for (const auto& [k, v] : req.params) r.query[k] = v;
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(std::move(r));
    }

    std::optional<ScopedAppContext> process_;
    std::mutex mutex_;
    std::map<std::string, std::string> containers_;
    std::vector<GalleryRequest> seen_;
};

}  // namespace zbtest
