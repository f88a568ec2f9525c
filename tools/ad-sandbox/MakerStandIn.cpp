/*
 * Runs four HTTP servers plus an AdSandbox on loopback and points an app configuration at them.
 * open() reads the files, binds every port, and only then fills the documents in, since their
 * links contain the ports. serve() starts the listening threads, stop() joins them and releases
 * the ports, and configuration() writes the current ports into a copy of an example. The first
 * three servers share the same routes and documents, which stay unchanged while serving; the grid
 * button cache does change and has a mutex.
 */
#include "tools/ad-sandbox/MakerStandIn.h"

#include <httplib.h>

#include <chrono>
#include <utility>

#include "platform/security/Digest.h"
#include "tools/ad-sandbox/AdCreative.h"
#include "tools/ad-sandbox/LoopbackPort.h"
#include "platform/foundation/Files.h"

namespace adsandbox {

namespace fs = std::filesystem;
using nlohmann::json;

// Held by unique_ptr because its thread keeps a plain pointer to it: the address stays the same
// while the vector of servers grows.
struct MakerStandIn::Served {
    std::string service;
    httplib::Server server;
    std::thread thread;
    int port = 0;
};

namespace {

// Continues after the inserted text, so a replacement that contains the placeholder is not
// expanded again. The searched text must not be empty, or the loop would not end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string authority(int port) { return "127.0.0.1:" + std::to_string(port); }

}  // namespace

MakerStandIn::MakerStandIn(fs::path files) : files_(std::move(files)) {}

MakerStandIn::MakerStandIn(fs::path files, Choices choices) : files_(std::move(files)), choices_(choices) {}

MakerStandIn::~MakerStandIn() { stop(); }

std::string MakerStandIn::restBaseURL() const { return "http://" + authority(ports_.rest); }

std::string MakerStandIn::adsBaseURL() const { return "http://" + authority(ports_.ads); }

std::string MakerStandIn::open(int firstPort) {
    // With five ports the highest first port is 65531, which takes 65531 to 65535.
    if (firstPort < 0 || firstPort > 65536 - kPortCount)
        return "the first port must be 0 (free ones) or 1 to " + std::to_string(65536 - kPortCount);
    if (!servers_.empty() || ads_) return "the stand-in is open already";
    std::string gridText, videosText, newsIndex, videoNewsText, adsScriptText;
    const std::pair<const char*, std::string*> needed[] = {{"grid.json", &gridText},
                                                           {"gallery-videos.json", &videosText},
                                                           {"news-container.zip", &newsContainer_},
                                                           {"site/news/index.html", &newsIndex},
                                                           {"video-news.json", &videoNewsText},
                                                           {"ads-script.json", &adsScriptText}};
    for (const auto& [name, into] : needed) {
        auto bytes = foundation::readFile(files_ / name);
        if (bytes.isError()) return bytes.error().message;
        *into = bytes.releaseValue();
    }
    // Names the container's URL by the page's hash; routeRest compares requests with it, and the
    // placeholder step below writes it into the documents.
    newsSha1_ = security::sha1Hex(newsIndex);

    // The maker's own servers, then the ad sandbox on the last port.
    const char* services[] = {"rest", "fallback", "development", "analytics"};
    // Must stay in step with the service names above and with the order of Ports.
    int* ports[] = {&ports_.rest, &ports_.fallback, &ports_.development, &ports_.analytics};
    for (int i = 0; i < 4; ++i) {
        auto served = std::make_unique<Served>();
        served->service = services[i];
        served->server.set_keep_alive_max_count(1);
        if (log_)
            served->server.set_logger([log = log_, service = served->service](const httplib::Request& req,
                                                                              const httplib::Response& res) {
                log(service, req.method, req.path, res.status);
            });
        // A first port of 8000 gives 8000 to 8003 here and 8004 to the ad sandbox.
        const int wanted = firstPort == 0 ? 0 : firstPort + i;
        served->port = bindLoopback(served->server, wanted);
        if (served->port <= 0) {
            // Releases the servers bound in earlier rounds; this one is not in the list yet and
            // goes with its local owner.
            stop();
            return "cannot listen on 127.0.0.1:" + std::to_string(wanted) + " (" + services[i] +
                   "): the port is in use";
        }
        *ports[i] = served->port;
        servers_.push_back(std::move(served));
    }
    const json adsScript = json::parse(adsScriptText, nullptr, false);
    if (!adsScript.is_object()) {
        stop();
        return (files_ / "ads-script.json").string() + " is not a JSON object";
    }
    // Started before the documents are filled in, because "@ADS@" needs its port.
    ads_ = std::make_unique<AdSandbox>(adsScript);
    if (log_)
        ads_->setRequestLog([log = log_](const std::string& method, const std::string& path, int status) {
            log("ads", method, path, status);
        });
    const int adsPort = firstPort == 0 ? 0 : firstPort + 4;
    if (!ads_->start(adsPort)) {
        stop();
        return "cannot listen on 127.0.0.1:" + std::to_string(adsPort) + " (ads): the port is in use";
    }
    ports_.ads = ads_->port();

    // Done on the raw text before parsing, so a placeholder is replaced wherever it stands, also
    // inside a longer string.
    for (std::string* text : {&gridText, &videosText, &videoNewsText}) {
        replaceAll(*text, "@MAKER@", restBaseURL());
        replaceAll(*text, "@ADS@", adsBaseURL());
        replaceAll(*text, "@NEWS_SHA1@", newsSha1_);
    }
    grid_ = json::parse(gridText, nullptr, false);
    const json videos = json::parse(videosText, nullptr, false);
    const json videoNews = json::parse(videoNewsText, nullptr, false);
    const std::pair<const char*, const json*> documents[] = {
        {"grid.json", &grid_}, {"gallery-videos.json", &videos}, {"video-news.json", &videoNews}};
    for (const auto& [name, document] : documents)
        if (!document->is_object()) {
            stop();
            return (files_ / name).string() + " is not a JSON object";
        }
    // The value is the string "true", not a JSON boolean. Both choices change the parsed grid
    // before any of the servers that hand it out listens.
    if (choices_.ageGate) grid_["ageScreen"] = "true";
    if (choices_.videoNews) grid_["news"] = videoNews;
    videos_ = videos.dump();
    // Indexes 0 to 2 are REST, fallback and development; index 3 is analytics, which gets its
    // single route instead.
    for (int i = 0; i < 3; ++i) routeRest(servers_[static_cast<size_t>(i)]->server);
    servers_[3]->server.Post("/analytics/events", [](const httplib::Request&, httplib::Response& res) {
        res.status = 204;
    });
    return {};
}

void MakerStandIn::routeRest(httplib::Server& server) {
    // httplib looks for a mounted file before it tries the GET handlers, so a file in the site
    // folder wins over a route with the same path.
    server.set_mount_point("/", (files_ / "site").string());
    server.set_file_extension_and_mimetype_mapping("m4v", "video/mp4");
    server.set_file_extension_and_mimetype_mapping("mp4", "video/mp4");
    auto grid = [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(grid_.dump(), "application/json");
    };
    server.Post(R"(/rest/fluffkins/v2/(iPhone|iPad)/)", grid);
    server.Get(R"(/rest/fluffkins/v2/(iPhone|iPad)/)", grid);
    server.Get("/rest/video-gallery/v1/videos/", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(videos_, "application/json");
    });
    server.Get(R"(/news/([0-9a-f]{40})\.zip)", [this](const httplib::Request& req, httplib::Response& res) {
        // The pattern admits any 40 lowercase hex digits, but only the current page's hash gets
        // the container.
        if (req.matches[1] != newsSha1_) {
            res.status = 404;
            return;
        }
        res.set_content(newsContainer_, "application/zip");
    });
    server.Get(R"(/icons/gridbutton(60|120|240)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
        // The pattern leaves just three numbers, so the conversion cannot fail and the cache holds
        // at most three images.
        res.set_content(gridButton(std::stoi(req.matches[1])), "image/png");
    });
    // The REST calls whose answer the app only needs to succeed (the event
    // batches, the installed apps, the host check), the news reports and
    // the trackers.
    auto accept = [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); };
    // Registered last because handlers are tried in order: earlier, this pattern would answer the
    // grid and video list paths with "{}".
    server.Get(R"(/(rest|report|track)/.*)", accept);
    server.Post(R"(/(rest|report|track)/.*)", accept);
}

