#pragma once

// What the `zibbo` command's options ask of the app, worked out before
// anything starts: whether it shows a desktop window or runs headless, on
// which clock and for how long, where its files go, and the app context's
// options (home, device, configuration, microphone and speaker files). A
// pure mapping: it reads no file and starts nothing.
#include <filesystem>
#include <optional>

#include "Classes/app/AppContext.h"
#include "Classes/app/MainCommand.h"

struct MainCommandPlan {
    // Headless runs last this long unless --seconds says otherwise.
    static constexpr double kDefaultSeconds = 20;
    // ... and at least this long after a scripted recording's stop.
    static constexpr double kAfterRecording = 5;

    // A desktop window (where a display is and the run is not headless).
    bool windowed = false;
    // App time runs on the loop's manual clock (headless only: a desktop
    // window runs on the real clock).
    bool fast = false;
    // App seconds to run; none: until the window closes.
    std::optional<double> seconds;
    // Where the run's files go (answer, outside URLs, summary); empty: the
    // app home, known once the app has started.
    std::filesystem::path outDir;
    AppContextOptions context;
};

// `display`: whether a display is there to open a window on.
MainCommandPlan planMainCommand(const MainCommandOptions& o, bool display);
