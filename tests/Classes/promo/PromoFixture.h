#pragma once

// The app's pop-ups in a test: the grid object and the event channel of the
// events fixture (started offline so that app events stay queued where the
// test reads them), a loopback maker host that also answers grid requests,
// the analytics recorded, and a key window whose main screen presents the
// newsletter's mail composer and hears how a question ended.
#include <memory>
#include <string>
#include <vector>

#include "Classes/promo/KxAgeScreeningView.h"
#include "Classes/promo/NewsletterController.h"
#include "support/EventsFixture.h"
#include "platform/foundation/PropertyList.h"
#include "platform/services/AnalyticsService.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace zbtest {

class PresentingScreen : public ui::ViewController, public NewsletterPresentingScreen {
public:
    int closed = 0;
    int blocked = 0;
    void didCloseNewsletterSubscription() override { ++closed; }
    void newsletterSubscriptionBlockedByAgeScreen() override { ++blocked; }
};

class PromoTest : public EventsTest {
public:
    static constexpr const char* kGridPath = "/rest/fluffkins/v2/iPhone/";
    using EventsTest::grid;

    void SetUp() override {
        EventsTest::SetUp();
        serve("POST", KxEventManager::kEventsPath);
        serve("POST", kGridPath);
        startMakerServer();
        grid->setAppsGridBaseURL(server.url(kGridPath));
        setReachability(net::Reachability::Status::NotReachable);
        ASSERT_TRUE(KxEventManager::startSession());
        setReachability(net::Reachability::Status::ReachableViaWiFi);
        sink = std::make_shared<services::RecordingAnalyticsSink>();
        services::AnalyticsService::shared().setSink(sink);
        window = std::make_shared<ui::Window>(ui::Screen::bounds());
        window->makeKeyAndVisible();
        screen = std::make_shared<PresentingScreen>();
        window->setRootViewController(screen);
    }
    void TearDown() override {
        for (auto& alert : ui::AlertView::openAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        foundation::RunLoop::main().runFor(1.0);
        runUntil([] { return KxAsyncHttpRequest::inFlightCount() == 0; });
        window.reset();
        screen.reset();
        EventsTest::TearDown();
    }

    // Identifiers and "p1" of the queued app events of the given id.
    static std::vector<std::string> appEvents(const std::string& id) {
        std::vector<std::string> out;
        for (const auto& e : KxEventManager::sharedManager()->eventsToSend()) {
            if (e->eid() != id) continue;
            std::string p1 = e->params().is_object() && e->params().contains("p1") ? e->params()["p1"].get<std::string>() : "";
            out.push_back(e->eid() + (e->gid() ? " " + *e->gid() : "") + (p1.empty() ? "" : " " + p1));
        }
        return out;
    }
    std::vector<std::pair<std::string, nlohmann::json>> analytics() const {
        std::vector<std::pair<std::string, nlohmann::json>> out;
        for (const auto& e : sink->events()) out.emplace_back(e.name, e.parameters);
        return out;
    }
    // Taps the middle of a view once running animations are over.
    void tap(const ui::View* view) {
        foundation::RunLoop::main().runFor(0.5);
        ui::Rect b = view->bounds();
        window->tap(view->convertPointToView(ui::Point{b.midX(), b.midY()}, nullptr));
    }

    std::shared_ptr<services::RecordingAnalyticsSink> sink;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<PresentingScreen> screen;
};

}  // namespace zbtest
