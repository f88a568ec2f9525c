// The desktop window under a virtual X server that the test starts itself;
// skipped where Xvfb is not installed.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/DesktopWindow.h"
#include "UiTestSupport.h"
#include "support/DesktopEvents.h"
#include "support/VirtualDisplay.h"

using namespace ui;
using zbtest::VirtualDisplay;
using zbtest::haveXvfb;

namespace {

class DesktopWindowTest : public uitest::UiTest {};

// A view that scrolls: it writes down each wheel turn it takes.
struct WheelLog : View {
    using View::View;
    struct Turn {
        Point at;
        double dx, dy;
    };
    std::vector<Turn> turns;
    bool scrollWheel(Point p, double dx, double dy) override {
        turns.push_back({p, dx, dy});
        return true;
    }
};

void pushWheel(unsigned windowId, int x, int y, float notchesX, float notchesY) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = windowId;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.x = static_cast<Sint32>(notchesX);
    e.wheel.y = static_cast<Sint32>(notchesY);
    e.wheel.preciseX = notchesX;
    e.wheel.preciseY = notchesY;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    SDL_PushEvent(&e);
}

// Runs in a child process of the test below (see there).
TEST_F(DesktopWindowTest, ChildShowsTheWindowAndTurnsAClickIntoATouch) {
    if (!std::getenv("ZB_DESKTOP_CHILD")) GTEST_SKIP() << "run by ShowsTheWindowAndTurnsAClickIntoATouch";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const char* old = std::getenv("DISPLAY");
    std::string saved = old ? old : "";
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);

    auto w = std::make_shared<Window>();
    w->setBackgroundColor(Color::white());
    w->makeKeyAndVisible();
    auto button = std::make_shared<Button>(Rect(100, 200, 120, 60));
    button->setBackgroundColor(Color::rgb255(200, 30, 30));
    w->addSubview(button);
    int pressed = 0;
    button->addTarget(ControlEvent::TouchUpInside, [&](Control&) { ++pressed; });
    // A scrolling view with a plain view over part of it.
    auto scroller = std::make_shared<WheelLog>(Rect(0, 300, 320, 100));
    w->addSubview(scroller);
    scroller->addSubview(std::make_shared<View>(Rect(0, 0, 100, 100)));
    {
        auto opened = DesktopWindow::open(w, 0.5);
        ASSERT_TRUE(opened) << opened.error().message;
        auto desk = opened.releaseValue();
        EXPECT_GE(desk->framesPresented(), 1);
        auto shown = desk->shownPicture();
        ASSERT_TRUE(shown);
        // Half size on the desktop: one window pixel per point.
        EXPECT_EQ(shown->pixelWidth(), 320);
        EXPECT_EQ(shown->pixelHeight(), 480);
        Color inside = shown->pixelAt(150, 230);
        EXPECT_NEAR(inside.r * 255, 200, 3);
        EXPECT_NEAR(inside.g * 255, 30, 3);
        EXPECT_EQ(shown->pixelAt(10, 10), Color::white());

        // A click at window pixels, as the desktop reports it.
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) zbtest::pushMouseButton(type, desk->windowId(), 150, 230);
        foundation::RunLoop::main().runFor(0.05);  // the window serves itself from the loop
        EXPECT_EQ(pressed, 1);

        // The wheel over the scrolling view (also over the plain view on it)
        // scrolls it, in points at the pointer: away from the user shows
        // what lies above. Elsewhere nothing takes it.
        pushWheel(desk->windowId(), 200, 350, 0, 1);
        pushWheel(desk->windowId(), 50, 320, 0, -2);
        pushWheel(desk->windowId(), 150, 100, 0, 1);
        foundation::RunLoop::main().runFor(0.05);
        ASSERT_EQ(scroller->turns.size(), 2u);
        EXPECT_EQ(scroller->turns[0].at, (Point{200, 50}));
        EXPECT_LT(scroller->turns[0].dy, 0);
        EXPECT_EQ(scroller->turns[0].dx, 0);
        EXPECT_EQ(scroller->turns[1].at, (Point{50, 20}));
        EXPECT_DOUBLE_EQ(scroller->turns[1].dy, -2 * scroller->turns[0].dy);

        // A change shows in the next frame.
        button->setBackgroundColor(Color::rgb255(30, 30, 200));
        foundation::RunLoop::main().runFor(0.05);
        Color after = desk->shownPicture()->pixelAt(150, 230);
        EXPECT_NEAR(after.b * 255, 200, 3);
    }
    if (saved.empty()) ::unsetenv("DISPLAY");
    else ::setenv("DISPLAY", saved.c_str(), 1);
    ::unsetenv("SDL_VIDEODRIVER");
}

// The desktop libraries under SDL (the message bus its input methods open)
// keep memory for the whole process, so the desktop part runs in a child
// process with every AddressSanitizer check but the leak check at exit.
TEST_F(DesktopWindowTest, ShowsTheWindowAndTurnsAClickIntoATouch) {
    if (!haveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    EXPECT_EQ(zbtest::runTestInChild("DesktopWindowTest.ChildShowsTheWindowAndTurnsAClickIntoATouch",
                                     "ZB_DESKTOP_CHILD"),
              0);
}

TEST_F(DesktopWindowTest, NoDisplayIsAnError) {
    const char* old = std::getenv("DISPLAY");
    std::string saved = old ? old : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    auto w = std::make_shared<Window>();
    auto opened = DesktopWindow::open(w, 1.0);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().domain, "ui.desktop");
    ::unsetenv("SDL_VIDEODRIVER");
    if (!saved.empty()) ::setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
