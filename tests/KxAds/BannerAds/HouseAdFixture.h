/*
 * Connects a house-ad view to an in-process HTTP server and records both what reaches the server
 * and what the view reports. A test first sets answers, images and redirects, then makes a view,
 * which starts loading, and advances the clock to let the exchanges finish. Handlers run on the
 * server's threads beside the test, so shared values are guarded by a mutex and slow answers are
 * held at named gates. Teardown opens the gates before it stops the server, as a handler left
 * waiting could not return.
 */
#pragma once

// A house-ad banner under test: a loopback server that is the maker's REST
// host (so its links are tracking links) and serves the ad answers
// ("/house", and "/house/slow" held at the gate "slow"), the images
// ("/img/<name>") and tracking redirects ("/t/<n>" to the configured next
// link; "/t/1" and "/t/11" held at the gates "t1" and "t11"); a delegate
// that records what the banner reports; the URLs opened outside the app;
// and the loop's manual clock moved in 10 ms steps with every finished HTTP
// exchange served in between.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <cairo.h>

#include "KxAds/BannerAds/KxAdProvider.h"
#include "KxAds/BannerAds/VandrelAdView.h"
#include "support/LoopbackServer.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/ExternalURL.h"
#include "platform/net/Reachability.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/Image.h"
#include "platform/ui/PngWriter.h"
#include "support/ServingLoop.h"

namespace zbtest {

// Claims to respond to each optional call, so the view takes the delegate's route wherever it
// asks. Names, parameters and root are handed out as they stand at the moment of the call, so a
// test sets them before the view needs them.
class RecordingHouseAdDelegate : public VandrelAdViewDelegate {
public:
    int succeeded = 0, failed = 0, willPresent = 0, didDismiss = 0, defaultClicks = 0;
    std::vector<std::string> appLinks;
    std::optional<nlohmann::json> names;
    std::optional<nlohmann::json> params;
    // Not owned: a test that sets it keeps the controller alive as long as the view may ask for
    // it.
    ui::ViewController* root = nullptr;

