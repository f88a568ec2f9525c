// The app's window on a desktop, under a virtual X server that the test
// starts itself, with SDL's dummy audio; skipped only where Xvfb cannot run.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "Classes/shell/DesktopSession.h"
#include "ShellTestSupport.h"
#include "platform/foundation/AppLifecycle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Window.h"
#include "support/DesktopEvents.h"
#include "support/VirtualDisplay.h"

namespace {

void pushWindowEvent(unsigned windowId, Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowId;
    e.window.event = event;
    SDL_PushEvent(&e);
}

// Runs in a child process of the test below.
TEST(DesktopSessionTest, ChildClicksBecomeTouchesAndTheWindowMovesTheLifeCycle) {
    if (!std::getenv("ZB_DESKTOP_SESSION_CHILD")) GTEST_SKIP() << "run by ClicksBecomeTouchesAndTheWindowMovesTheLifeCycle";
    zbtest::VirtualDesktop desktop;
    if (!desktop.started()) GTEST_SKIP() << "Xvfb cannot run here";

    auto& app = ui::Application::shared();
    std::vector<std::string> posted;
    std::vector<foundation::ObserverToken> tokens;
    for (const char* name : {foundation::AppLifecycle::kDidBecomeActiveNotification,
                             foundation::AppLifecycle::kWillResignActiveNotification,
                             foundation::AppLifecycle::kDidEnterBackgroundNotification,
                             foundation::AppLifecycle::kWillEnterForegroundNotification})
        tokens.push_back(foundation::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [&posted](const foundation::Notification& n) { posted.push_back(n.name); }));

    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    auto log = std::make_shared<shelltest::TouchLog>(window->bounds());
    window->addSubview(log);
    bool closed = false;
    {
        auto opened = DesktopSession::open(window, 1.0, [&closed] { closed = true; });
        ASSERT_TRUE(opened) << opened.error().message;
        std::unique_ptr<DesktopSession> session = opened.releaseValue();
        app.becomeActive();
        posted.clear();
        auto& loop = foundation::RunLoop::main();
        const unsigned id = session->desktopWindow().windowId();
        const double scale = session->desktopWindow().pixelsPerPoint();

        // A click in the window reaches the app as a touch, in points, and
        // the session keeps where and when the mouse touched.
        EXPECT_FALSE(session->lastMouseTouch());
        const double clickedAt = loop.now();
        zbtest::pushMouseButton(SDL_MOUSEBUTTONDOWN, id, static_cast<int>(100 * scale), static_cast<int>(50 * scale));
        zbtest::pushMouseButton(SDL_MOUSEBUTTONUP, id, static_cast<int>(100 * scale), static_cast<int>(50 * scale));
        loop.runFor(0.05);
        ASSERT_EQ(log->phases(), "be");
        EXPECT_EQ(log->seen[0].at, (ui::Point{100, 50}));
        ASSERT_TRUE(session->lastMouseTouch());
        EXPECT_EQ(session->lastMouseTouch()->at, (ui::Point{100, 50}));
        EXPECT_GE(session->lastMouseTouch()->time, clickedAt);

        // What the desktop does with the window, and where that leaves the
        // app's life cycle. Minimised: the app resigns and goes to the
        // background; restored: it comes back and becomes active. Another
        // window taking the focus (a browser for a login) leaves the app
        // inactive on screen; the focus coming back makes it active, as the
        // return from the browser does on a phone.
        using State = foundation::AppLifecycle::State;
        using foundation::AppLifecycle;
        struct Step {
            Uint8 event;
            State state;
            std::vector<std::string> posted;
        };
        const Step steps[] = {
            {SDL_WINDOWEVENT_MINIMIZED, State::Background,
             {AppLifecycle::kWillResignActiveNotification, AppLifecycle::kDidEnterBackgroundNotification}},
            // Focus changes of a minimised window move nothing.
            {SDL_WINDOWEVENT_FOCUS_GAINED, State::Background, {}},
            {SDL_WINDOWEVENT_RESTORED, State::Active,
             {AppLifecycle::kWillEnterForegroundNotification, AppLifecycle::kDidBecomeActiveNotification}},
            {SDL_WINDOWEVENT_FOCUS_GAINED, State::Active, {}},
            {SDL_WINDOWEVENT_FOCUS_LOST, State::Inactive, {AppLifecycle::kWillResignActiveNotification}},
            {SDL_WINDOWEVENT_FOCUS_LOST, State::Inactive, {}},
            {SDL_WINDOWEVENT_FOCUS_GAINED, State::Active, {AppLifecycle::kDidBecomeActiveNotification}},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE("window event " + std::to_string(step.event));
            posted.clear();
            pushWindowEvent(id, step.event);
            loop.runFor(0.05);
            EXPECT_EQ(app.applicationState(), step.state);
            EXPECT_EQ(posted, step.posted);
        }

        // Closed: the owner is told, and ends the run.
        pushWindowEvent(id, SDL_WINDOWEVENT_CLOSE);
        loop.runFor(0.05);
        EXPECT_TRUE(closed);
        EXPECT_TRUE(session->isClosed());
    }
}

TEST(DesktopSessionTest, ClicksBecomeTouchesAndTheWindowMovesTheLifeCycle) {
    if (!zbtest::haveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    EXPECT_EQ(zbtest::runTestInChild("DesktopSessionTest.ChildClicksBecomeTouchesAndTheWindowMovesTheLifeCycle",
                                     "ZB_DESKTOP_SESSION_CHILD"),
              0);
}

}  // namespace
