#pragma once

// The app put together as the main command puts it (ZibboApp), for a test:
// made over the test's context, so that what the test set up as the device
// (home, resources, keychain folder, reachability, defaults) stays in view,
// with everything the app makes or installs its own. The speaker writes to a
// WAV file in the home. A test installs its fakes in the started app's
// context (current while the app lives), replacing the app's own hooks.
#include <gtest/gtest.h>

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

inline AppContextOptions appOptions(const std::string& device = "iphone-retina") {
    AppContextOptions o;
    o.home = foundation::AppHome::home();
    o.device = device;
    o.speakerFile = foundation::AppHome::home() / "speaker.wav";
    // The test's context outlives the app made over it.
    o.over = std::shared_ptr<foundation::Context>(&foundation::Context::current(), [](foundation::Context*) {});
    return o;
}

// A started app and its application delegate, not launched; its main
// screen, when asked for, is the one the delegate's own initMainView builds,
// shown in a window of the screen's size as the launch shows it.
struct StartedApp {
    std::unique_ptr<ZibboApp> zibbo;
    std::shared_ptr<PurrvoAppDelegate> delegate;

    // Starts a new app on `device` (the one before ends first, so that the
    // new one is made over the test's context); a test checks with
    // ASSERT_NO_FATAL_FAILURE.
    void start(const std::string& device = "iphone-retina") {
        end();
        zibbo = std::make_unique<ZibboApp>(appOptions(device));
        ASSERT_FALSE(zibbo->start());
        delegate = zibbo->delegate();
    }
    // The delegate builds its main screen and the window shows its
    // navigation controller.
    std::shared_ptr<PurrvoViewController> showMainScreen() {
        delegate->setWindow(std::make_shared<ui::Window>(ui::Screen::bounds()));
        delegate->initMainView(std::nullopt);
        delegate->showMainView();
        return delegate->getMainViewController();
    }
    void end() {
        delegate.reset();
        zibbo.reset();
    }
};

}  // namespace zbtest
