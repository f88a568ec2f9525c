#pragma once

#include "platform/foundation/NotificationCenter.h"

namespace foundation {

// The application's life cycle: where the app stands and the notifications
// that announce each change. The application object owns one and moves it as
// the system tells it; jobs that stop, queues that save and screens that
// pause observe the names below, which need nothing but this header.
// Notifications go out on the calling thread (the main thread), with no
// object and no user info.
class AppLifecycle {
public:
    static constexpr const char* kDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
    static constexpr const char* kWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
    static constexpr const char* kDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
    static constexpr const char* kWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
    static constexpr const char* kWillTerminateNotification = "UIApplicationWillTerminateNotification";

    // Inactive at start: on screen but not receiving events yet.
    enum class State { Inactive, Active, Background, Terminated };

    explicit AppLifecycle(NotificationCenter& center = NotificationCenter::defaultCenter()) : center_(center) {}
    AppLifecycle(const AppLifecycle&) = delete;
    AppLifecycle& operator=(const AppLifecycle&) = delete;

    State state() const { return state_; }

    // Each step posts only when it changes the state, and takes the steps in
    // between in the platform's order: coming back from the background
    // enters the foreground before becoming active; going to the background
    // from active resigns active first. After termination nothing moves.
    // Observers see the new state already (so one that moves the life cycle
    // again cannot repost the notification it is handling).
    void becomeActive();     // -> Active: "...DidBecomeActive..."
    void resignActive();     // Active -> Inactive: "...WillResignActive..."
    void enterBackground();  // -> Background: "...DidEnterBackground..."
    void enterForeground();  // Background -> Inactive: "...WillEnterForeground..."
    void terminate();        // -> Terminated: "...WillTerminate..."

    // Back to the start state without posting anything.
    void reset() { state_ = State::Inactive; }

private:
    NotificationCenter& center_;
    State state_ = State::Inactive;
};

}  // namespace foundation
