// The character screen in the desktop window, under a virtual X server that
// the test starts itself, with SDL's dummy audio: the mouse touches the cat.
#include <SDL2/SDL.h>

#include "Classes/shell/DesktopSession.h"
#include "support/ScreenFixture.h"
#include "support/DesktopEvents.h"
#include "support/VirtualDisplay.h"

namespace {

using screentest::ScreenTest;

// Runs in a child process of the test below.
TEST_F(ScreenTest, ChildAClickOnTheHeadPlaysTheSlap) {
    if (!std::getenv("ZB_SCREEN_DESKTOP_CHILD")) GTEST_SKIP() << "run by AClickOnTheHeadInTheDesktopWindowPlaysTheSlap";
    zbtest::VirtualDesktop desktop;
    if (!desktop.started()) GTEST_SKIP() << "Xvfb cannot run here";
    openScreen();
    run(3.0);  // past the first yawn
    {
        auto opened = DesktopSession::open(window, 1.0, [] {});
        ASSERT_TRUE(opened) << opened.error().message;
        std::unique_ptr<DesktopSession> session = opened.releaseValue();
        const unsigned id = session->desktopWindow().windowId();
        const double scale = session->desktopWindow().pixelsPerPoint();
        const ui::Point head{160, 70};
        const int x = static_cast<int>(head.x * scale), y = static_cast<int>(head.y * scale);
        zbtest::pushMouseButton(SDL_MOUSEBUTTONDOWN, id, x, y);
        zbtest::pushMouseButton(SDL_MOUSEBUTTONUP, id, x, y);
        run(0.05);
        EXPECT_EQ(current(), "knockout");
        EXPECT_TRUE(playing(screen->currAnimation()));
        EXPECT_EQ(screen->animHead()->punchCount(), 1) << "a slap, not yet the knockout";
    }
}

TEST(ScreenDesktopTest, AClickOnTheHeadInTheDesktopWindowPlaysTheSlap) {
    if (!zbtest::haveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    EXPECT_EQ(zbtest::runTestInChild("ScreenTest.ChildAClickOnTheHeadPlaysTheSlap", "ZB_SCREEN_DESKTOP_CHILD"), 0);
}

}  // namespace
