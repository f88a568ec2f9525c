// The info button of the character screen among its real neighbours: the
// application delegate builds the screen into its navigation controller, the
// info screen opens over it (as the window draws it: its big buttons with
// their captions, its place kept across a visit to the settings), and in
// child mode the switch bubble of the child-mode library (with its parental
// gate) sits next to the button.
#include <algorithm>
#include <filesystem>

#include "Classes/character/RivuDodiRidi.h"
#include "Classes/startup/PurrvoAppDelegate.h"
#include "Classes/character/prompts/KxParentalGateView.h"
#include "Classes/childmode/KxChildModeBubble.h"
#include "Classes/promo/KxAboutViewController.h"
#include "KxMarketing/UI/KxBigAboutButton.h"
#include "KxMarketing/UI/KxVeilpane.h"
#include "support/SkinTestSupport.h"
#include "support/ScreenFixture.h"
#include "platform/services/AnalyticsService.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"

namespace {

using screentest::ScreenTest;
using Strings = std::vector<std::string>;

// The "switch" values of the "ChildMode" events the analytics service sends.
class ChildModeSwitchEvents : public services::AnalyticsSink {
public:
    void deliver(const services::AnalyticsEvent& event, const std::string&) override {
        if (event.name == "ChildMode") switches.push_back(event.parameters.value("switch", ""));
    }
    Strings switches;
};

class ScreenInfoTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        skintest::copySkinsInto(resources.path());
        ui::Image::clearNamedCache();
        newApp();
        services::AnalyticsService::shared().setSink(events);
    }
    void TearDown() override {
        services::AnalyticsService::shared().setSink(nullptr);
        skintest::clearOverlays();
        ScreenTest::TearDown();
    }

    // The app as the main command starts it, its speaker the test's.
    void newApp() { ASSERT_NO_FATAL_FAILURE(startApp()); }
    // The main screen as the launch builds and shows it, its views set up.
    void openInApp(bool childMode) {
        app->setChildMode(childMode);
        ASSERT_NO_FATAL_FAILURE(openScreenInApp());
        run(1.0);
        ASSERT_TRUE(screen->aboutButton());
        ASSERT_FALSE(screen->animationsPaused());
    }
    void tap(ui::Point p) {
        window->touchDown(p);
        window->touchUp(p);
        run(0.1);
    }
    void tapCentreOf(const ui::View& v) { tap(v.convertPointToView(v.bounds().center(), nullptr)); }
    KxChildModeBubble* bubble() const {
        ui::View* blocker = screen->childModeBubbleBlockingButton();
        if (!blocker) return nullptr;
        for (const auto& v : blocker->subviews())
            if (auto* b = dynamic_cast<KxChildModeBubble*>(v.get())) return b;
        return nullptr;
    }

    std::shared_ptr<ChildModeSwitchEvents> events = std::make_shared<ChildModeSwitchEvents>();
};

TEST_F(ScreenInfoTest, TheInfoScreenClosesAndOnlyThenTheCatResumes) {
    openInApp(false);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first opening" : "opened again");
        tapCentreOf(*screen->aboutButton());
        run(1.0);
        auto* panel = dynamic_cast<KxAboutViewController*>(screen->infoScreen());
        ASSERT_TRUE(panel);
        EXPECT_TRUE(screen->animationsPaused());
        ui::ViewController* sheet = app->navController()->presentedViewController();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(screen->presentedViewController(), sheet) << "the screen sees what its container presents";
        EXPECT_EQ(app->topViewController(), sheet);

        tapCentreOf(*panel->closeButton());
        run(1.0);
        EXPECT_EQ(screen->infoScreen(), nullptr);
        EXPECT_EQ(app->navController()->presentedViewController(), nullptr);
        EXPECT_EQ(app->topViewController(), screen.get());
        EXPECT_EQ(screen->view()->window(), window.get());
        EXPECT_FALSE(screen->animationsPaused());
    }
    EXPECT_TRUE(events->switches.empty()) << "child mode stayed off";
}

