#pragma once

// The rate dialog's presence, as the news manager asks it. The dialog itself
// is not built yet, so it is never on screen. Main thread.
class KxRateThisApp {
public:
    static bool isShown() { return false; }
};
