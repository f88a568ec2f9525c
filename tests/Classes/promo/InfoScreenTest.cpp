/*
 * Opens the info screen through app links and directly, then checks its buttons, its child mode
 * switch, its web pages and which page links leave the app. The fixture provides a fake host, a
 * child mode switch and a URL handler through the shared context, and the tests read what these
 * recorded. A fake presenting screen counts closes and reminders and really dismisses the panel. A
 * device must be chosen before a panel is opened, because choosing one replaces the screen and the
 * window. Presentations and page loads need the run loop to run before their results are read.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Classes/promo/KxAboutScreenHost.h"
#include "Classes/promo/KxAboutViewController.h"
#include "Classes/promo/KxAboutWebViewController.h"
#include "Classes/promo/KxAppUrlUtils.h"
#include "KxMarketing/Analytics/KxAnalitics.h"
#include "KxMarketing/Grid/KxAppsGridItem.h"
#include "KxMarketing/UI/KxViewController.h"
#include "KxMarketing/Utils/KxChildMode.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/ExternalURL.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "support/ChildModeSwitch.h"
#include "support/TestSupport.h"
#include "support/Snapshots.h"

namespace fs = std::filesystem;
using foundation::RunLoop;

namespace {

// The app around the info screen, as the test sets it.
class FakeHost : public KxAboutScreenHost {
public:
    // An empty value stands for an address the grid did not give, and the panel then leaves that
    // button out. Tests set these before opening a panel.
    std::optional<std::string> shop, website;
    int gatesMade = 0;
    // The callback of the latest gate. Holding it lets a test keep the gate up as long as it likes
    // and then pass or fail it; calling it before a gate was made would throw.
    std::function<void(bool)> gateAnswer;
    std::string currentAppID() const override { return "NoSuchApp"; }
    std::shared_ptr<ui::View> makeParentalGate(ui::Size size, std::function<void(bool)> answer) override {
        ++gatesMade;
        gateAnswer = std::move(answer);
        return std::make_shared<ui::View>(ui::Rect(0, 0, size.width, size.height));
    }
    std::optional<std::string> infoShopUrl() const override { return shop; }
    std::optional<std::string> infoWebsiteUrl() const override { return website; }
};

// The character screen's part: it presents and closes the panel.
class FakeScreen : public KxViewController, public KxAboutViewControllerDelegate {
public:
    int instructions = 0;
    int closes = 0;
    void showInfoInstructionAlert() override { ++instructions; }
    // Dismisses as well as counts, without animation, so the panel is gone as it would be in the
    // app.
    void closeVandrelAbout() override {
        ++closes;
        dismissViewController(false);
    }
};

// Shared setup for the info screen tests. The fakes are members, so a test can change the host's
// addresses or the child mode before it opens a panel.
class InfoScreenTest : public testing::Test {
protected:
    void SetUp() override {
        foundation::Context::current().provide<KxAboutScreenHost>(host);
        foundation::Context::current().provide<KxChildMode>(childMode);
        // The handler captures its own shared pointer to the list and not the fixture, so it stays
        // valid even if the context outlives the test object.
        auto list = opened;
        foundation::Context::current().provide(net::ExternalURL::handler([list](const std::string& url) {
            list->push_back(url);
            // Reports the address as handled, so the test records it and no real browser has to
            // open.
            return true;
        }));
        // A fixed status keeps the results independent of the machine's network. Tests of the
        // offline behaviour override it before they open a panel.
        net::Reachability::setStatusOverride(net::Reachability::Status::ReachableViaWiFi);
        useDevice("iphone-retina");
    }
    void TearDown() override {
        // Closes alerts a test left open, so they cannot turn up in the next test's list of open
        // alerts.
        for (auto& alert : ui::AlertView::openAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        screen.reset();
        window.reset();
    }
    // Selects the device first because the window takes its size from the screen bounds. A test
    // may call this again to change device; the screen and window are then new, and a panel opened
    // earlier belongs to the old ones.
    void useDevice(const std::string& name) {
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(name));
        screen = std::make_shared<FakeScreen>();
        window = std::make_shared<ui::Window>(ui::Screen::bounds());
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
    }
    std::shared_ptr<KxAboutViewController> openPanel(std::optional<std::string> item = std::nullopt) {
        auto panel = KxAboutViewController::presentOnController(screen, nullptr, item);
        // Gives the presentation a second of run loop time, so callers get a panel that has
        // settled and, when an item was named, has had time to act on it.
        RunLoop::main().runFor(1);
        return panel;
    }
    // Where the by-eye snapshots go ($ZB_SNAPSHOT_DIR), if anywhere.
    void snapshot(const std::string& name) {
        zbtest::saveSnapshot(*window, name + ".png", zbtest::SnapshotLayout::AsIs, "ZB_SNAPSHOT_DIR");
    }

    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<zbtest::ChildModeSwitch> childMode = std::make_shared<zbtest::ChildModeSwitch>();
    std::shared_ptr<std::vector<std::string>> opened = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<FakeScreen> screen;
    std::shared_ptr<ui::Window> window;
};

// --- app links ---

TEST_F(InfoScreenTest, OnlyTheOwnSchemeWithHostInfoIsAnAppLink) {
    const std::string own = KxAppsGridItem::getAppURLScheme();
    // Scheme and host must both match, and "INFO" shows that the host's case does not matter. Path
    // and query are free. The scheme followed by ":info" fails because without "//" there is no
    // host part.
    const std::vector<std::pair<std::string, bool>> cases = {
        {own + "://info", true},        {own + "://INFO/web", true},   {own + "://info/howtoplay?x=1", true},
        {own + "://other", false},      {"fb12345://info", false},     {"http://info/web", false},
        {own + ":info", false},         {"", false},                   {"info", false},
        // The host without user info and port; no link with a control
        // character or a port that is not digits.
        {own + "://kid@info/web", true}, {own + "://info:80", true},    {own + "://info:x/web", false},
        {own + "://info/web\n", false},
    };
    for (const auto& [url, valid] : cases) EXPECT_EQ(KxAppUrlUtils::isValidAppUrl(url), valid) << url;
}

TEST_F(InfoScreenTest, AnInfoLinkOpensTheInfoScreenOnItsItem) {
    const std::string own = KxAppsGridItem::getAppURLScheme();
    struct Case {
        std::string url;
        std::optional<std::string> item;
        bool animated;
    };
    // A plain link fades the panel in, while a link naming an item presents it without animation.
    for (const auto& c : std::vector<Case>{{own + "://info", std::nullopt, true}, {own + "://info/web", "web", false}}) {
        SCOPED_TRACE(c.url);
        int prepared = 0;
        ASSERT_TRUE(KxAppUrlUtils::openAppUrl(c.url, screen, [&] { ++prepared; }));
        EXPECT_EQ(prepared, 1);
        auto* nav = dynamic_cast<ui::NavigationController*>(screen->presentedViewController());
        ASSERT_NE(nav, nullptr);
        // Read before the run loop runs: an animated presentation is still under way here, and
        // after the one-second run below it would no longer tell the two cases apart.
        EXPECT_EQ(nav->isBeingPresented(), c.animated);
        EXPECT_TRUE(nav->isNavigationBarHidden());
        EXPECT_EQ(nav->modalTransitionStyle(), ui::ModalTransitionStyle::CrossDissolve);
        auto* panel = dynamic_cast<KxAboutViewController*>(nav->topViewController());
        ASSERT_NE(panel, nullptr);
        RunLoop::main().runFor(1);
        EXPECT_EQ(panel->itemIdWasSpecified(), c.item.has_value());
        screen->dismissViewController(false);
    }
    int prepared = 0;
    // A refused link must leave the app untouched: the preparation callback does not run and
    // nothing is presented.
    EXPECT_FALSE(KxAppUrlUtils::openAppUrl(own + "://shop", screen, [&] { ++prepared; }));
    EXPECT_EQ(prepared, 0);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
}

// --- the panel ---

TEST_F(InfoScreenTest, WithoutGridAddressesOnlyHowToPlayShowsOneButtonHeightLower) {
    for (const std::string device : {"iphone-retina", "iphone5", "ipad"}) {
        SCOPED_TRACE(device);
        useDevice(device);
        host->shop = "http://127.0.0.1/toys";
        host->website = "http://127.0.0.1/site";
        auto both = openPanel();
        // The buttons come in order from the top, and the how-to-play button is the third when
        // both addresses are known.
        ASSERT_EQ(both->bigButtons().size(), 3u);
        snapshot("info-" + device + "-with-urls");
        const double htpWith = both->bigButtons()[2]->frame().y();
        const double firstWith = both->bigButtons()[0]->frame().y();
        // The step between buttons is the how-to-play picture's height (plus 6 on tablets).
        const double h = both->bigButtons()[1]->frame().y() - firstWith - (device == "ipad" ? 6 : 0);
        // The first panel has to go before the second is presented on the same screen.
        screen->dismissViewController(false);

        // The second panel is opened after the addresses are cleared, so it is laid out without
        // them.
        host->shop.reset();
        host->website.reset();
        auto none = openPanel();
        ASSERT_EQ(none->bigButtons().size(), 1u);
        snapshot("info-" + device + "-without-urls");
        // With h the button height, the lone button sits at the first button's y plus h. On phones
        // that is exactly where the second button was; on the tablet it is 6 higher, because the
        // gap is not counted. Either way it stays above its usual third place, as the next check
        // confirms.
        EXPECT_DOUBLE_EQ(none->bigButtons()[0]->frame().y(), firstWith + h) << "one full button height lower";
        EXPECT_LT(none->bigButtons()[0]->frame().y(), htpWith);
        screen->dismissViewController(false);
    }
}

TEST_F(InfoScreenTest, NoSecondGateWhileOneIsUpAndCloseWaitsForIt) {
    auto panel = openPanel();
    panel->childModeSwitch()->setOn(true);
    // The handler is called by hand after the switch is set, in place of a user's touch.
    panel->childModeChanged();
    EXPECT_EQ(host->gatesMade, 1);
    ASSERT_NE(panel->popUp(), nullptr);
    // Turns the switch off and on again while the gate is up. The handler must notice the open
    // gate, or a second one would cover it and replace the stored callback.
    panel->childModeSwitch()->setOn(false);
    panel->childModeSwitch()->setOn(true);
    panel->childModeChanged();
    EXPECT_EQ(host->gatesMade, 1) << "no second gate";
    panel->close();
    EXPECT_EQ(screen->closes, 0) << "the close button waits for the gate";
    // Failing the gate undoes the switch, leaves child mode off and frees the close button, so the
    // same close() call that did nothing before now reaches the screen. No reminder follows
    // because child mode never came on.
    host->gateAnswer(false);
    EXPECT_FALSE(panel->childModeSwitch()->isOn()) << "a failed gate turns the switch back";
    EXPECT_FALSE(childMode->on);
    panel->close();
    EXPECT_EQ(screen->closes, 1);
    EXPECT_EQ(screen->instructions, 0);
}

TEST_F(InfoScreenTest, APassedGateSetsChildModeAndClosingThenRemindsHowToLeaveIt) {
    auto panel = openPanel();
    panel->childModeSwitch()->setOn(true);
    panel->childModeChanged();
    // Child mode changes when the gate is passed, not when the switch is touched. Closing
    // afterwards both reminds and closes.
    host->gateAnswer(true);
    EXPECT_TRUE(childMode->on);
    EXPECT_EQ(panel->popUp(), nullptr);
    panel->close();
    EXPECT_EQ(screen->instructions, 1);
    EXPECT_EQ(screen->closes, 1);
}

TEST_F(InfoScreenTest, AShopLinkWithoutToysOpensNothingAndClosesWithoutTheReminder) {
    // Child mode is on, which would normally bring the reminder on closing. Naming an item in the
    // link suppresses it, even though the page could not be opened.
    childMode->on = true;
    auto panel = openPanel("shop");
    EXPECT_FALSE(panel->openPage());
    EXPECT_TRUE(panel->itemIdWasSpecified());
    // The item to open is used up or dropped, while the fact that one was named is kept; closing
    // still depends on that fact.
    EXPECT_FALSE(panel->itemIdToOpen());
    panel->close();
    EXPECT_EQ(screen->instructions, 0);
    EXPECT_EQ(screen->closes, 1);
}

TEST_F(InfoScreenTest, HowToPlayOpensOnItsItemWithTheLocalPageAndClosingAPageClosesThePanel) {
    net::Reachability::setStatusOverride(net::Reachability::Status::NotReachable);
    auto panel = openPanel("howtoplay");
    auto page = panel->openPage();
    ASSERT_TRUE(page) << "the local page needs no connection";
    EXPECT_TRUE(page->isAboutScreen());
    EXPECT_EQ(page->title(), "How to play");
    EXPECT_EQ(page->htmlColor(), std::string("fff22a"));
    // Waits at most 5 seconds for the page, so the snapshot shows loaded content and a stuck load
    // cannot hang the test.
    RunLoop::main().runUntil([&] { return !page->webView()->isLoading(); }, 5);
    snapshot("info-howtoplay-phone");
    // Sends the touch event to the button itself, so the button's connection to the page is tested
    // too. One close of the page must reach the screen as exactly one close of the panel.
    page->closeButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    RunLoop::main().runFor(1);
    EXPECT_EQ(screen->closes, 1);
}

TEST_F(InfoScreenTest, ToysWithoutAConnectionSaysSo) {
    host->shop = "http://127.0.0.1:1/toys";
    net::Reachability::setStatusOverride(net::Reachability::Status::NotReachable);
    auto panel = openPanel();
    // The connection is checked when the button is touched: instead of a page there is an alert,
    // and openPage() stays empty.
    panel->toysButtonTouched();
    EXPECT_FALSE(panel->openPage());
    ASSERT_FALSE(ui::AlertView::openAlerts().empty());
    EXPECT_EQ(ui::AlertView::openAlerts().front()->message(), "No internet connection");
}

// --- the page screen ---

TEST_F(InfoScreenTest, PageLinksLeaveTheAppOnlyWhenAsked) {
    auto toys = KxAboutWebViewController::initWithTitle("Toys");
    toys->setIsShopScreen(true);
    auto htp = KxAboutWebViewController::initWithTitle("How to play");
    htp->setIsAboutScreen(true);
    struct Case {
        KxAboutWebViewController* page;
        std::string url;
        web::NavigationType type;
        bool loads;
    };
    // On the shop page the query kxbrowser=true, in either case, sends the address out whatever
    // the navigation type, and an ordinary link loads in place. On the how-to-play page a clicked
    // link goes out, while the load of the local file itself must be let through or the page would
    // stay blank.
    const std::vector<Case> cases = {
        {toys.get(), "http://127.0.0.1/buy?KXBROWSER=TRUE", web::NavigationType::LinkClicked, false},
        {toys.get(), "http://127.0.0.1/buy?kxbrowser=true", web::NavigationType::Other, false},
        {toys.get(), "http://127.0.0.1/buy", web::NavigationType::LinkClicked, true},
        {htp.get(), "http://127.0.0.1/anything", web::NavigationType::LinkClicked, false},
        {htp.get(), "file:///about.html", web::NavigationType::Other, true},
    };
    web::WebView view;
    for (const auto& c : cases) {
        net::URLRequest request;
        request.url = c.url;
        opened->clear();
        EXPECT_EQ(c.page->shouldStartLoad(view, request, c.type), c.loads) << c.url;
        // A load is either kept in the page or handed to the URL handler once. Both at the same
        // time, or neither, fails here.
        EXPECT_EQ(opened->size(), c.loads ? 0u : 1u) << c.url;
    }
}

TEST_F(InfoScreenTest, OnATabletTheHowToPlayBodyGetsTheTabletClass) {
    useDevice("ipad");
    auto panel = openPanel("howtoplay");
    auto page = panel->openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !page->webView()->isLoading(); }, 5));
    // Leaves a little time after the load for the scripts that are run on the finished page.
    RunLoop::main().runFor(0.5);
    const auto& scripts = page->webView()->evaluatedScripts();
    // The tablet class and the link colour are both set by scripts, so the list of evaluated
    // scripts is searched for each. The order between them is left open.
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), KxAboutWebViewController::kTabletBodyScript), scripts.end());
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), KxAboutWebViewController::linkColourScript("fff22a")),
              scripts.end());
    snapshot("info-howtoplay-tablet");
}

TEST_F(InfoScreenTest, APageRunsItsCloseBlockOnce) {
    auto page = KxAboutWebViewController::initWithTitle("Toys");
    int closed = 0;
    // The page stands alone here, without a panel. The second close() must find the block already
    // spent, since otherwise a panel behind it would be closed twice.
    page->setOnCloseBlock([&] { ++closed; });
    page->close();
    page->close();
    EXPECT_EQ(closed, 1);
}

}  // namespace