// The panel as the window draws it. Each big button shows its caption over
// its picture (dark letters inside the caption's frame); a visit to the
// settings and back through the navigation bar leaves the panel exactly as
// it was, at the top of the screen.
TEST_F(ScreenInfoTest, TheInfoScreenShowsItsCaptionsAndStaysInPlaceAfterTheSettings) {
    auto& grid = dynamic_cast<RivuDodiRidi&>(RivuDodiRidi::sharedRivuDodiRidi());
    grid.setInfoShopUrl("http://127.0.0.1/toys");
    grid.setInfoWebsiteUrl("http://127.0.0.1/site");
    openInApp(false);
    tapCentreOf(*screen->aboutButton());
    run(1.0);
    auto* panel = dynamic_cast<KxAboutViewController*>(screen->infoScreen());
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->bigButtons().size(), 3u);
    const ui::ImagePtr before = ui::Renderer::renderWindow(*window, 1.0);

    for (const auto& button : panel->bigButtons()) {
        KxLabel& caption = *button->captionLabel();
        SCOPED_TRACE(caption.text());
        const ui::Rect r = caption.convertRectToView(caption.bounds(), nullptr);
        int dark = 0;
        for (int y = static_cast<int>(r.y()); y < static_cast<int>(r.maxY()); ++y)
            for (int x = static_cast<int>(r.x()); x < static_cast<int>(r.maxX()); ++x) {
                const ui::Color c = before->pixelAt(x, y);
                if (c.r < 0.35 && c.g < 0.35 && c.b < 0.35) ++dark;
            }
        EXPECT_GT(dark, 40) << "the caption's letters show over the button's picture";
    }

    ui::NavigationController* nav = panel->navigationController();
    ASSERT_TRUE(nav);
    tapCentreOf(*panel->settingsButton());
    run(1.0);
    ASSERT_NE(nav->topViewController(), panel) << "the settings are on show";
    EXPECT_FALSE(nav->isNavigationBarHidden());
    tapCentreOf(*nav->navigationBar()->backButton());
    run(1.0);
    ASSERT_EQ(nav->topViewController(), panel);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_EQ(panel->view()->frame(), nav->view()->bounds());
    const ui::ImagePtr after = ui::Renderer::renderWindow(*window, 1.0);
    int changed = 0;
    for (int y = 0; y < static_cast<int>(window->bounds().height()); ++y)
        for (int x = 0; x < static_cast<int>(window->bounds().width()); ++x)
            if (before->pixelAt(x, y) != after->pixelAt(x, y)) ++changed;
    const ui::Color top = after->pixelAt(160, 20);
    EXPECT_EQ(changed, 0) << "the panel is drawn as before the settings; at the top now: rgb(" << top.r * 255 << ", "
                          << top.g * 255 << ", " << top.b * 255 << ")";
}

// The settings slide in from the right with their navigation bar beside
// them: at every step of the slide on the manual clock the settings screen
// lies below the bar and moves with it while the panel leaves to the left,
// and when the slide has ended the settings fill the screen below the bar.
TEST_F(ScreenInfoTest, TheSettingsSlideInWithTheirBar) {
    openInApp(false);
    tapCentreOf(*screen->aboutButton());
    run(1.0);
    auto* panel = dynamic_cast<KxAboutViewController*>(screen->infoScreen());
    ASSERT_TRUE(panel);
    ui::NavigationController* nav = panel->navigationController();
    ASSERT_TRUE(nav);
    const ui::Rect whole = nav->view()->bounds();
    const double barHeight = ui::NavigationBar::kHeight;

    const ui::View& row = *panel->settingsButton();
    const ui::Point p = row.convertPointToView(row.bounds().center(), nullptr);
    window->touchDown(p);
    window->touchUp(p);
    ui::ViewController* settings = nav->topViewController();
    ASSERT_NE(settings, panel) << "the settings are pushed";
    ui::NavigationBar* bar = nav->navigationBar();

    constexpr double kStep = 0.05;
    double lastX = whole.width();
    int steps = 0;
    for (double t = kStep; t < ui::NavigationController::kSlideDuration - kStep / 2; t += kStep) {
        run(kStep);
        SCOPED_TRACE("at " + std::to_string(t) + " s of the slide");
        const ui::Rect in = settings->view()->presentationFrame();
        const ui::Rect barNow = bar->presentationFrame();
        const ui::Rect out = panel->view()->presentationFrame();
        EXPECT_FALSE(bar->isHidden());
        EXPECT_GT(in.x(), 0) << "the settings are still on their way";
        EXPECT_LT(in.x(), lastX) << "the settings move to the left";
        EXPECT_DOUBLE_EQ(in.y(), barHeight) << "the settings come in below the bar";
        EXPECT_DOUBLE_EQ(in.height(), whole.height() - barHeight);
        EXPECT_NEAR(barNow.x(), in.x(), 1e-6) << "the bar comes in with the settings";
        EXPECT_DOUBLE_EQ(barNow.y(), 0);
        EXPECT_NEAR(out.x(), in.x() - whole.width(), 1e-6) << "the panel leaves as the settings come";
        lastX = in.x();
        ++steps;
    }
    EXPECT_GE(steps, 5);
    run(0.5);
    EXPECT_EQ(settings->view()->frame(), ui::Rect(0, barHeight, whole.width(), whole.height() - barHeight));
    EXPECT_EQ(settings->view()->presentationFrame(), settings->view()->frame());
    EXPECT_EQ(bar->presentationFrame(), ui::Rect(0, 0, whole.width(), barHeight));
    EXPECT_EQ(panel->view()->superview(), nullptr) << "the panel has left";
    EXPECT_FALSE(ui::Application::shared().isTransitionRunning());
}

