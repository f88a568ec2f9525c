// The desktop window under a virtual X server that the test starts itself;
// skipped where Xvfb is not installed.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/DesktopWindow.h"
#include "UiTestSupport.h"
#include "support/DesktopEvents.h"
#include "support/TestSupport.h"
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

// A white key window for the desktop window, with a red button at `frame`
// (points) that counts its presses.
struct ButtonWindow {
    explicit ButtonWindow(Rect frame) : button(std::make_shared<Button>(frame)) {
        window->setBackgroundColor(Color::white());
        window->makeKeyAndVisible();
        button->setBackgroundColor(Color::rgb255(200, 30, 30));
        window->addSubview(button);
        button->addTarget(ControlEvent::TouchUpInside, [count = pressed](Control&) { ++*count; });
    }
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<Button> button;
    std::shared_ptr<int> pressed = std::make_shared<int>(0);
};

// Runs in a child process of the test below (see there).
TEST_F(DesktopWindowTest, ChildShowsTheWindowAndTurnsAClickIntoATouch) {
    if (!std::getenv("ZB_DESKTOP_CHILD")) GTEST_SKIP() << "run by ShowsTheWindowAndTurnsAClickIntoATouch";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const char* old = std::getenv("DISPLAY");
    std::string saved = old ? old : "";
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);

    ButtonWindow app(Rect(100, 200, 120, 60));
    const auto& w = app.window;
    const auto& button = app.button;
    const int& pressed = *app.pressed;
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

// Runs in a child process of the test below (see there).
TEST_F(DesktopWindowTest, ChildFitsTheWindowToTheScreenKeepingItsShape) {
    if (!std::getenv("ZB_DESKTOP_CHILD")) GTEST_SKIP() << "run by FitsTheWindowToTheScreenKeepingItsShape";
    struct Case {
        const char* screen;  // the virtual display's
        const char* device;
        int width, height;  // the window's, in window pixels
    };
    // A phone of 640 x 960 pixels and a tablet of 768 x 1024: made smaller
    // on screens 768 pixels high, as they are on a larger one.
    const Case cases[] = {
        {"1024x768x24", "iphone-retina", 512, 768}, {"1366x768x24", "iphone-retina", 512, 768},
        {"1024x768x24", "ipad", 576, 768},          {"1366x768x24", "ipad-retina", 576, 768},
        {"1920x1200x24", "iphone-retina", 640, 960}, {"1920x1200x24", "ipad", 768, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " " + c.device);
        VirtualDisplay display(c.screen);
        ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
        ::setenv("DISPLAY", display.name().c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        foundation::DeviceProfile::select(foundation::DeviceProfile::preset(c.device));
        // A button in the bottom right corner, the last part of the picture
        // to leave a screen too small for it.
        const Size points = Screen::bounds().size;
        ButtonWindow app(Rect(points.width - 70, points.height - 50, 60, 40));
        const int& pressed = *app.pressed;
        auto opened = DesktopWindow::open(app.window, 1.0);
        ASSERT_TRUE(opened) << opened.error().message;
        auto desk = opened.releaseValue();
        SDL_Window* shown = SDL_GetWindowFromID(desk->windowId());
        ASSERT_TRUE(shown);
        int x = 0, y = 0, width = 0, height = 0, screenWidth = 0, screenHeight = 0;
        SDL_GetWindowPosition(shown, &x, &y);
        SDL_GetWindowSize(shown, &width, &height);
        ASSERT_EQ(std::sscanf(c.screen, "%dx%d", &screenWidth, &screenHeight), 2);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_GE(x, 0);
        EXPECT_GE(y, 0);
        EXPECT_LE(x + width, screenWidth) << "the whole window on the screen";
        EXPECT_LE(y + height, screenHeight) << "the whole window on the screen";

        // The picture, scaled to the window, and a click on the button
        // where the window shows it.
        const double windowPixelsPerPoint = double(width) / points.width;
        auto onScreen = [&](Point p) {
            return std::pair(int(p.x * windowPixelsPerPoint), int(p.y * windowPixelsPerPoint));
        };
        const auto [bx, by] = onScreen(Point{points.width - 40, points.height - 30});
        auto picture = desk->shownPicture();
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelWidth(), width);
        EXPECT_NEAR(picture->pixelAt(bx, by).r * 255, 200, 3);
        EXPECT_EQ(picture->pixelAt(bx, by - int(30 * windowPixelsPerPoint)), Color::white());
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) zbtest::pushMouseButton(type, desk->windowId(), bx, by);
        foundation::RunLoop::main().runFor(0.05);
        EXPECT_EQ(pressed, 1);
    }
    ::unsetenv("DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
}

