#pragma once

// The app put together as the main command puts it (ZibboApp), for a test:
// made over the test's context, so that what the test set up as the device
// (home, resources, keychain folder, reachability, defaults) stays in view,
// with everything the app makes or installs its own. The speaker writes to a
// WAV file in the home. A test installs its fakes in the started app's
// context (current while the app lives), replacing the app's own hooks.
#include <memory>
#include <string>

#include "Classes/app/ZibboApp.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Context.h"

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

}  // namespace zbtest
