#pragma once

#include <memory>

// The process-wide count of running requests behind the status bar's network
// spinner: the spinner shows exactly while the count is above 0. The count
// belongs to the app context. Thread-safe.
class KxNetworkActivityIndicator {
public:
    // Where the spinner is shown (the status bar), installed in the app
    // context. Optional: without one the count is kept and shown nowhere.
    class Spinner {
    public:
        virtual ~Spinner() = default;
        // Called when the visibility changes, outside the lock, on the thread
        // that changed it.
        virtual void setSpinnerVisible(bool visible) = 0;
    };

    // Count 0, spinner hidden.
    static void init();
    static void on();
    // Subtracts 1 while the count is above 0.
    static void off();

    static int count();
    static bool isSpinnerVisible();
};
