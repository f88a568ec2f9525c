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
    {
        foundation::Error err;
        auto desk = DesktopWindow::open(w, 0.5, &err);
        ASSERT_TRUE(desk) << err.message;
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
    foundation::Error err;
    EXPECT_FALSE(DesktopWindow::open(w, 1.0, &err));
    EXPECT_EQ(err.domain, "ui.desktop");
    ::unsetenv("SDL_VIDEODRIVER");
    if (!saved.empty()) ::setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
