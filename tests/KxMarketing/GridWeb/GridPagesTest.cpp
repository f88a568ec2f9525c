/*
 * Drives the grid and shop web pages from the button press to their closing, over a host screen,
 * and checks what is shown, opened, reported and logged. A test sets the page address, the network
 * state or the gate, presents a page, and then pumps the run loop until the page or the host's
 * counters show the awaited change. The host plays the delegate: it counts closings and failures
 * and passes a held-back link on to the gate supplied by the fake hooks. Fades, closings and the
 * page time-out run on loop time, so tests push the clock on instead of sleeping. Tables of cases
 * reuse one fixture, so a round clears what it left behind before the next one starts.
 */
#include <gtest/gtest.h>

#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/GridWeb/KxAppsGridUtils.h"
#include "KxMarketing/GridWeb/KxHTMLAppsGridViewController.h"
#include "KxMarketing/GridWeb/KxHTMLStoreAdAppsGridViewController.h"
#include "KxMarketing/UI/KxTapAlertView.h"
#include "support/NewsFixture.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/services/AnalyticsService.h"
#include "platform/ui/AlertView.h"
#include "support/ChildModeSwitch.h"

using nlohmann::json;

namespace {

// The screen the pages are shown over; it answers as the character screen
// does: a failure becomes a tap message, a held-back link goes to the gate.
class GridHost : public ui::ViewController, public KxAppsGridDelegate {
public:
    // When false the host says it does not take failure reports, and the page has to show its own
    // alert.
    bool answersFailure = true;
    int closed = 0;
    int failed = 0;
    // Taken inside the callback, because the page starts to close after a failed first load and
    // the answer could be different later.
    bool visibleAtFailure = false;
    std::vector<std::string> prevented;

    bool respondsToAppGridDidClose() const override { return true; }
    void appGridDidClose() override { ++closed; }
    bool respondsToAppGridDidFailToLoad() const override { return answersFailure; }
    void appGridDidFailToLoad(KxHTMLAppsGridViewController& grid) override {
        // The message goes on the host's own view, not on the page's, so it outlives the closing
        // page and tapMessages() can find it.
        ++failed;
        visibleAtFailure = grid.isViewVisible();
        KxAppsGridUtils::showAppGridDidFailToLoadTapAlert(*view());
    }
    bool respondsToAppGridDidPreventLinkOpen() const override { return true; }
    void appGridDidPreventLinkOpenWithUrl(const std::string& url, KxHTMLAppsGridViewController& grid) override {
        // Noted before the gate is shown; the gate is put up for the page that held the link back,
        // which is also the page it later closes.
        prevented.push_back(url);
        KxAppsGridUtils::showChildModeLinkOpenWithUrl(url, grid);
    }
};

// A gate the test answers.
class TestGate : public ui::View {
public:
    std::function<void()> passed;
    // The argument is true for wrong numbers and false when the gate is closed; the child mode
    // cases log these as "no" and "close".
    std::function<void(bool)> refused;
};

// Stands in for the app's side of the grid: whether a shop address is known, and which gate view
// is put up. The gate does nothing by itself; a test calls one of its two functions in place of
// the user.
class FakeGridHooks : public KxAppsGridUtils::Hooks {
public:
    bool infoShop = true;
    // The latest gate is kept here so that a test can answer it and still ask for its superview
    // after it has been taken down.
    std::shared_ptr<TestGate> gate;
    bool hasInfoShopUrl() const override { return infoShop; }
    std::shared_ptr<ui::View> childModeGate(std::function<void()> passed,
                                            std::function<void(bool)> refused) override {
        gate = std::make_shared<TestGate>();
        gate->passed = std::move(passed);
        gate->refused = std::move(refused);
        return gate;
    }
};

class GridPagesTest : public zbtest::NewsTest {
protected:
    void addRoutes() override {
        // The answer is held on the server until the gate "held" opens, which happens in TearDown,
        // so for the length of a test the page keeps loading.
        server.server.Get("/held/grid.html", [this](const httplib::Request&, httplib::Response& res) {
            server.gate.wait("held");
            res.set_content("<html>late</html>", "text/html");
        });
    }
    void SetUp() override {
        // The base goes first, since the window, the grid settings and base() used below come from
        // it. The sink and the hooks are in place before a test can open a page.
        NewsTest::SetUp();
        sink = std::make_shared<services::RecordingAnalyticsSink>();
        services::AnalyticsService::shared().setSink(sink);
        hooks = std::make_shared<FakeGridHooks>();
        foundation::Context::current().provide<KxAppsGridUtils::Hooks>(hooks);
        host = std::make_shared<GridHost>();
        window->setRootViewController(host);
        grid->setHtmlAppsGridUrl(base() + "/news/grid.html");
        grid->setButtonShopUrl(base() + "/news/shop.html");
        // Lets the new root screen settle before a test presents something over it.
        foundation::RunLoop::main().runUntilIdle();
    }
    void TearDown() override {
        // A handler still waiting at a gate would hold its server thread, so the gates open before
        // the rest is taken down.
        server.gate.openAll();
        if (host->presentedViewController()) host->dismissViewController(false);
        // Gives a running dismissal and its callbacks time to end while the host is still alive.
        foundation::RunLoop::main().runFor(1.0);
        window->setRootViewController(nullptr);
        host.reset();
        NewsTest::TearDown();
    }

