#pragma once

#include <string>

// The class facade of the common library: its version and the switches it
// offers to the app. Class operations only.
class KxQuorvel {
public:
    // The library's version text, "2.24.5".
    static std::string getLibVersion();

    // The switch for a status bar that takes no room. YES only when it was
    // set and the system is version 7 or later; off unless set.
    static void setStatusBarZeroSizeOniOS7(bool on);
    static bool statusBarZeroSizeOniOS7();

    // Forwards to KxVeilpane::enableiOS8Orientation.
    static void enableiOS8OrientationForKxWindows(bool enable);
};