    void VandrelAdRequestSucceeded(VandrelAdView&) override { ++succeeded; }
    void VandrelAdRequestFailed(VandrelAdView&) override { ++failed; }
    std::optional<nlohmann::json> VandrelAdDefaultImages(VandrelAdView&) override { return names; }
    std::optional<nlohmann::json> VandrelAdRequestParameters() override { return params; }
    bool respondsToVandrelAdClickOnDefaultAd() const override { return true; }
    void VandrelAdClickOnDefaultAd(VandrelAdView&) override { ++defaultClicks; }
    bool respondsToVandrelAdClickWithAppLink() const override { return true; }
    void VandrelAdClickWithAppLink(const std::string& url) override { appLinks.push_back(url); }
    bool respondsToVandrelAdWillPresentFullScreen() const override { return true; }
    void VandrelAdWillPresentFullScreen(VandrelAdView&) override { ++willPresent; }
    bool respondsToVandrelAdDidDismissFullScreen() const override { return true; }
    void VandrelAdDidDismissFullScreen(VandrelAdView&) override { ++didDismiss; }
    ui::ViewController* VandrelAdRootViewController(VandrelAdView&) override { return root; }
};

// A PNG of w x h pixels: `inner` over the top-left iw x ih pixels, `outer`
// elsewhere.
inline std::string twoColourPng(int w, int h, int iw, int ih, ui::Color inner, ui::Color outer) {
    // The outer colour is painted over everything and the inner rectangle on top, so the order
    // matters. Alpha is ignored, and with iw = w and ih = h only the inner colour is left.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, outer.r, outer.g, outer.b);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, inner.r, inner.g, inner.b);
    cairo_rectangle(cr, 0, 0, iw, ih);
    cairo_fill(cr);
    cairo_destroy(cr);
    // The PNG is made while the surface still exists; destroying the context gave up only the
    // context's own reference.
    std::string out = ui::cairoPng(s);
    cairo_surface_destroy(s);
    return out;
}

class HouseAdTest : public testing::Test {
protected:
    void SetUp() override {
        net::Reachability::setStatusOverride(net::Reachability::Status::ReachableViaWiFi);
        // The routes are registered before the server starts, so no request can meet a missing
        // one.
        server.server.Get("/house", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
        server.server.Post("/house", [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
        server.server.Get("/house/slow", [this](const httplib::Request& req, httplib::Response& res) {
            // Waits before answer() takes the mutex. Holding it at the gate would block the other
            // handlers and the test's setters.
            server.gate.wait("slow");
            answer(req, res, slowAnswer);
        });
        server.server.Get(R"(/img/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            std::lock_guard<std::mutex> lock(mutex);
            auto it = images.find(req.matches[1]);
            if (it == images.end()) {
                res.status = 404;
                return;
            }
            res.set_content(it->second, "image/png");
        });
        server.server.Get(R"(/t/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            server.record(req);
            const std::string n = req.matches[1];
            // Again the wait comes before the lock, and only these two numbers are held; other
            // redirects answer at once.
            if (n == "1" || n == "11") server.gate.wait("t" + n);
            std::lock_guard<std::mutex> lock(mutex);
            res.status = 302;
            res.set_header("Location", redirects[req.matches[1]]);
        });
        server.start();
        // The other two hosts are different loopback addresses, so a request sent to one of them
        // does not show up in this server's log.
        foundation::Config::shared().set({{"rest",
                                           {{"primaryHost", server.authority()},
                                            {"fallbackHost", "127.0.0.3:1"},
                                            {"developmentHost", "127.0.0.4:1"}}}});
        opened = std::make_shared<std::vector<std::string>>();
        // The handler shares ownership of the list, so it stays valid even if the context keeps
        // the handler longer than the fixture. Returning true reports the URL as opened, though it
        // is only recorded.
        foundation::Context::current().provide(net::ExternalURL::handler([list = opened](const std::string& url) {
            list->push_back(url);
            return true;
        }));
        delegate = std::make_shared<RecordingHouseAdDelegate>();
    }
    void TearDown() override {
        // The view goes first, so the answers let go below no longer find it. The gates must open
        // before serve(), which leaves held exchanges unfinished.
        view.reset();
        server.gate.openAll();
        serve();
        // The handlers use the mutex and the maps, which are destroyed before the server member,
        // so the server has to stop here.
        server.stop();
        EXPECT_EQ(net::URLConnection::activeCount(), 0);
    }

    void answer(const httplib::Request& req, httplib::Response& res, std::string body = {}) {
        server.record(req);
        std::lock_guard<std::mutex> lock(mutex);
        // Keeps what follows the path: a target of "/house?a=1" leaves "?a=1", and one without a
        // query leaves an empty string.
        queries.push_back(req.target.substr(req.path.size()));
        bodies.push_back(req.method + " " + req.body);
        res.status = status;
        // An empty body stands for the common answer, so "/house/slow" gives adAnswer until
        // slowAnswer is set. The status applies to both.
        res.set_content(body.empty() ? adAnswer : body, "application/json");
    }
    void setImage(const std::string& name, std::string bytes) {
        std::lock_guard<std::mutex> lock(mutex);
        images[name] = std::move(bytes);
    }
    // The code is set anew each time: a call without one returns to 200 after an earlier failure
    // status.
    void setAnswer(const std::string& body, int code = 200) {
        std::lock_guard<std::mutex> lock(mutex);
        adAnswer = body;
        status = code;
    }
    // An answer naming one ad.
    std::string ad(const std::string& action, const std::string& image) const {
        // Gives {"ad":[{"actionURL":...,"imageURL":...}]}. The action is used as passed, while the
        // image name becomes a full URL under "/img/" on this server.
        return nlohmann::json{{"ad", nlohmann::json::array({{{"actionURL", action}, {"imageURL", url("/img/" + image)}}})}}
            .dump();
    }
    std::string url(const std::string& path) const { return server.url(path); }
    // Counts the log lines that begin with the prefix, so one ending in "/t/1" also counts
    // "/t/11".
    int hitsOf(const std::string& prefix) {
        int n = 0;
        for (const auto& line : server.log())
            if (line.rfind(prefix, 0) == 0) ++n;
        return n;
    }

    VandrelAdView::Ptr makeView(const std::string& providerName, int format = VandrelAdView::kFormatPhone) {
        provider = KxAdProvider::providerFromString(providerName);
        // The new view is made before the assignment lets go of the former one, and it is given
        // the delegate the fixture holds at this moment. Replace the delegate before calling this,
        // not after.
        view = VandrelAdView::initWithAdProvider(provider, format, delegate);
        return view;
    }

    void serve() { zbtest::serveExchanges(&server.gate); }
    // Small steps let answers be served between timers, so a delay that begins with an answer
    // starts close to its proper time.
    void advance(double seconds) { zbtest::advanceServing(seconds, 0.01, [this] { serve(); }); }
    void tap() { view->touchesBegan({}, ui::Event{}); }
    // Why the view's last load failed, for a test's message; empty when none did.
    std::string failureText() const { return view && view->lastFailure() ? view->lastFailure()->message : ""; }
    // Opens a gate and waits (real time) until its handlers have woken.
    void release(const std::string& gate) {
        server.gate.open(gate);
        // Waits until no handler is held at any gate, so with a second gate still closed this runs
        // into its limit of 10 s. A woken handler has not answered yet; serve or advance
        // afterwards.
        foundation::RunLoop::main().runUntil([&] { return server.gate.waiting() == 0; }, 10);
    }

    LoopbackServer server;
    // Taken by the handlers for the values they share with the test, and by setImage and setAnswer
    // for their writes.
    std::mutex mutex;
    std::map<std::string, std::string> images;
    std::map<std::string, std::string> redirects;
    std::vector<std::string> queries, bodies;
    // Until a test sets an answer, the server replies with an object that names no ad.
    std::string adAnswer = "{}";
    std::string slowAnswer;
    int status = 200;
    std::shared_ptr<std::vector<std::string>> opened;
    std::shared_ptr<RecordingHouseAdDelegate> delegate;
    KxAdProvider::Ptr provider;
    VandrelAdView::Ptr view;
};

}  // namespace zbtest