    // Serves the loop, network and clock, until `done` or `loopSeconds` of
    // loop time have passed.
    static bool waitFor(const std::function<bool()>& done, double loopSeconds = 5) {
        // Each round pumps twice: runUntil serves the network and returns as soon as the condition
        // holds, then runFor moves the loop clock on by 0.05 s. The default of 5 s comes to about
        // 100 rounds, so a condition that never holds still ends the wait.
        for (double t = 0; t <= loopSeconds; t += 0.05) {
            if (runUntil(done, 0.05)) return true;
            foundation::RunLoop::main().runFor(0.05);
        }
        // The last runFor may have made the condition true after its last check.
        return done();
    }
    // Null when nothing is presented. The cast is unchecked, so call this only while the presented
    // screen is a grid page; a test that presents a plain controller compares the raw pointer
    // instead.
    std::shared_ptr<KxHTMLAppsGridViewController> shown() const {
        auto* p = host->presentedViewController();
        return p ? std::static_pointer_cast<KxHTMLAppsGridViewController>(p->shared_from_this()) : nullptr;
    }
    // Presses the grid button and waits until the page has loaded.
    std::shared_ptr<KxHTMLAppsGridViewController> openGrid(bool externalLinks = true) {
        // EXPECT and not ASSERT, because gtest's fatal checks need a function that returns void.
        EXPECT_TRUE(KxAppsGridUtils::showKxGridOnViewController(host, externalLinks, {}));
        auto page = shown();
        EXPECT_TRUE(page);
        // Loading and presenting run side by side and either may end first; a test that clicks a
        // link or closes the page needs both to be over.
        EXPECT_TRUE(waitFor([&] { return page->didFirstLoad() && page->isViewVisible(); }));
        return page;
    }
    std::shared_ptr<KxHTMLAppsGridViewController> openShop() {
        // openStoreAd returns nothing, so whether a page came up can only be read from the host.
        KxHTMLStoreAdAppsGridViewController::openStoreAd(host, {});
        auto page = shown();
        EXPECT_TRUE(page);
        EXPECT_TRUE(waitFor([&] { return page->didFirstLoad() && page->isViewVisible(); }));
        return page;
    }
    std::vector<std::string> tapMessages() const {
        std::vector<std::string> out;
        // Messages come in subview order. One that was not closed is still listed, which is why
        // the table tests call closeMe() at the end of a round.
        for (const auto& v : host->view()->subviews())
            if (auto tap = std::dynamic_pointer_cast<KxTapAlertView>(v)) out.push_back(tap->messageLabel()->text());
        return out;
    }
    // Picks the events of one name, in the order they were sent, so other logging does not disturb
    // a comparison.
    std::vector<std::pair<std::string, json>> logged(const std::string& name) const {
        std::vector<std::pair<std::string, json>> out;
        for (const auto& e : sink->events())
            if (e.name == name) out.emplace_back(e.name, e.parameters);
        return out;
    }

