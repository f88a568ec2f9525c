// The maker's stand-in (tools/ad-sandbox/MakerStandIn) over real HTTP on
// loopback, with the files the build puts together: every service its
// configuration names answers what the app asks of it, and the ports it
// takes are its own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/security/Digest.h"
#include "platform/services/AdNetworkClient.h"
#include "platform/ui/Image.h"
#include "support/TestSupport.h"
#include "tools/ad-sandbox/AdSandbox.h"
#include "tools/ad-sandbox/MakerStandIn.h"

using nlohmann::json;

namespace {

std::filesystem::path standInFiles() { return zbtest::binaryDir() / "maker-standin"; }

json exampleConfig() { return json::parse(zbtest::readFile(zbtest::sourceDir() / "config" / "example.json")); }

// host:port of an http URL.
std::string authorityOf(const std::string& url) {
    const auto start = url.find("://") + 3;
    return url.substr(start, url.find('/', start) - start);
}

std::string pathOf(const std::string& url) {
    const auto start = url.find("://") + 3;
    return url.substr(url.find('/', start));
}

struct Logged {
    std::string service, method, path;
    int status;
};

class MakerStandInTest : public testing::Test {
protected:
    void SetUp() override {
        standIn_.setRequestLog([this](const std::string& service, const std::string& method, const std::string& path,
                                      int status) {
            std::lock_guard<std::mutex> lock(mutex_);
            log_.push_back({service, method, path, status});
        });
    }
    std::vector<Logged> log() {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }

