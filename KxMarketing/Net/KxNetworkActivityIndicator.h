#pragma once

#include <functional>

// The process-wide count of running requests behind the status bar's network
// spinner: the spinner shows exactly while the count is above 0. Thread-safe.
class KxNetworkActivityIndicator {
public:
    using SpinnerHandler = std::function<void(bool visible)>;

    // Count 0, spinner hidden.
    static void init();
    static void on();
    // Subtracts 1 while the count is above 0.
    static void off();

    static int count();
    static bool isSpinnerVisible();
    // Where the spinner is shown (the status bar); called when the
    // visibility changes, outside the lock, on the thread that changed it.
    static void setSpinnerHandler(SpinnerHandler handler);
};