    std::shared_ptr<services::RecordingAnalyticsSink> sink;
    std::shared_ptr<FakeGridHooks> hooks;
    std::shared_ptr<GridHost> host;
};

TEST_F(GridPagesTest, TheGridFadesInAfterItsFirstLoadAndOnlyThenRunsTheStartScript) {
    ASSERT_TRUE(KxAppsGridUtils::showKxGridOnViewController(host, true, {}));
    auto page = shown();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->activityView() && page->activityView()->superview()) << "the spinner runs while loading";
    // Plain runUntil, not waitFor: waitFor also moves the clock on between checks, and the fade
    // could then have left its starting value of 0.5.
    ASSERT_TRUE(runUntil([&] { return page->didFirstLoad(); }));
    auto* web = page->htmlWebView();
    EXPECT_EQ(web->presentationAlpha(), 0.5);
    EXPECT_FALSE(page->activityView()->superview());
    // Half a second lands inside the fade, strictly between 0.5 and 1. The next 0.6 s bring the
    // total to 1.1 s, by which time it has ended at exactly 1.
    foundation::RunLoop::main().runFor(0.5);
    EXPECT_GT(web->presentationAlpha(), 0.5);
    EXPECT_LT(web->presentationAlpha(), 1.0);
    foundation::RunLoop::main().runFor(0.6);
    EXPECT_EQ(web->presentationAlpha(), 1.0);
    EXPECT_TRUE(page->isViewVisible());
    EXPECT_FALSE(page->btnClose()->isHidden()) << "no delayed close button";
    // One entry also proves that the script was not run a second time.
    EXPECT_EQ(web->evaluatedScripts(), std::vector<std::string>{"iOSinit()"});
    EXPECT_EQ(page->modalTransitionStyle(), ui::ModalTransitionStyle::CrossDissolve);
    page->userClickedCloseButton();
    foundation::RunLoop::main().runFor(1.0);
    EXPECT_EQ(host->closed, 1);
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

// A first load that fails: one tap message, the page closes itself once on
// screen, and the start script never runs; whether it failed while being
// presented (refused at once) or once visible (its 120 s time-out).
TEST_F(GridPagesTest, AFailedFirstLoadIsReportedOnceAndClosesThePage) {
    // The two rounds differ in when the failure arrives: before the page is on screen, when it
    // cannot be dismissed yet, or after.
    struct Case {
        const char* what;
        std::string url;
        bool visibleAtFailure;
    };
    const std::vector<Case> cases = {
        {"refused while presenting", "http://127.0.0.1:1/grid.html", false},
        {"timed out when visible", base() + "/held/grid.html", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host->failed = 0;
        host->closed = 0;
        grid->setHtmlAppsGridUrl(c.url);
        ASSERT_TRUE(KxAppsGridUtils::showKxGridOnViewController(host, true, {}));
        auto page = shown();
        ASSERT_TRUE(page);
        if (c.visibleAtFailure) {
            ASSERT_TRUE(waitFor([&] { return page->isViewVisible(); }));
            // The time-out began with the load, before the page became visible, so a full time-out
            // from here is sure to pass it.
            foundation::RunLoop::main().runFor(KxHTMLNewsViewController::kPageTimeout);
        }
        ASSERT_TRUE(waitFor([&] { return host->failed > 0; }));
        EXPECT_EQ(host->visibleAtFailure, c.visibleAtFailure);
        // The page is already marked as closing when the failure has been reported; the host hears
        // of the end later, through its closed counter.
        EXPECT_TRUE(page->isClosingView());
        ASSERT_TRUE(waitFor([&] { return host->closed > 0; }));
        // One more second, so that a second report or a second closing would show up in the counts
        // below.
        foundation::RunLoop::main().runFor(1.0);
        EXPECT_EQ(host->failed, 1);
        EXPECT_EQ(host->closed, 1);
        EXPECT_EQ(host->presentedViewController(), nullptr);
        EXPECT_TRUE(page->htmlWebView()->evaluatedScripts().empty());
        EXPECT_EQ(tapMessages(), std::vector<std::string>{"Sorry, the page cannot be loaded."});
        // A message left on the host would be found again in the next round, which would then see
        // two.
        for (const auto& v : host->view()->subviews())
            if (auto tap = std::dynamic_pointer_cast<KxTapAlertView>(v)) tap->closeMe();
    }
}

// With the delegate declining, the same text comes as a system alert with an empty title and an
// "OK" button, and there is exactly one.
TEST_F(GridPagesTest, WithoutADelegateAnswerAFailureIsASystemAlert) {
    host->answersFailure = false;
    grid->setHtmlAppsGridUrl("http://127.0.0.1:1/grid.html");
    ASSERT_TRUE(KxAppsGridUtils::showKxGridOnViewController(host, true, {}));
    ASSERT_TRUE(waitFor([&] { return !ui::AlertView::openAlerts().empty(); }));
    auto alerts = ui::AlertView::openAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "");
    EXPECT_EQ(alerts[0]->message(), "Sorry, the page cannot be loaded.");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "OK");
}

TEST_F(GridPagesTest, LaterFailuresAreIgnored) {
    auto page = openGrid();
    // Called directly on a page that has loaded. Only a failed first load closes the page, so the
    // host hears nothing and the page stays presented.
    page->didFailLoad(*page->htmlWebView(), {"test", 1, "later"});
    foundation::RunLoop::main().runFor(1.0);
    EXPECT_EQ(host->failed, 0);
    EXPECT_FALSE(page->isClosingView());
    EXPECT_EQ(host->presentedViewController(), page.get());
}