std::string MakerStandIn::gridButton(int pixels) {
    // Held while drawing too, so simultaneous requests for one size on different servers draw it
    // once. The result is a copy, usable after the lock is gone.
    std::lock_guard<std::mutex> lock(mutex_);
    auto& png = gridButtons_[pixels];
    if (png.empty()) png = gridButtonPng(pixels);
    return png;
}

void MakerStandIn::serve() {
    for (auto& s : servers_) {
        // A server already on its thread is left alone, which lets stop() call this whether or not
        // serve() ran before.
        if (s->thread.joinable()) continue;
        Served* served = s.get();
        s->thread = std::thread([served] { served->server.listen_after_bind(); });
    }
    // Waits up to about two seconds per server, so that a stop() right afterwards finds them
    // running.
    for (auto& s : servers_)
        for (int i = 0; i < 2000 && !s->server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void MakerStandIn::stop() {
    // A server that was bound but never served keeps its socket until it has
    // listened: it is served for a moment so that stopping closes it.
    serve();
    // Each thread is joined before clear() destroys the server it runs on. Clearing the list and
    // the sandbox also lets open() be called again.
    for (auto& s : servers_) {
        s->server.stop();
        if (s->thread.joinable()) s->thread.join();
    }
    servers_.clear();
    if (ads_) ads_->stop();
    ads_.reset();
    ports_ = {};
}

json MakerStandIn::configuration(json example) const {
    json c = example.is_object() ? std::move(example) : json::object();
    // Replaces a missing or non-object member with an empty object, so the assignments below
    // cannot fail on an example of another shape.
    auto object = [](json& parent, const char* key) -> json& {
        if (!parent.contains(key) || !parent[key].is_object()) parent[key] = json::object();
        return parent[key];
    };
    json& rest = object(c, "rest");
    rest["primaryHost"] = authority(ports_.rest);
    rest["fallbackHost"] = authority(ports_.fallback);
    rest["developmentHost"] = authority(ports_.development);
    object(c, "analytics")["baseURL"] = "http://" + authority(ports_.analytics) + "/analytics";
    json& ads = object(c, "ads");
    json& networks = object(ads, "networks");
    for (auto& [family, url] : networks.items()) url = adsBaseURL() + "/ads/networks/" + family;
    if (ads.contains("ids") && ads["ids"].is_object())
        for (auto& [family, ids] : ads["ids"].items())
            if (ids.is_object()) {
                // This URL is replaced only where the example has one, while the premium unit is
                // set for every object under "ids".
                if (ids.contains("nexage_url")) ids["nexage_url"] = adsBaseURL() + "/ads/nexage";
                ids["mopub_premium_id"] = kPremiumUnit;
            }
    object(c, "about")["makerSite"] = restBaseURL() + "/";
    // Hosts with ports but no scheme, unlike the base URLs above; the analytics server is not in
    // the list.
    c["makerHosts"] = json::array(
        {authority(ports_.rest), authority(ports_.fallback), authority(ports_.development), authority(ports_.ads)});
    return c;
}

}  // namespace adsandbox