    // The log outlives the stand-in, whose server threads write to it until
    // it stops.
    std::mutex mutex_;
    std::vector<Logged> log_;
    adsandbox::MakerStandIn standIn_{standInFiles()};
};

TEST_F(MakerStandInTest, TheConfigurationPutsEveryServiceOfTheMakerOnItsPorts) {
    ASSERT_EQ(standIn_.open(0), "");
    const auto& p = standIn_.ports();
    const json example = exampleConfig();
    const json c = standIn_.configuration(example);
    EXPECT_EQ(c["rest"]["primaryHost"], "127.0.0.1:" + std::to_string(p.rest));
    EXPECT_EQ(c["rest"]["fallbackHost"], "127.0.0.1:" + std::to_string(p.fallback));
    EXPECT_EQ(c["rest"]["developmentHost"], "127.0.0.1:" + std::to_string(p.development));
    EXPECT_EQ(c["analytics"]["baseURL"], "http://127.0.0.1:" + std::to_string(p.analytics) + "/analytics");
    EXPECT_EQ(c["analytics"]["phoneKey"], example["analytics"]["phoneKey"]);
    ASSERT_EQ(c["ads"]["networks"].size(), example["ads"]["networks"].size());
    for (const auto& [family, url] : c["ads"]["networks"].items())
        EXPECT_EQ(url, standIn_.adsBaseURL() + "/ads/networks/" + family);
    EXPECT_EQ(c["ads"]["ids"]["phone"]["nexage_url"], standIn_.adsBaseURL() + "/ads/nexage");
    EXPECT_EQ(c["ads"]["ids"]["tablet"]["admob_id"], example["ads"]["ids"]["tablet"]["admob_id"]);
    EXPECT_EQ(c["makerHosts"], json::array({"127.0.0.1:" + std::to_string(p.rest), "127.0.0.1:" + std::to_string(p.fallback),
                                            "127.0.0.1:" + std::to_string(p.development),
                                            "127.0.0.1:" + std::to_string(p.ads)}));
    // The services that are not the maker's stay as the example has them.
    EXPECT_EQ(c["youtube"], example["youtube"]);
    EXPECT_EQ(c["facebook"], example["facebook"]);
    // The house ads come from the ad sandbox, which the maker's hosts list.
    bool houseAd = false;
    for (const auto& name : standIn_.grid()["adProviderPriority"])
        houseAd = houseAd || name == "vandrel:" + standIn_.adsBaseURL() + "/ads/house";
    EXPECT_TRUE(houseAd) << standIn_.grid()["adProviderPriority"].dump();
}

// What the app asks of each service, and what it needs in answer.
TEST_F(MakerStandInTest, EveryServiceAnswersWhatTheAppAsks) {
    ASSERT_EQ(standIn_.open(0), "");
    standIn_.serve();
    const json grid = standIn_.grid();
    const std::string rest = standIn_.restBaseURL();
    const auto& p = standIn_.ports();
    httplib::Client maker(rest), fallback("127.0.0.1", p.fallback), analytics("127.0.0.1", p.analytics),
        ads(standIn_.adsBaseURL());

    // The grid document, from the REST host and from the fallback, its
    // addresses on the REST host.
    for (httplib::Client* host : {&maker, &fallback}) {
        auto answer = host->Post("/rest/fluffkins/v2/iPhone/?uid=U-SECRET&v=1", "ia=", "application/json");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(json::parse(answer->body), grid);
    }
    for (const char* key : {"gridHtmlUrl", "videoGalleryHtmlUrl", "musicVideoUrl", "newsReportingUrl"})
        EXPECT_EQ(grid[key].get<std::string>().rfind(rest + "/", 0), 0u) << key;

    struct Page {
        std::string url;
        int status;
        std::string type;
    };
    const std::string news = grid["news"]["fullScreenNewsHtmlUrl"];
    const std::string newsFolder = news.substr(0, news.rfind('/'));
    const std::vector<Page> pages = {
        {news, 200, "text/html"},
        {newsFolder + "/" + grid["newsContainerSha1"].get<std::string>() + ".zip", 200, "application/zip"},
        {newsFolder + "/" + std::string(40, 'a') + ".zip", 404, ""},
        {grid["gridHtmlUrl"], 200, "text/html"},
        {grid["buttonShopUrl"], 200, "text/html"},
        {grid["videoGalleryHtmlUrl"], 200, "application/zip"},
        {grid["musicVideoUrl"], 200, "video/mp4"},
        {grid["appGroups"][0]["appGroupItems"][0]["gridButtonUrl"], 200, "image/png"},
        {rest + "/rest/video-gallery/v1/videos/", 200, "application/json"},
        {rest + "/report/iphone/load", 200, ""},
        {grid["news"]["closeUrl"], 200, ""},
        {rest + "/no/such/page.html", 404, ""},
    };
    for (const auto& page : pages) {
        ASSERT_EQ(authorityOf(page.url), "127.0.0.1:" + std::to_string(p.rest)) << page.url;
        auto answer = maker.Get(pathOf(page.url));
        ASSERT_TRUE(answer) << page.url;
        EXPECT_EQ(answer->status, page.status) << page.url;
        if (!page.type.empty()) {
            EXPECT_EQ(answer->get_header_value("Content-Type").rfind(page.type, 0), 0u) << page.url;
        }
    }
    // The news container holds the page whose SHA-1 the grid gives.
    EXPECT_EQ(security::sha1Hex(maker.Get(pathOf(news))->body), grid["newsContainerSha1"]);
    // The event batches and other REST calls succeed.
    auto events = maker.Post("/rest/data/1/events?s=x", "[]", "application/json");
    ASSERT_TRUE(events);
    EXPECT_EQ(events->status, 200);
    // The grid button at the retina size.
    auto button = ui::Image::withData(maker.Get("/icons/gridbutton120.png")->body);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->pixelWidth(), 120);
    // The gallery's list names its clip on the REST host, and the clip and
    // the promo video come in ranges too (the promo download resumes).
    const json videos = json::parse(maker.Get("/rest/video-gallery/v1/videos/")->body);
    ASSERT_EQ(videos["videos"].size(), 1u);
    for (const std::string& url : {videos["videos"][0]["url"].get<std::string>(), grid["musicVideoUrl"].get<std::string>()}) {
        auto whole = maker.Get(pathOf(url));
        ASSERT_TRUE(whole) << url;
        ASSERT_EQ(whole->status, 200) << url;
        EXPECT_GT(whole->body.size(), 1000u) << url;
        EXPECT_LT(whole->body.size(), 500000u) << url;
        auto rest = maker.Get(pathOf(url), {{"Range", "bytes=100-"}});
        ASSERT_TRUE(rest) << url;
        EXPECT_EQ(rest->status, 206) << url;
        EXPECT_EQ(rest->body, whole->body.substr(100)) << url;
    }
    // Analytics takes its events.
    auto event = analytics.Post("/analytics/events", R"({"type":"event","name":"AppLaunched"})", "application/json");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->status, 204);
    // The ad networks fill, and the house-ad server answers one ad.
    auto fill = ads.Post("/ads/networks/admob", R"({"size":"320x50"})", "application/json");
    ASSERT_TRUE(fill);
    EXPECT_EQ(json::parse(fill->body)["result"], "fill");
    auto house = ads.Get("/ads/house?w=640&h=100");
    ASSERT_TRUE(house);
    EXPECT_EQ(json::parse(house->body)["ad"].size(), 1u);

    // One line per request, by service, without the query. A server writes
    // its line after the answer has gone out, so the last lines may come
    // after the answers above.
    const std::set<std::string> every{"rest", "fallback", "analytics", "ads"};
    auto services = [&] {
        std::set<std::string> out;
        for (const auto& l : log()) out.insert(l.service);
        return out;
    };
    EXPECT_TRUE(zbtest::waitUntil([&] { return services() == every; })) << testing::PrintToString(services());
    for (const auto& l : log()) {
        EXPECT_EQ(l.path.find('?'), std::string::npos) << l.path;
        EXPECT_EQ(l.path.find("SECRET"), std::string::npos) << l.path;
    }
}

