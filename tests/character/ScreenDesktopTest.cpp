// The character screen in the desktop window, under a virtual X server that
// the test starts itself, with SDL's dummy audio: the mouse touches the cat.
#include <SDL2/SDL.h>

#include "Classes/shell/DesktopSession.h"
#include "character/ScreenFixture.h"
#include "support/VirtualDisplay.h"

namespace {

using screentest::ScreenTest;

// Queues one left-button event for the window with this id. x and y are the window's pixels, so
// callers multiply their points by the window's scale first.
void pushClick(Uint32 type, unsigned windowId, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = windowId;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

// Runs in a child process of the test below.
TEST_F(ScreenTest, ChildAClickOnTheHeadPlaysTheSlap) {
    if (!std::getenv("ZB_SCREEN_DESKTOP_CHILD")) GTEST_SKIP() << "run by AClickOnTheHeadInTheDesktopWindowPlaysTheSlap";
    zbtest::VirtualDisplay display;
    if (display.name().empty()) GTEST_SKIP() << "Xvfb cannot run here";
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    openScreen();
    run(3.0);  // past the first yawn
    {
        // The session lives in this inner block so that it ends while the environment still names
        // the virtual display.
        std::unique_ptr<DesktopSession> session;
        auto err = DesktopSession::open(window, 1.0, [] {}, session);
        ASSERT_FALSE(err) << err->message;
        const unsigned id = session->desktopWindow().windowId();
        const double scale = session->desktopWindow().pixelsPerPoint();
        // In points: with a scale of 2 the click lands on pixel (320, 140).
        const ui::Point head{160, 70};
        pushClick(SDL_MOUSEBUTTONDOWN, id, static_cast<int>(head.x * scale), static_cast<int>(head.y * scale));
        pushClick(SDL_MOUSEBUTTONUP, id, static_cast<int>(head.x * scale), static_cast<int>(head.y * scale));
        // Until here the two events only wait in SDL's queue; this short run lets the session hand
        // them to the screen.
        run(0.05);
        EXPECT_EQ(current(), "knockout");
        EXPECT_TRUE(playing(screen->currAnimation()));
        // The slap plays the animation named "knockout" too, so the punch count is what tells a
        // first slap apart.
        EXPECT_EQ(screen->animHead()->punchCount(), 1) << "a slap, not yet the knockout";
    }
    ::unsetenv("DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    ::unsetenv("SDL_AUDIODRIVER");
}

// The child process keeps the changed environment and SDL's video state away from the other tests.
TEST(ScreenDesktopTest, AClickOnTheHeadInTheDesktopWindowPlaysTheSlap) {
    if (!zbtest::haveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    EXPECT_EQ(zbtest::runTestInChild("ScreenTest.ChildAClickOnTheHeadPlaysTheSlap", "ZB_SCREEN_DESKTOP_CHILD"), 0);
}

}  // namespace
