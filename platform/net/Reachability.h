#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/RunLoop.h"

namespace net {

// General internet reachability read from the system's interfaces: an
// interface that is up, not loopback and has an address makes the network
// reachable; a wireless one (/sys/class/net/<if>/wireless) counts as Wi-Fi,
// a WWAN modem as cellular, anything else wired as Wi-Fi.
//
// startNotifier() watches the kernel's routing socket on the main run loop
// and posts kReachabilityChangedNotification (object: this Reachability,
// payload: the Reachability*) when the status changes.
class Reachability {
public:
    enum class Status { NotReachable, ReachableViaWiFi, ReachableViaWWAN };
    static constexpr const char* kReachabilityChangedNotification = "kKxNetworkReachabilityChangedNotification";

    static std::unique_ptr<Reachability> reachabilityForInternetConnection();
    ~Reachability();
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    // Read at the moment of the call.
    Status currentReachabilityStatus() const;
    bool startNotifier();
    void stopNotifier();

    // Tests: a fixed status for every Reachability (none: the real one), for
    // the current app context. Changing it posts the change notification of
    // every started notifier.
    static void setStatusOverride(std::optional<Status> status);
    // The status the system's interfaces give now.
    static Status systemStatus();

private:
    Reachability() = default;
    void checkChanged();

    int netlinkFd_ = -1;
    foundation::RunLoop::WatchId watch_ = 0;
    Status last_ = Status::NotReachable;
    bool notifying_ = false;
};

}  // namespace net