// What each choice of the stand-in's serves: the grid's age-gate switch,
// the news item (the HTML page or the video with its clip), and, whatever
// the choices, the premium ad's unit with a full-screen creative whose HTML
// names the drink position, while the same network's banners stay banners.
TEST(MakerStandIn, EachChoiceServesItsGridAndTheWorkingEndpointsBehindIt) {
    struct Case {
        adsandbox::MakerStandIn::Choices choices;
        bool ageGate, videoNews;
    };
    const Case cases[] = {{{}, false, false},
                          {{.ageGate = true}, true, false},
                          {{.videoNews = true}, false, true},
                          {{.ageGate = true, .videoNews = true}, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "age gate " << c.ageGate << ", video news " << c.videoNews);
        adsandbox::MakerStandIn standIn(standInFiles(), c.choices);
        ASSERT_EQ(standIn.open(0), "");
        standIn.serve();
        httplib::Client maker(standIn.restBaseURL()), ads(standIn.adsBaseURL());
        auto answer = maker.Post("/rest/fluffkins/v2/iPhone/", "ia=", "application/json");
        ASSERT_TRUE(answer);
        const json grid = json::parse(answer->body);
        EXPECT_EQ(grid.value("ageScreen", "") == "true", c.ageGate) << grid.dump();
        EXPECT_EQ(grid.value("adRichMediaTimespan", ""), "30");
        const json& news = grid["news"];
        EXPECT_EQ(news.contains("videoUrl"), c.videoNews) << news.dump();
        EXPECT_NE(news.contains("fullScreenNewsHtmlUrl"), c.videoNews) << news.dump();
        std::vector<std::pair<std::string, std::string>> pages = {{news["closeUrl"].get<std::string>(), ""}};
        if (c.videoNews) {
            pages.push_back({news["videoUrl"].get<std::string>(), "video/mp4"});
            pages.push_back({news["impUrl"].get<std::string>(), ""});
            EXPECT_EQ(news["url"].get<std::string>().rfind("https://", 0), 0u) << "a link for the browser";
        } else {
            pages.push_back({news["fullScreenNewsHtmlUrl"].get<std::string>(), "text/html"});
        }
        // The age gate's privacy link: the page under the REST host.
        pages.push_back({standIn.restBaseURL() + "/privacy/", "text/html"});
        for (const auto& [url, type] : pages) {
            ASSERT_EQ(authorityOf(url), authorityOf(standIn.restBaseURL())) << url;
            auto page = maker.Get(pathOf(url));
            ASSERT_TRUE(page) << url;
            EXPECT_EQ(page->status, 200) << url;
            if (!type.empty()) {
                EXPECT_EQ(page->get_header_value("Content-Type").rfind(type, 0), 0u) << url;
            }
            if (type == "video/mp4") {
                EXPECT_GT(page->body.size(), 1000u) << url;
            }
        }

        // The configuration names the premium unit for every device.
        const json config = standIn.configuration(exampleConfig());
        for (const char* device : {"phone", "tablet"})
            EXPECT_EQ(config["ads"]["ids"][device]["mopub_premium_id"], adsandbox::MakerStandIn::kPremiumUnit);
        const json premiumAsked = {{"unit", adsandbox::MakerStandIn::kPremiumUnit}, {"size", "320x480"}};
        const json bannerAsked = {{"unit", config["ads"]["ids"]["phone"]["mopub_id"].get<std::string>()}, {"size", "320x50"}};
        for (int k = 0; k < 2; ++k) {
            auto premium = ads.Post("/ads/networks/mopub", premiumAsked.dump(), "application/json");
            ASSERT_TRUE(premium);
            const json fill = json::parse(premium->body);
            EXPECT_EQ(fill["result"], "fill");
            EXPECT_NE(fill.value("html", "").find("kx_ad_pos_drink"), std::string::npos) << fill.value("html", "");
            auto poster = ui::Image::withData(*services::decodeBase64(fill["image"].get<std::string>()));
            ASSERT_TRUE(poster);
            EXPECT_EQ(poster->pixelWidth(), 640) << "the full screen at scale 2";
            auto banner = ads.Post("/ads/networks/mopub", bannerAsked.dump(), "application/json");
            ASSERT_TRUE(banner);
            auto image = ui::Image::withData(*services::decodeBase64(json::parse(banner->body)["image"].get<std::string>()));
            ASSERT_TRUE(image);
            EXPECT_EQ(image->pixelHeight(), 100) << "a banner at scale 2";
        }
    }
}

