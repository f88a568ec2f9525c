#pragma once

// The conversion tracker: starts the one tracking network's client when the
// ad configuration names a site id for it. No such client exists here, so
// start() only notes whether it would have started. Main thread only.

#include <string>

class KxConvTracker {
public:
    static constexpr const char* kTrackedNetwork = "inmobi";
    // The clean-start flag is not used.
    static void start(bool isCleanAppStart);
    // The site id start() found (empty: none).
    static const std::string& startedSiteId();
};
