#pragma once

// The launch hook that starts the InMobi client with the device family's
// InMobi site id, read directly from the app's ad configuration (the launch
// calls it before the identifier table reaches the ad layer). Main thread.

#include <memory>
#include <optional>
#include <string>

class KxConvTracker {
public:
    static KxConvTracker& sharedInstance();
    // The device family's tracker id ("/ads/ids/<family>/inmobi_tracker_id").
    static std::optional<std::string> getInMobiAdTrackerId();
    // The clean-start flag is not used.
    static void start(bool isCleanAppStart);
    static void stop() {}
};