// The values that turn on the newsletter question, the rate dialog, the
// update banner and the sharing texts, and the places their buttons lead.
TEST_F(MakerStandInTest, TheGridTurnsOnThePromptsAndTheirLinksAnswer) {
    ASSERT_EQ(standIn_.open(0), "");
    standIn_.serve();
    const json grid = standIn_.grid();
    const std::string rest = standIn_.restBaseURL();
    httplib::Client maker(rest);

    // The newsletter's mail: an address and a subject fit for mail headers.
    for (const char* key : {"subscriptionEmail", "subscriptionToken", "news_subject", "news_body"})
        ASSERT_TRUE(grid.contains(key) && grid[key].is_string()) << key;
    EXPECT_NE(grid["subscriptionEmail"].get<std::string>().find('@'), std::string::npos);
    for (const char* key : {"subscriptionEmail", "news_subject"})
        EXPECT_EQ(grid[key].get<std::string>().find_first_of("\r\n"), std::string::npos) << key;

    // The rate link is a template: "%@" takes the app's store id.
    ASSERT_TRUE(grid.contains("rateAppUrl") && grid["rateAppUrl"].is_string());
    std::string review = grid["rateAppUrl"];
    const auto placeholder = review.find("%@");
    ASSERT_NE(placeholder, std::string::npos) << review;
    review.replace(placeholder, 2, "123456789");
    for (const char* key : {"updateUrl", "updateTitle", "updateAction", "updateIcon"})
        ASSERT_TRUE(grid.contains(key) && grid[key].is_string() && !grid[key].get<std::string>().empty()) << key;
    struct Link {
        std::string url;
        std::string type;
    };
    for (const Link& link : {Link{review, "text/html"}, Link{grid["updateUrl"], "text/html"},
                             Link{grid["updateIcon"], "image/png"}}) {
        ASSERT_EQ(link.url.rfind(rest + "/", 0), 0u) << link.url;
        auto answer = maker.Get(pathOf(link.url));
        ASSERT_TRUE(answer) << link.url;
        EXPECT_EQ(answer->status, 200) << link.url;
        EXPECT_EQ(answer->get_header_value("Content-Type").rfind(link.type, 0), 0u) << link.url;
    }
    EXPECT_TRUE(ui::Image::withData(maker.Get(pathOf(grid["updateIcon"]))->body)) << "the update icon is a picture";
    // The rate dialog's comment is taken.
    auto comment = maker.Post("/rest/fluffkins/v1/rate-app/iphone/?appId=kxzibbo&stars=2", "too loud", "text/plain");
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->status, 200);

    // The sharing texts: every group the flows look up, each with its
    // fallback; the link messages hold the link's place.
    ASSERT_TRUE(grid.contains("sharingPromoText") && grid["sharingPromoText"].is_array());
    std::map<std::string, std::map<std::string, std::string>> texts;
    for (const auto& group : grid["sharingPromoText"])
        for (const auto& item : group["list"]) texts[group["name"]][item["id"]] = item["text"];
    for (const char* group : {"video", "videoLink", "default"}) EXPECT_TRUE(texts[group].count("default")) << group;
    for (const char* key : {"VIDEOTITLE", "MAILSUBJECT", "MAIL"}) EXPECT_TRUE(texts["video"].count(key)) << key;
    for (const char* key : {"MAIL", "default"})
        EXPECT_NE(texts["videoLink"][key].find("%s"), std::string::npos) << key;
}

