#pragma once

// The main-thread assertion of the thread class.
class NSThread_KxUtils {
public:
    // Throws std::logic_error("Not running on main thread") off the main
    // run loop's thread; does nothing on it.
    static void ensureMainThread();
};