// Every press reports "grid_click"; what it shows depends on the screen.
TEST_F(GridPagesTest, EveryPressReportsTheClickAndShowsOnlyWhenItCan) {
    struct Case {
        // The first three flags set the scene; `shown` is both the expected return value and
        // whether the will-show callback runs, and `taps` lists the messages expected on the host.
        const char* what;
        bool otherScreenUp;
        bool online;
        bool hasUrl;
        bool shown;
        std::vector<std::string> taps;
    };
    const std::vector<Case> cases = {
        {"another screen is up", true, true, true, false, {}},
        {"offline", false, false, true, false, {"No internet connection"}},
        {"no grid page", false, true, false, false, {}},
        {"shown", false, true, true, true, {}},
    };
    // Presses so far, over all rounds, because the server's record of reports is not cleared
    // between them.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto other = std::make_shared<ui::ViewController>();
        if (c.otherScreenUp) {
            host->presentViewController(other, false);
            // The other screen must really be up before the press, or the grid would not find its
            // place taken.
            foundation::RunLoop::main().runUntilIdle();
        }
        setReachability(c.online ? net::Reachability::Status::ReachableViaWiFi
                                 : net::Reachability::Status::NotReachable);
        grid->setHtmlAppsGridUrl(c.hasUrl ? std::optional<std::string>(base() + "/news/grid.html") : std::nullopt);
        int willShow = 0;
        EXPECT_EQ(KxAppsGridUtils::showKxGridOnViewController(host, true, [&] { ++willShow; }), c.shown);
        EXPECT_EQ(willShow, c.shown ? 1 : 0);
        // (The reporting channel holds a report made offline until the next.)
        setReachability(net::Reachability::Status::ReachableViaWiFi);
        ++n;
        // Not checked in the offline round, whose report is still held back. The following press
        // brings both, so the counts seen are 1, 3 and 4.
        if (c.online) { EXPECT_EQ(reports({"grid_click"}).size(), static_cast<size_t>(n)); }
        EXPECT_EQ(tapMessages(), c.taps);
        if (c.otherScreenUp) { EXPECT_EQ(host->presentedViewController(), other.get()); }
        for (const auto& v : host->view()->subviews())
            if (auto tap = std::dynamic_pointer_cast<KxTapAlertView>(v)) tap->closeMe();
        host->dismissViewController(false);
        foundation::RunLoop::main().runFor(1.0);
    }
    // The late offline report is covered too: the click reports received all have to name the
    // grid.
    for (const auto& r : seen())
        if (r.path == "/report/iphone/grid_click") { EXPECT_EQ(r.param("promo_type"), "grid"); }
}

TEST_F(GridPagesTest, AShopLinkOfTheGenericSchemeOpensWithTheAppsOwnScheme) {
    auto page = openShop();
    EXPECT_TRUE(page->closeAnimationDisabled());
    EXPECT_EQ(logged("ShopButton").size(), 1u);
    ASSERT_TRUE(page->htmlWebView()->clickLink("kxdororuvoapp://x/y?back=kxdororuvoapp://z"));
    ASSERT_TRUE(waitFor([&] { return host->closed > 0; }));
    const std::string own = KxAppsGridItem::getAppURLScheme();
    EXPECT_EQ(delegate->inAppLinks, std::vector<std::string>{own + "://x/y?back=" + own + "://z"});
    EXPECT_EQ(host->presentedViewController(), nullptr) << "closed without animation";
    EXPECT_TRUE(opened->empty()) << "an own-scheme link never leaves the app";
}

// The start of the link decides. A web address that carries the generic scheme in its query stays
// whole, and so does the bare scheme name without "://".
TEST_F(GridPagesTest, OnlyLinksOfTheGenericSchemeAreRewritten) {
    const std::string own = KxAppsGridItem::getAppURLScheme();
    EXPECT_EQ(KxHTMLStoreAdAppsGridViewController::rewriteGenericScheme("kxdororuvoapp://a"), own + "://a");
    EXPECT_EQ(KxHTMLStoreAdAppsGridViewController::rewriteGenericScheme("https://h/?u=kxdororuvoapp://a"),
              "https://h/?u=kxdororuvoapp://a");
    EXPECT_EQ(KxHTMLStoreAdAppsGridViewController::rewriteGenericScheme("kxdororuvoapp"), "kxdororuvoapp");
}

