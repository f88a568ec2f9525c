#pragma once

// Connects the grid client to the event channels that sit above it: the
// session count, the rewarded-push flag, the news-funnel error reports and
// the session start of the load sequence. Run once at start-up, before the
// grid load sequence; it keeps the grid's other hooks as they are.
class KxEventChannels {
public:
    static void installGridHooks();
};
