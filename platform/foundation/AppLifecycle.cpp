/*
 * Moves the app between its states and posts one notification for each step, setting the state
 * before posting. Calls that do not fit the current state do nothing.
 */
#include "platform/foundation/AppLifecycle.h"

namespace foundation {

void AppLifecycle::becomeActive() {
    if (state_ == State::Background) enterForeground();
    // Checked again because observers of the step above may have moved the state; this also stops
    // a call made after termination.
    if (state_ != State::Inactive) return;
    state_ = State::Active;
    center_.post(kDidBecomeActiveNotification);
}

void AppLifecycle::resignActive() {
    if (state_ != State::Active) return;
    state_ = State::Inactive;
    center_.post(kWillResignActiveNotification);
}

void AppLifecycle::enterBackground() {
    if (state_ == State::Active) resignActive();
    if (state_ != State::Inactive) return;
    state_ = State::Background;
    center_.post(kDidEnterBackgroundNotification);
}

void AppLifecycle::enterForeground() {
    if (state_ != State::Background) return;
    state_ = State::Inactive;
    center_.post(kWillEnterForegroundNotification);
}

void AppLifecycle::terminate() {
    if (state_ == State::Terminated) return;
    state_ = State::Terminated;
    center_.post(kWillTerminateNotification);
}

}  // namespace foundation
