#pragma once

// The app put together as the main command puts it (ZibboApp), for a test:
// made over the test's context, so that what the test set up as the device
// (home, resources, keychain folder, reachability, defaults) stays in view,
// with everything the app makes or installs its own. The speaker writes to a
// WAV file in the home. A test installs its fakes through the options (they
// replace the app's own hooks once those are installed), or in the started
// app's context (current while the app lives).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Classes/app/ZibboApp.h"
#include "Classes/character/PurrvoViewController.h"
#include "Classes/startup/PurrvoAppDelegate.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Context.h"
#include "platform/ui/Window.h"

namespace zbtest {

// `fakes` installs the test's fakes in the app's context after the app's own.
inline AppContextOptions appOptions(const std::string& device = "iphone-retina",
                                    std::function<void(foundation::Context&)> fakes = {}) {
    AppContextOptions o;
    o.home = foundation::AppHome::home();
    o.device = device;
    o.speakerFile = foundation::AppHome::home() / "speaker.wav";
    // The test's context outlives the app made over it.
    o.over = std::shared_ptr<foundation::Context>(&foundation::Context::current(), [](foundation::Context*) {});
    o.beforeVerify = std::move(fakes);
    return o;
}

// A started app and its application delegate, not launched; its main
// screen, when asked for, is the one the delegate's own initMainView builds
// (a test's own kind of screen when given), shown in a window of the
// screen's size as the launch shows it.
struct StartedApp {
    std::unique_ptr<ZibboApp> zibbo;
    std::shared_ptr<PurrvoAppDelegate> delegate;

    // Starts a new app on `device` (the one before ends first, so that the
    // new one is made over the test's context); a test checks with
    // ASSERT_NO_FATAL_FAILURE.
    void start(const std::string& device = "iphone-retina", std::function<void(foundation::Context&)> fakes = {}) {
        end();
        zibbo = std::make_unique<ZibboApp>(appOptions(device, std::move(fakes)));
        ASSERT_TRUE(zibbo->start().hasValue());
        delegate = zibbo->delegate();
    }
    // The delegate builds its main screen and the window shows its
    // navigation controller.
    std::shared_ptr<PurrvoViewController> showMainScreen(std::shared_ptr<PurrvoViewController> screen = nullptr) {
        delegate->setWindow(std::make_shared<ui::Window>(ui::Screen::bounds()));
        delegate->initMainView(std::nullopt, std::move(screen));
        delegate->showMainView();
        return delegate->getMainViewController();
    }
    void end() {
        delegate.reset();
        zibbo.reset();
    }
};

}  // namespace zbtest