// A port the system has free now.
int systemFreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    return bound ? ntohs(address.sin_port) : 0;
}

// The first of five free ports in a row.
int freeRun() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int first = systemFreePort();
        if (first <= 0 || first > 65536 - adsandbox::MakerStandIn::kPortCount) continue;
        adsandbox::MakerStandIn trial(standInFiles());
        if (trial.open(first).empty()) return first;
    }
    return 0;
}

TEST(MakerStandIn, APortInUseIsAClearErrorAndFreesThePortsItTook) {
    // Each port of the run in turn held by another server (as another
    // stand-in or a test's fake would hold it).
    for (int held = 0; held < adsandbox::MakerStandIn::kPortCount; ++held) {
        const int first = freeRun();
        ASSERT_GT(first, 0);
        httplib::Server holder;
        ASSERT_TRUE(holder.bind_to_port("127.0.0.1", first + held));
        std::thread serving([&] { holder.listen_after_bind(); });
        EXPECT_TRUE(zbtest::waitUntil([&] { return holder.is_running(); }));
        {
            adsandbox::MakerStandIn standIn(standInFiles());
            const std::string error = standIn.open(first);
            EXPECT_NE(error.find("127.0.0.1:" + std::to_string(first + held)), std::string::npos) << error;
            EXPECT_NE(error.find("in use"), std::string::npos) << error;
        }
        holder.stop();
        serving.join();
        // Everything the failed start took is free again.
        adsandbox::MakerStandIn again(standInFiles());
        EXPECT_EQ(again.open(first), "") << "holding port " << held;
    }
}

TEST(MakerStandIn, MissingFilesAreAnErrorBeforeAnyPortIsTaken) {
    zbtest::TempDir empty;
    adsandbox::MakerStandIn standIn(empty.path());
    const std::string error = standIn.open(0);
    EXPECT_NE(error.find("grid.json"), std::string::npos) << error;
    EXPECT_EQ(standIn.ports().rest, 0);
}

}  // namespace
