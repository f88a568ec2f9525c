/*
 * Answers ad requests from a JSON script and serves those answers over HTTP on loopback. A request
 * reaches answer(), which records it, picks the next script entry under the mutex, then draws a
 * creative outside the lock if a fill brings none. The size helpers turn the request's size into
 * points for that drawing. The request record, the play positions and the grid counter are shared
 * between server threads and guarded by the one mutex. start() registers routes, binds and then
 * listens on a thread, so the log and the grid must be set before it; stop() undoes this in
 * reverse.
 */
#include "tools/ad-sandbox/AdSandbox.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/foundation/Base64.h"
#include "tools/ad-sandbox/AdCreative.h"
#include "tools/ad-sandbox/LoopbackPort.h"

namespace adsandbox {

using nlohmann::json;

void bannerSize(const json& size, double* width, double* height) {
    *width = 320;
    *height = 50;
    // A string that does not parse, or is out of range, keeps the 320 x 50 set above: "728x90" is
    // taken, "320x480" passes the 512 height limit too, "4000x90" does not.
    if (size.is_string()) {
        double w = 0, h = 0;
        if (std::sscanf(size.get<std::string>().c_str(), "%lfx%lf", &w, &h) == 2 && w > 0 && h > 0 && w <= 2048 &&
            h <= 512) {
            *width = w;
            *height = h;
        } else if (size.get<std::string>().rfind("flexiblex", 0) == 0) {
            *width = 768;
            *height = 90;
        }
    } else if (size.is_number_integer()) {
        // InMobi's 11 and MadHouse's 9 are the tablet banners.
        const int code = size.get<int>();
        if (code == 11 || code == 9) *width = 728, *height = 90;
    }
}

// Leaves the outputs untouched when it answers false, so callers must set their own fallback.
bool fullScreenSize(const json& size, double* width, double* height) {
    if (!size.is_string()) return false;
    double w = 0, h = 0;
    if (std::sscanf(size.get<std::string>().c_str(), "%lfx%lf", &w, &h) != 2) return false;
    // The height must exceed 200 while the width may equal it: "300x250" counts as full-screen,
    // "728x90" and "200x200" do not.
    if (w < 200 || h <= 200 || w > 2048 || h > 2048) return false;
    *width = w;
    *height = h;
    return true;
}

json AdSandbox::defaultScript() { return {{"*", json::array({{{"result", "fill"}}})}}; }

AdSandbox::AdSandbox(json script) : script_(std::move(script)) {}

AdSandbox::~AdSandbox() { stop(); }

std::string AdSandbox::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

json AdSandbox::answer(const std::string& family, const json& request) {
    json answer = {{"result", "nofill"}, {"code", 0}};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_[family].push_back(request);
        const json* list = nullptr;
        // An ad unit of its own ("<family>/<unit>") before its family.
        std::string key = family;
        // The unit key is used only if the script names it; otherwise the request shares its
        // family's list and position.
        if (request.is_object() && request.contains("unit") && request["unit"].is_string() && script_.is_object() &&
            script_.contains(family + "/" + request["unit"].get<std::string>()))
            key = family + "/" + request["unit"].get<std::string>();
        if (script_.is_object() && script_.contains(key)) list = &script_[key];
        else if (script_.is_object() && script_.contains("*")) list = &script_["*"];
        if (list && list->is_array() && !list->empty()) {
            // Counted under the request's own key even when the list is the "*" one, so two
            // unnamed families each start at its first answer.
            size_t& n = played_[key];
            // With two answers the index runs 0, 1, 1 and so on. The entry is copied, so the image
            // added below never gets into the script.
            answer = (*list)[std::min(n, list->size() - 1)];
            ++n;
        } else if (list && list->is_object()) {
            answer = *list;
        }
    }
    // Runs after the lock is released, so drawing and encoding do not hold up other requests.
    if (answer.is_object() && answer.value("result", json()) == "fill" && !answer.contains("image")) {
        const json size = request.is_object() ? request.value("size", json()) : json();
        double w, h;
        std::string creative = answer.value("creative", std::string());
        // A creative named by the script wins, then the request's kind, then its size; a request
        // matching none of these gets a banner.
        if (creative.empty() && request.is_object() && request.value("kind", std::string()) == "interstitial")
            creative = "interstitial";
        if (creative.empty() && fullScreenSize(size, &w, &h)) creative = "floater";
        if (creative == "interstitial" || creative == "floater" || creative == "premium") {
            // A poster was chosen but the size is no full-screen one, so w and h still need
            // values.
            if (!fullScreenSize(size, &w, &h)) w = 320, h = 480;
            answer["image"] = foundation::base64Encode(creative == "floater"   ? floaterCreativePng(family, w, h, 2)
                                                       : creative == "premium" ? premiumCreativePng(family, w, h, 2)
                                                                               : interstitialCreativePng(family, w, h, 2));
        } else {
            bannerSize(size, &w, &h);
            answer["image"] = foundation::base64Encode(adCreativePng(family, w, h, 2));
        }
    }
    return answer;
}