// Runs in a child process of the test below (see there).
TEST_F(DesktopWindowTest, ChildAResizedWindowShowsThePictureWholeBetweenBars) {
    if (!std::getenv("ZB_DESKTOP_CHILD")) GTEST_SKIP() << "run by AResizedWindowShowsThePictureWholeBetweenBars";
    VirtualDisplay display("1024x768x24");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    // 320 x 480 points at 2 pixels each.
    foundation::DeviceProfile::select(foundation::DeviceProfile::preset("iphone-retina"));
    ButtonWindow app(Rect(250, 420, 60, 50));
    const int& pressed = *app.pressed;
    {
        auto opened = DesktopWindow::open(app.window, 1.0);
        ASSERT_TRUE(opened) << opened.error().message;
        auto desk = opened.releaseValue();
        // The user makes it 600 x 600: the picture, 400 x 600 window pixels
        // (0.625 per picture pixel, 1.25 per point), stands in the middle.
        SDL_SetWindowSize(SDL_GetWindowFromID(desk->windowId()), 600, 600);
        ImagePtr picture;
        ASSERT_TRUE(zbtest::waitUntil(
            [&] {
                picture = desk->shownPicture();
                return picture && picture->pixelWidth() == 600;
            },
            30, [] { foundation::RunLoop::main().runFor(0.02); }));
        EXPECT_EQ(picture->pixelHeight(), 600);
        const double scale = 1.25, left = 100;
        const int bx = int(left + 280 * scale), by = int(445 * scale);
        EXPECT_NEAR(picture->pixelAt(bx, by).r * 255, 200, 3);
        EXPECT_EQ(picture->pixelAt(int(left + 10 * scale), 10), Color::white());
        const Color bar = picture->pixelAt(50, 300);
        EXPECT_LT(bar.r + bar.g + bar.b, 0.1) << "a dark bar beside the picture";
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) zbtest::pushMouseButton(type, desk->windowId(), bx, by);
        foundation::RunLoop::main().runFor(0.05);
        EXPECT_EQ(pressed, 1);
        // A click on the bar beside the button's row touches nothing.
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP})
            zbtest::pushMouseButton(type, desk->windowId(), 560, by);
        foundation::RunLoop::main().runFor(0.05);
        EXPECT_EQ(pressed, 1);
    }
    ::unsetenv("DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
}

// The desktop window on screens of 1024 x 768, 1366 x 768 and 1920 x 1200
// pixels: made smaller, keeping the device's shape, where it does not fit;
// resized by the user, the picture keeps its shape between bars. Each
// screen a virtual display of the test's own, in a child process (as
// above).
TEST_F(DesktopWindowTest, FitsTheWindowToTheScreenKeepingItsShape) {
    if (!haveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    for (const char* child : {"DesktopWindowTest.ChildFitsTheWindowToTheScreenKeepingItsShape",
                              "DesktopWindowTest.ChildAResizedWindowShowsThePictureWholeBetweenBars"})
        EXPECT_EQ(zbtest::runTestInChild(child, "ZB_DESKTOP_CHILD"), 0) << child;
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
