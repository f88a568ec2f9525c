#pragma once

// The app's launch order, written once. Two walk it, each taking its own
// steps in the list's order: the composition root (AppContext::start), which
// installs what each part of the app needs before anything calls it, and the
// application delegate's launch (PurrvoAppDelegate::launchTheApp), whose
// steps are numbered as they come ("launch.1", "launch.2", ...). The root's
// steps all run when the app context starts, before the delegate exists;
// each stands next to the launch steps that bring its part up.
#include <cstddef>

enum class LaunchStep {
    // The composition root's.
    ProcessSettings,  // configuration, device profile, home
    Audio,            // record rate 11025 Hz, playback upsample factor 4, microphone, speaker
    RecorderHooks,    // the recorder's hooks, the replay maker, the sharing screens' opener
    GridClient,       // the grid client's hooks, the event channels, the grid object
    Analytics,        // the analytics object
    NetworkActivity,  // the network spinner and counter
    InfoScreens,      // the info screens' host, the gallery's promo surfaces
    ScreenHooks,      // what the app's screens ask of the app, the Facebook login manager
    // The application delegate's.
    Reached,               // the launch is reached
    AppUuid,               // the app's UUID exists
    QuietStandardStreams,  // standard output and error go to /dev/null
    LibraryVersion,        // the library the app is built against
    CachesMigration,       // the do-not-backup state of the storage folders, a cut-off export's leftovers
    DisplayCheck,          // the display of the last launch against this one
    News,                  // the news object
    Grid,                  // the grid object (the root's)
    AnalyticsObject,       // the analytics object (the root's)
    FacebookLogin,         // the Facebook login manager (the root's)
    PushAtLaunch,          // the launch's push payload
    VersionCheck,          // the app version of the last launch against this one
    NetworkCounter,        // the network counter (the root's)
    ChildModeParameter,    // "cm" on the grid's requests
    NewsCheck,             // the news check, when due
    ObserveGridLoads,      // every grid load reaches the delegate
    GridLoadSequence,      // the grid's load sequence
    StatusBar,             // the status bar hidden
    Reachability,          // the reachability observer
    ConversionTracker,     // the conversion tracker
    AnalyticsSession,      // the analytics session, with an analytics id
    Ads,                   // the ad manager
    ResetSettings,         // the social logins cleared when the defaults ask
    LaunchUrl,             // the launch URL and its source application
    MainView,              // the main screen built
    MainViewLaunchUrl,     // the main screen learns whether a URL started it
    ShowWindow,            // the window shows the navigation controller
    AppLaunchedEvent,      // "AppLaunched"
    Launched,              // the launch is over
};

inline constexpr LaunchStep kLaunchOrder[] = {
    LaunchStep::ProcessSettings,
    LaunchStep::Audio,
    LaunchStep::RecorderHooks,
    LaunchStep::Reached,
    LaunchStep::AppUuid,
    LaunchStep::QuietStandardStreams,
    LaunchStep::LibraryVersion,
    LaunchStep::CachesMigration,
    LaunchStep::DisplayCheck,
    LaunchStep::News,
    LaunchStep::GridClient,
    LaunchStep::Grid,
    LaunchStep::Analytics,
    LaunchStep::AnalyticsObject,
    LaunchStep::FacebookLogin,
    LaunchStep::PushAtLaunch,
    LaunchStep::VersionCheck,
    LaunchStep::NetworkActivity,
    LaunchStep::NetworkCounter,
    LaunchStep::ChildModeParameter,
    LaunchStep::NewsCheck,
    LaunchStep::ObserveGridLoads,
    LaunchStep::GridLoadSequence,
    LaunchStep::StatusBar,
    LaunchStep::Reachability,
    LaunchStep::ConversionTracker,
    LaunchStep::AnalyticsSession,
    LaunchStep::Ads,
    LaunchStep::ResetSettings,
    LaunchStep::LaunchUrl,
    LaunchStep::InfoScreens,
    LaunchStep::ScreenHooks,
    LaunchStep::MainView,
    LaunchStep::MainViewLaunchUrl,
    LaunchStep::ShowWindow,
    LaunchStep::AppLaunchedEvent,
    LaunchStep::Launched,
};

// Whether the composition root takes the step (else the delegate's launch).
constexpr bool isRootLaunchStep(LaunchStep step) { return step <= LaunchStep::ScreenHooks; }

// Every step stands in the list exactly once.
constexpr bool listsEveryLaunchStepOnce() {
    constexpr std::size_t count = static_cast<std::size_t>(LaunchStep::Launched) + 1;
    int seen[count] = {};
    for (LaunchStep step : kLaunchOrder) ++seen[static_cast<std::size_t>(step)];
    for (int n : seen)
        if (n != 1) return false;
    return sizeof kLaunchOrder / sizeof kLaunchOrder[0] == count;
}
static_assert(listsEveryLaunchStepOnce(), "kLaunchOrder lists every launch step once");
