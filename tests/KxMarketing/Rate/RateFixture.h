#pragma once

// The rate question's world for a test: a grid object of the test's own with
// a rate link, Wi-Fi on, the news debug mode as the test sets it, a loopback
// server as the maker's REST host, the analytics events recorded, links
// opened outside the app recorded, and a key window to show the dialog on.
#include <memory>
#include <string>
#include <vector>

#include "KxMarketing/Grid/KxAppsGrid.h"
#include "KxMarketing/Grid/KxNewsState.h"
#include "KxMarketing/Rate/KxRateThisApp.h"
#include "support/NetFixture.h"
#include "support/GridHookFakes.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/ExternalURL.h"
#include "platform/net/Reachability.h"
#include "platform/services/AnalyticsService.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace zbtest {

class RateTest : public KxNetTest {
public:
    void SetUp() override {
        KxNetTest::SetUp();
        net::Reachability::setStatusOverride(net::Reachability::Status::ReachableViaWiFi);
        grid = std::make_shared<KxAppsGrid>();
        KxAppsGrid::setSharedAppsGrid(grid);
        grid->setRateAppUrl(std::string("https://store.example/review?id=%@"));
        sink = std::make_shared<services::RecordingAnalyticsSink>();
        services::AnalyticsService::shared().setSink(sink);
        auto list = opened;
        foundation::Context::current().provide(net::ExternalURL::handler([list](const std::string& url) {
            list->push_back(url);
            return true;
        }));
    }

    void showWindow() {
        window = std::make_shared<ui::Window>(ui::Screen::bounds());
        window->makeKeyAndVisible();
        window->setRootViewController(std::make_shared<ui::ViewController>());
    }

    // (name, parameters) of every analytics event so far.
    std::vector<std::pair<std::string, nlohmann::json>> events() const {
        std::vector<std::pair<std::string, nlohmann::json>> out;
        for (const auto& e : sink->events()) out.emplace_back(e.name, e.parameters);
        return out;
    }

    static nlohmann::json properties() {
        auto p = foundation::PropertyList::readFile(KxRateThisApp::documentsPath(KxRateThisApp::kPropertiesFileName));
        return p ? *p : nlohmann::json();
    }

    // Taps the middle of a view, in window coordinates, once running
    // animations (which take no touches) are over.
    void tap(const ui::View* view) {
        foundation::RunLoop::main().runFor(0.3);
        ui::Rect b = view->bounds();
        window->tap(view->convertPointToView(ui::Point{b.midX(), b.midY()}, nullptr));
    }

    // The news manager's debug mode, which the rate question follows.
    static void setNewsDebugMode(bool on) { KxNewsState::shared().setDebugMode(on); }
    std::shared_ptr<KxAppsGrid> grid;
    std::shared_ptr<services::RecordingAnalyticsSink> sink;
    std::shared_ptr<std::vector<std::string>> opened = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<ui::Window> window;
};

}  // namespace zbtest