// A missing shop address is passed over silently, while a missing network gives a message, so one
// message is left after both tries. Neither try counts as a shop opening in the log.
TEST_F(GridPagesTest, TheShopNeedsBothAddressesAndTheNetwork) {
    hooks->infoShop = false;
    KxHTMLStoreAdAppsGridViewController::openStoreAd(host, {});
    EXPECT_EQ(host->presentedViewController(), nullptr);
    hooks->infoShop = true;
    setReachability(net::Reachability::Status::NotReachable);
    KxHTMLStoreAdAppsGridViewController::openStoreAd(host, {});
    EXPECT_EQ(host->presentedViewController(), nullptr);
    EXPECT_EQ(tapMessages(), std::vector<std::string>{"No internet connection"});
    EXPECT_TRUE(logged("ShopButton").empty());
}

// Child mode: a link in the page goes to the gate. Passing opens it;
// refusing closes the whole page. Only the shop logs "ShopGate".
TEST_F(GridPagesTest, InChildModeTheGateStandsBeforeEveryLink) {
    struct Case {
        const char* what;
        bool shop;
        int answer;  // 0 pass, 1 wrong numbers, 2 close
        // The parameters of the "ShopGate" events expected in the round; empty for the grid, which
        // logs none.
        std::vector<json> logged;
    };
    const std::vector<Case> cases = {
        {"shop, passed", true, 0, {{{"pass", "yes"}}}},
        {"shop, wrong numbers", true, 1, {{{"pass", "no"}}}},
        {"shop, closed", true, 2, {{{"pass", "close"}}}},
        {"grid, passed", false, 0, {}},
        {"grid, wrong numbers", false, 1, {}},
    };
    zbtest::installChildModeSwitch(true);
    const std::string link = "https://apps.example.org/cat";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Events and opened links are compared as whole lists, so each round starts from empty
        // ones.
        sink->clear();
        opened->clear();
        host->closed = 0;
        // The grid is told through its argument not to open links; the shop gets no such argument
        // and has to take it from child mode.
        auto page = c.shop ? openShop() : openGrid(false);
        EXPECT_FALSE(page->canOpenExternalLinks());
        ASSERT_TRUE(page->htmlWebView()->clickLink(link));
        // Having been made is not enough: the gate has to be in a view before the test answers it.
        ASSERT_TRUE(waitFor([&] { return hooks->gate && hooks->gate->superview(); }));
        EXPECT_TRUE(opened->empty());
        if (c.answer == 0)
            hooks->gate->passed();
        else
            hooks->gate->refused(c.answer == 1);
        foundation::RunLoop::main().runFor(1.0);
        EXPECT_FALSE(hooks->gate->superview());
        EXPECT_EQ(*opened, c.answer == 0 ? std::vector<std::string>{link} : std::vector<std::string>{});
        EXPECT_EQ(host->presentedViewController(), nullptr) << "either way the page is closed";
        std::vector<json> gates;
        for (const auto& e : logged("ShopGate")) gates.push_back(e.second);
        EXPECT_EQ(gates, c.logged);
        // Dropped so that the next round can only go on with a gate of its own.
        hooks->gate.reset();
    }
}

TEST_F(GridPagesTest, WithoutAGateAHeldBackLinkIsRefused) {
    // With the hooks gone there is nothing to make a gate from. The held-back link is then not
    // opened, and the page closes as after a refusal.
    foundation::Context::current().remove<KxAppsGridUtils::Hooks>();
    auto page = openGrid(false);
    ASSERT_TRUE(page->htmlWebView()->clickLink("https://apps.example.org/cat"));
    ASSERT_TRUE(waitFor([&] { return host->closed > 0; }));
    EXPECT_TRUE(opened->empty());
}

TEST_F(GridPagesTest, TheGridButtonStyle) {
    struct Case {
        const char* what;
        bool tablet;
        bool image;
        double side;
    };
    const std::vector<Case> cases = {
        {"phone", false, true, 60}, {"tablet", true, true, 120}, {"no image", false, false, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(c.tablet ? "ipad" : "iphone-retina"));
        ui::Button button(ui::Rect{7, 9, 10, 10});
        // A foreground image is set first, so that the check for null below proves that the style
        // removes it.
        button.setImage(ui::Image::blank(4, 4));
        auto image = c.image ? ui::Image::blank(8, 8) : nullptr;
        KxAppsGridUtils::setGridButtonStyle(button, image);
        // Only the size changes, 60 a side on a phone and 120 on a tablet; the origin 7, 9 stays.
        EXPECT_EQ(button.frame(), (ui::Rect{7, 9, c.side, c.side}));
        EXPECT_EQ(button.isHidden(), !c.image);
        EXPECT_EQ(button.backgroundImage(), image);
        EXPECT_EQ(button.image(), nullptr);
        EXPECT_TRUE(button.isExclusiveTouch());
    }
}

}  // namespace