json AdSandbox::houseAdAnswer(int w, int h) const {
    // Any size but the tablet's gets the phone image, so the link always names a size that
    // houseAdImagePng draws. The link uses the bound port, so it is meaningful only after start().
    const bool tablet = w == 1456 && h == 180;
    const std::string size = tablet ? "1456x180" : "640x100";
    return {{"ad", json::array({{{"actionURL", "https://store.example/zibbo-friends"},
                                 {"imageURL", baseURL() + "/ads/house/" + size + ".png"}}})}};
}

std::string AdSandbox::houseAdImagePng(int w, int h) {
    // 640 x 100 pixels become 320 x 50 points, and 1456 x 180 become 728 x 90.
    if (!((w == 640 && h == 100) || (w == 1456 && h == 180))) return {};
    // Drawn at scale 2: the banner's size in points.
    return adCreativePng("Zibbo's friends", w / 2.0, h / 2.0, 2);
}

std::map<std::string, std::vector<json>> AdSandbox::requests() const {
    // The copy is made under the lock, so the caller can read it while handlers go on adding
    // requests.
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

int AdSandbox::gridRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return gridRequests_;
}

bool AdSandbox::start(int port) {
    server_ = std::make_unique<httplib::Server>();
    // One request per connection, so an idle client does not keep a worker thread waiting for its
    // next request.
    server_->set_keep_alive_max_count(1);
    if (requestLog_)
        server_->set_logger([log = requestLog_](const httplib::Request& req, const httplib::Response& res) {
            log(req.method, req.path, res.status);
        });
    server_->Post(R"(/ads/networks/([A-Za-z0-9_-]+))", [this](const httplib::Request& req, httplib::Response& res) {
        // Parsing without exceptions turns a malformed body into a non-object value, for which
        // answer() ignores unit, kind and size.
        json body = json::parse(req.body, nullptr, false);
        res.set_content(answer(req.matches[1], body).dump(), "application/json");
    });
    auto house = [this](const httplib::Request& req, httplib::Response& res) {
        const int w = req.has_param("w") ? std::atoi(req.get_param_value("w").c_str()) : 640;
        const int h = req.has_param("h") ? std::atoi(req.get_param_value("h").c_str()) : 100;
        res.set_content(houseAdAnswer(w, h).dump(), "application/json");
    };
    server_->Get("/ads/house", house);
    server_->Post("/ads/house", house);
    server_->Get(R"(/ads/house/(\d+)x(\d+)\.png)", [](const httplib::Request& req, httplib::Response& res) {
        const std::string png =
            houseAdImagePng(std::atoi(req.matches[1].str().c_str()), std::atoi(req.matches[2].str().c_str()));
        if (png.empty()) {
            res.status = 404;
            return;
        }
        res.set_content(png, "image/png");
    });
    // Decided once here: a grid set after start() on a sandbox that had none gets no route.
    if (!grid_.is_null()) {
        auto serveGrid = [this](const httplib::Request&, httplib::Response& res) {
            {
                // The lock covers the counter alone; grid_ is read without it and so must not
                // change while serving.
                std::lock_guard<std::mutex> lock(mutex_);
                ++gridRequests_;
            }
            res.set_content(grid_.dump(), "application/json");
        };
        server_->Post(R"(/rest/fluffkins/v2/(iPhone|iPad)/)", serveGrid);
        server_->Get(R"(/rest/fluffkins/v2/(iPhone|iPad)/)", serveGrid);
    }
    server_->Get("/sandbox/requests", [this](const httplib::Request&, httplib::Response& res) {
        json out = json::object();
        for (const auto& [family, list] : requests()) out[family] = list;
        res.set_content(out.dump(), "application/json");
    });
    // Binding happens before the thread starts, so a port in use is reported to the caller and
    // port_ holds the real number even when 0 was asked.
    port_ = bindLoopback(*server_, port);
    if (port_ <= 0) {
        server_.reset();
        return false;
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Waits up to about two seconds for the listening loop, because a stop() before the server
    // runs would not end it.
    for (int i = 0; i < 2000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void AdSandbox::stop() {
    // The thread works on the server object, so it must be stopped and joined before the reset. A
    // second call finds neither and does nothing.
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

}  // namespace adsandbox
