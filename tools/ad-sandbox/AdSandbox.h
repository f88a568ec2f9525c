#pragma once

// The ad sandbox: a cpp-httplib server on 127.0.0.1 that answers the
// scripted ad-network client (platform/services AdNetworkClient) for every
// family under POST /ads/networks/<family>. Its script maps a family to a
// list of answers played in turn, the last one repeating:
//   {"admob": [{"result": "fill", "events": [{"after": 20, "type": "click"}]},
//              {"result": "nofill", "code": 1}],
//    "*": [{"result": "fill"}]}
// ("*" serves families the script does not name; without it they get no
// fill; "<family>/<unit>" serves that family's requests for one ad unit,
// played in turn of their own). A fill without "image" carries our own creative, drawn for the
// requested size ("WxH" or the network's size codes; 320 x 50 otherwise)
// with the family's name on it: a banner for banner sizes, a full-screen
// poster for "kind": "interstitial" requests, and for other full-screen
// sizes (the premium ad) a floater with transparent parts; an answer's
// "creative" ("banner", "interstitial", "floater", or "premium": a
// full-screen poster without the interstitial's X) picks one. GET /sandbox/requests answers what was asked,
// per family. With a grid set, it also answers the app's grid request
// (POST or GET /rest/fluffkins/v2/iPhone/ or .../iPad/) with that document,
// so that one sandbox can hand the app its ad settings and then its ads.
//
// House ads: GET or POST /ads/house (the query's "w" and "h" in pixels)
// answers one ad whose image is our house-ad creative at the banner's
// native pixel size, 640 x 100 for phones or 1456 x 180 for tablets,
// served under /ads/house/<w>x<h>.png; its link opens the store page of
// our sister apps. Handlers run on the server's threads.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
}

namespace adsandbox {

class AdSandbox {
public:
    // Every family fills.
    static nlohmann::json defaultScript();

    explicit AdSandbox(nlohmann::json script = defaultScript());
    ~AdSandbox();
    AdSandbox(const AdSandbox&) = delete;
    AdSandbox& operator=(const AdSandbox&) = delete;

    // Told of every request answered: method, path (without the query) and
    // status. Called on the server's threads; set before start.
    using RequestLog = std::function<void(const std::string& method, const std::string& path, int status)>;
    void setRequestLog(RequestLog log) { requestLog_ = std::move(log); }

    // Listens on 127.0.0.1:`port` (0: any free port) on its own thread;
    // false when the port cannot be bound, also when another server holds it.
    bool start(int port = 0);
    void stop();
    int port() const { return port_; }
    std::string baseURL() const;

    // The answer the sandbox gives to one request body (also for tests).
    nlohmann::json answer(const std::string& family, const nlohmann::json& request);
    // The house-ad answer for a banner of w x h pixels (the phone size
    // unless it is the tablet's), and the PNG of its image (empty for a
    // size other than 640 x 100 and 1456 x 180).
    nlohmann::json houseAdAnswer(int w, int h) const;
    static std::string houseAdImagePng(int w, int h);
    // Request bodies seen, per family.
    std::map<std::string, std::vector<nlohmann::json>> requests() const;
    // The grid document to serve (set before start); null serves none.
    void setGrid(nlohmann::json grid) { grid_ = std::move(grid); }
    // Grid requests answered so far.
    int gridRequests() const;

private:
    nlohmann::json script_;
    nlohmann::json grid_;
    RequestLog requestLog_;
    int gridRequests_ = 0;
    std::map<std::string, size_t> played_;
    std::map<std::string, std::vector<nlohmann::json>> requests_;
    mutable std::mutex mutex_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

// Reads "WxH" or a known size code into points.
void bannerSize(const nlohmann::json& size, double* width, double* height);
// Reads a full-screen "WxH" (at least 200 x 201, at most 2048 x 2048).
bool fullScreenSize(const nlohmann::json& size, double* width, double* height);

}  // namespace adsandbox
