// The earlier info screens nothing opens: their button row, the Facebook
// address and the child-mode reminder.
#include <gtest/gtest.h>

#include "Classes/promo/AboutViewControllerIpad.h"
#include "Classes/promo/KxAboutScreenHost.h"
#include "Classes/promo/KxAboutSettingsViewController.h"
#include "Classes/promo/VandrelAboutViewController.h"
#include "KxMarketing/Grid/KxAppsGrid.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Context.h"
#include "platform/net/ExternalURL.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Window.h"
#include "support/ChildModeSwitch.h"

namespace {

// A grid whose document the test gives.
class TestGrid : public KxAppsGrid {
public:
    // Makes the two parsing steps callable from a test and runs them in their order, the second
    // being the one that follows the groups.
    void parse(const nlohmann::json& d) {
        parseConfiguration(d);
        parseConfigurationAfterGroups(d);
    }
};

class Host : public KxAboutScreenHost {
public:
    std::string aboutText() const override { return "About Zibbo"; }
};

// Serves both kinds of screen and writes all calls into one list, so a test can check their order
// as well as their number.
class InfoCloser : public KxAboutViewControllerDelegate, public AboutViewControllerIpadDelegate {
public:
    std::vector<std::string> calls;
    void showInfoInstructionAlert() override { calls.push_back("instruction"); }
    void closeVandrelAbout() override { calls.push_back("close"); }
    void closeAbout() override { calls.push_back("closeAbout"); }
};

class OlderInfoScreensTest : public testing::Test {
protected:
    void SetUp() override {
        KxAppsGrid::setSharedAppsGrid(grid);
        foundation::Context::current().provide<KxAboutScreenHost>(host);
        // The handler shares ownership of the list instead of holding the fixture, so it stays
        // usable even if it outlives the test.
        auto list = opened;
        foundation::Context::current().provide(net::ExternalURL::handler([list](const std::string& url) {
            list->push_back(url);
            return true;
        }));
        net::Reachability::setStatusOverride(net::Reachability::Status::ReachableViaWiFi);
        window->makeKeyAndVisible();
    }
    // Puts the screen into the window first and then asks for its view, so that its content exists
    // when the test reads it. The concrete type is kept for the caller.
    template <class T>
    std::shared_ptr<T> show(std::shared_ptr<T> screen) {
        window->setRootViewController(screen);
        screen->view();
        return screen;
    }

    std::shared_ptr<TestGrid> grid = std::make_shared<TestGrid>();
    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::shared_ptr<InfoCloser> closer = std::make_shared<InfoCloser>();
    std::shared_ptr<std::vector<std::string>> opened = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Screen::bounds());
};

TEST_F(OlderInfoScreensTest, TheFacebookAddressTakesThePageIdLiterally) {
    EXPECT_EQ(VandrelAboutViewController::facebookUrl("fb://profile/%@", "12345"), "fb://profile/12345");
    // Both "%@" become "7", while "%d", "%s" and "%20" stay. With a real format call they would be
    // taken as arguments to read.
    EXPECT_EQ(VandrelAboutViewController::facebookUrl("http://x/%d%s%20/%@?a=%@", "7"), "http://x/%d%s%20/7?a=7")
        << "other % sequences stay as they are";
    // The inserted id is not searched again: its own "%@" and "%n" end up in the address
    // unchanged.
    EXPECT_EQ(VandrelAboutViewController::facebookUrl("http://x/%@", "%@%n"), "http://x/%@%n");

    // The same rule through the whole screen: the pattern comes from the grid, the id "42" from
    // the configuration, and the trailing "%n" must survive up to the opened link.
    grid->parse({{"aboutFBUrl", "http://social.example/%@%n"}, {"aboutTWUrl", "http://tw.example/zibbo"}});
    foundation::Config::shared().setValue(VandrelAboutViewController::kFacebookPageIdConfig, "42");
    auto screen = show(VandrelAboutViewController::create(closer));
    EXPECT_EQ(screen->rowButtons(), (std::vector<std::string>{"facebookIcon", "twitterIcon"}));
    screen->touchFacebook();
    EXPECT_EQ(*opened, std::vector<std::string>{"http://social.example/42%n"});
}

TEST_F(OlderInfoScreensTest, WithoutSocialLinksOrSubscriptionThereIsNoButtonRow) {
    // A link of "0" means that there is none, so neither icon gets a button.
    grid->parse({{"aboutFBUrl", "0"}, {"aboutTWUrl", "0"}});
    auto screen = show(VandrelAboutViewController::create(closer));
    EXPECT_TRUE(screen->rowButtons().empty());
}

TEST_F(OlderInfoScreensTest, ClosingTheSettingsVersionInChildModeRemindsFirst) {
    // The mode is switched on before the screen is made, since the screen's own switch has to show
    // it from the start.
    zbtest::installChildModeSwitch(true);
    auto screen = show(KxAboutSettingsViewController::create(closer));
    EXPECT_TRUE(screen->childModeSwitch()->isOn());
    screen->closeView();
    // The order counts: the reminder has to reach the delegate before the call that closes the
    // screen.
    EXPECT_EQ(closer->calls, (std::vector<std::string>{"instruction", "close"}));
}

TEST_F(OlderInfoScreensTest, TheTabletPageShowsTheAboutTextAndClosesOnATouch) {
    auto screen = show(std::make_shared<AboutViewControllerIpad>(closer));
    // The text comes from the host provided in the context, not from the screen itself.
    EXPECT_EQ(screen->aboutText()->text(), "About Zibbo");
    // An empty set of touches is enough, so the page closes on any touch end wherever it happens.
    screen->touchesEnded({}, ui::Event{});
    EXPECT_EQ(closer->calls, std::vector<std::string>{"closeAbout"});
}

}  // namespace