// Moving the bubble's switch puts the gate in front and holds the cat; the
// gate's answer decides, and the bubble goes only when child mode went off.
TEST_F(ScreenInfoTest, TheBubblesGateHoldsTheCatAndAPassedOneTakesTheBubbleAway) {
    struct Case {
        const char* label;
        const char* answer;
        bool childModeAfter;
        Strings switches;
    };
    const Case cases[] = {
        {"passed", "gate solve", false, {"off"}},
        {"wrong", "gate wrong", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        openInApp(true);
        EXPECT_TRUE(screen->recordVideoButton()->isHidden()) << "child mode";
        tapCentreOf(*screen->aboutButton());
        KxChildModeBubble* b = bubble();
        ASSERT_TRUE(b);
        std::weak_ptr<ui::View> weakBubble = b->ref();

        tapCentreOf(*b->childFriendlyModeSwitch());
        run(KxVeilpane::kAnimationDuration + 0.05);
        auto gate = KxParentalGateView::gateOnShow();
        ASSERT_TRUE(gate);
        EXPECT_TRUE(screen->animationsPaused()) << "held while the gate shows";
        for (int k = 0; k < KxParentalGateView::kWordCount; ++k) {
            auto p = gate->pointForTouchTarget(k + 1 < KxParentalGateView::kWordCount ? "gate solve" : c.answer);
            ASSERT_TRUE(p);
            tap(*p);
        }
        run(0.5);
        EXPECT_EQ(app->childMode(), c.childModeAfter);
        EXPECT_FALSE(KxParentalGateView::gateOnShow());
        EXPECT_FALSE(screen->animationsPaused()) << "resumed after the gate";
        EXPECT_EQ(screen->childModeBubbleBlockingButton() != nullptr, c.childModeAfter);
        auto left = weakBubble.lock();
        EXPECT_EQ(left && left->window(), c.childModeAfter) << "the bubble stays only in child mode";
        EXPECT_EQ(screen->recordVideoButton()->isHidden(), c.childModeAfter);
        EXPECT_EQ(events->switches, c.switches);

        if (c.childModeAfter) {
            tapCentreOf(*screen->aboutButton());
            EXPECT_EQ(screen->childModeBubbleBlockingButton(), nullptr) << "the info button closes it";
        }
        closeScreen();
        newApp();
        events->switches.clear();
    }
}

TEST_F(ScreenInfoTest, ATouchOutsideTheBubbleClosesItAndOnePressOpensItAgain) {
    openInApp(true);
    tapCentreOf(*screen->aboutButton());
    ASSERT_TRUE(bubble());
    tap(ui::Point{160, 400});
    EXPECT_EQ(screen->childModeBubbleBlockingButton(), nullptr);
    EXPECT_TRUE(screen->recordVideoButton()->isHidden()) << "still child mode";

    tapCentreOf(*screen->aboutButton());
    EXPECT_TRUE(bubble()) << "one press";
    EXPECT_TRUE(events->switches.empty());
}

}  // namespace
