#pragma once

// The maker's services for trying the app by hand, on loopback: the REST
// host (the grid document, the gallery's list of videos, an empty success
// for every other REST call and report, the news page and its container,
// the apps grid and shop pages, the gallery's container and its clip, the
// promo video, the grid button's image), the same again as the fallback and
// the development host, an analytics endpoint that takes every event, and
// the ad sandbox for the ad networks and the house ads.
//
// It serves a folder of fixed files that the build puts together (the pages
// from tools/ad-sandbox/maker/files, the containers and videos made then):
//   grid.json            the grid document; "@MAKER@" stands for the REST
//                        host's base URL, "@ADS@" for the ad sandbox's,
//                        "@NEWS_SHA1@" for the news page's SHA-1
//   gallery-videos.json  the gallery's list of videos ("@MAKER@" as above)
//   video-news.json      the news item served in place of the grid's own
//                        with the video news chosen ("@MAKER@" as above)
//   ads-script.json      the ad sandbox's script: every network fills, and
//                        the premium ad's unit (kPremiumUnit) answers a
//                        full-screen creative whose HTML names the
//                        positions it wants
//   news-container.zip   the news page's container, served as
//                        /news/<SHA-1 of site/news/index.html>.zip
//   site/                served as it is: news/ (with the video news's
//                        clip), grid/, shop/, gallery/, promo/, privacy/,
//                        review/ (the rate link's page), update/ (the update
//                        banner's page)
// Handlers run on the servers' threads.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/ad-sandbox/AdSandbox.h"

namespace httplib {
class Server;
}

namespace adsandbox {

class MakerStandIn {
public:
    // The ports in the order they are taken from a first port.
    struct Ports {
        int rest = 0;
        int fallback = 0;
        int development = 0;
        int analytics = 0;
        int ads = 0;
    };
    static constexpr int kPortCount = 5;
    // The premium ad's unit that the configuration names for every device.
    static constexpr const char* kPremiumUnit = "maker-premium";

    // What a run shows that cannot show together with what it would show
    // otherwise: the grid turns the age gate on before sharing and the
    // newsletter (which then ask for the year of birth), and the news item
    // is the video news in place of the HTML news page.
    struct Choices {
        bool ageGate = false;
        bool videoNews = false;
    };

    // Told of every request answered: the service ("rest", "fallback",
    // "development", "analytics", "ads"), method, path without the query
    // (which carries the user's id), and status.
    using RequestLog =
        std::function<void(const std::string& service, const std::string& method, const std::string& path, int status)>;

    explicit MakerStandIn(std::filesystem::path files);
    MakerStandIn(std::filesystem::path files, Choices choices);
    ~MakerStandIn();
    MakerStandIn(const MakerStandIn&) = delete;
    MakerStandIn& operator=(const MakerStandIn&) = delete;

    // Set before open.
    void setRequestLog(RequestLog log) { log_ = std::move(log); }

    // Reads the files and takes the ports on 127.0.0.1: free ones for
    // `firstPort` 0, else `firstPort` and the four after it in the order of
    // Ports. Answers what went wrong (a missing or broken file, a port in
    // use), empty on success. The ad sandbox serves from here on; the
    // others from serve().
    std::string open(int firstPort);
    // Serves on threads of its own until stop().
    void serve();
    void stop();

    // The ports taken; 0 before open and after stop.
    const Ports& ports() const { return ports_; }
    std::string restBaseURL() const;
    std::string adsBaseURL() const;
    // The grid document served.
    const nlohmann::json& grid() const { return grid_; }

    // The app's configuration `example` with every service of the maker on
    // these ports: the REST hosts, the analytics base URL, the ad networks,
    // the premium ad's unit and the maker's hosts (the house-ad server among
    // them).
    nlohmann::json configuration(nlohmann::json example) const;

private:
    struct Served;
    void routeRest(httplib::Server& server);
    std::string gridButton(int pixels);

    std::filesystem::path files_;
    Choices choices_;
    RequestLog log_;
    Ports ports_;
    nlohmann::json grid_;
    std::string videos_;
    std::string newsContainer_;
    std::string newsSha1_;
    std::vector<std::unique_ptr<Served>> servers_;
    std::unique_ptr<AdSandbox> ads_;
    std::mutex mutex_;
    std::map<int, std::string> gridButtons_;
};

}  // namespace adsandbox
