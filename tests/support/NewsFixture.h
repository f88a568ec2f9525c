#pragma once

// The news manager's world for a test: a loopback server as the maker's REST
// and reporting host that also serves the news pages, containers and
// trackers; a window with a main screen to present news over; a delegate
// whose answers the test sets; and one process of the app at a time.
#include <optional>
#include <string>
#include <vector>

#include "KxMarketing/Events/KxEventReporting.h"
#include "KxMarketing/News/KxHTMLNewsViewController.h"
#include "KxMarketing/News/KxNews.h"
#include "EventsFixture.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/ExternalURL.h"
#include "platform/net/InstalledApps.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace zbtest {

class FakeNewsDelegate : public KxNewsDelegate {
public:
    bool push = false;
    bool sso = false;
    std::optional<bool> canOpen;
    std::optional<bool> openInApp;
    int ready = 0;
    int closed = 0;
    int alertsClosed = 0;
    std::vector<std::string> inAppLinks;
    // Every item the manager was told of, and what else to do then.
    std::vector<std::shared_ptr<KxNewsItem>> updates;
    std::function<void()> onUpdate;

    bool respondsToVandrelNewsDidClose() const override { return true; }
    void VandrelNewsDidClose() override { ++closed; }
    void VandrelNewsNewSplashScreenReady() override { ++ready; }
    bool respondsToVandrelNewsUpdateWithNewsItem() const override { return true; }
    void VandrelNewsUpdateWithNewsItem(const std::shared_ptr<KxNewsItem>& item) override {
        updates.push_back(item);
        if (onUpdate) onUpdate();
    }
    bool didReceivePushNotification() override { return push; }
    bool isSingleSignOnStart() override { return sso; }
    std::optional<bool> canOpenKxNewsItem(const std::shared_ptr<KxNewsItem>&) override { return canOpen; }
    void didCloseNewsAlert() override { ++alertsClosed; }
    std::optional<bool> openNewsLinkInApp(const std::string& url) override {
        inAppLinks.push_back(url);
        return openInApp;
    }
};

class NewsTest : public EventsTest {
protected:
    void SetUp() override {
        EventsTest::SetUp();
        addRoutes();
        serve("GET", R"(/report/iphone/([a-z_-]+))");
        serve("GET", R"(/news/(.*))");
        serve("GET", "/close");
        serve("GET", "/imp");
        serve("GET", "/click");
        startMakerServer();
        foundation::Config::shared().setValue("/makerHosts", nlohmann::json::array({authority()}));
        grid->setNewsReportingUrl(base() + "/report");
        opened = std::make_shared<std::vector<std::string>>();
        window = std::make_shared<ui::Window>(ui::Screen::bounds());
        window->makeKeyAndVisible();
        mainScreen = std::make_shared<ui::ViewController>();
        window->setRootViewController(mainScreen);
        launch();
    }
    void TearDown() override {
        for (auto& alert : ui::AlertView::openAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        drain();
        window.reset();
        mainScreen.reset();
        EventsTest::TearDown();
    }
    // Routes of a test's own, added before the server starts.
    virtual void addRoutes() {}

    // A launch of the app: a new process with the manager connected.
    void launch() {
        newProcess();
        auto list = opened;
        foundation::Context::current().provide(net::ExternalURL::handler([list](const std::string& url) {
            list->push_back(url);
            return true;
        }));
        KxSessionCounter::increaseCount();
        // The reporting session's own start-up sending is over.
        foundation::RunLoop::main().runFor(1.5);
        drain();
        news().checkForNewsIfNeeded(delegate);
    }
    static KxNews& news() { return KxNews::sharedNews(); }

    std::string authority() const { return "127.0.0.1:" + std::to_string(server.port); }
    std::string base() const { return "http://" + authority(); }
    std::string pageUrl() const { return base() + "/news/index.html"; }

    // A full-page HTML item with a news id and the time stamp.
    nlohmann::json pageItem(const std::string& timestamp) const {
        return {{"timestamp", timestamp}, {"fullScreenNewsHtmlUrl", pageUrl()}, {"newsId", "n-" + timestamp},
                {"reportingId", "rep"}, {"appId", "kxpromoted"}, {"closeUrl", base() + "/close"}};
    }

    // Serves the loop until every queued report is out and nothing is in
    // flight (reports go 0.01 s apart on the loop's clock).
    void drain() {
        for (int i = 0; i < 400; ++i) {
            runUntil([] { return KxAsyncHttpRequest::inFlightCount() == 0; });
            auto shared = KxEventReporting::sharedReporting();
            if ((!shared || shared->eventsToSend().empty()) && KxAsyncHttpRequest::inFlightCount() == 0) return;
            foundation::RunLoop::main().runFor(0.01);
        }
    }

    // "type reason" of every report the server saw, in order; only the
    // types given when any are.
    std::vector<std::string> reports(const std::vector<std::string>& types = {}) {
        drain();
        std::vector<std::string> out;
        for (const auto& r : seen()) {
            const std::string prefix = "/report/iphone/";
            if (r.path.rfind(prefix, 0) != 0) continue;
            std::string type = r.path.substr(prefix.size());
            if (!types.empty() && std::find(types.begin(), types.end(), type) == types.end()) continue;
            std::string reason = r.param("reason");
            out.push_back(reason == "<none>" ? type : type + " " + reason);
        }
        return out;
    }
    std::vector<std::string> paths(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& r : seen())
            if (r.path.rfind(prefix, 0) == 0) out.push_back(r.path);
        return out;
    }

    static std::optional<nlohmann::json> readPlist(const std::string& path) {
        auto plist = foundation::PropertyList::readFile(path);
        if (plist.isError()) return std::nullopt;
        return plist.releaseValue();
    }

    std::shared_ptr<FakeNewsDelegate> delegate = std::make_shared<FakeNewsDelegate>();
    std::shared_ptr<std::vector<std::string>> opened;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> mainScreen;
};

}  // namespace zbtest
