#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/net/Reachability.h"

// Whether there is a network and whether it is Wi-Fi, for the whole
// process. Every answer reads the status at the moment of the call.
class KxReachabilityObserver {
public:
    // Made on first use; lives as long as the app context.
    static KxReachabilityObserver& sharedObserver();

    bool hasInternetReachability() const;
    bool hasWifiInternetReachability() const;
    // The news items' connectivity rule, case ignored: "none" always, "wifi"
    // only on Wi-Fi, anything else (or nothing) on any connection.
    bool hasRequiredConnectivity(const std::optional<std::string>& connectivity) const;

    void updateInterfaceWithReachability(const net::Reachability* reachability);
    void reachabilityChanged(const foundation::Notification& notification);

    const net::Reachability* internetReach() const { return internetReach_.get(); }

    KxReachabilityObserver();
    ~KxReachabilityObserver();
    KxReachabilityObserver(const KxReachabilityObserver&) = delete;
    KxReachabilityObserver& operator=(const KxReachabilityObserver&) = delete;

private:
    std::unique_ptr<net::Reachability> internetReach_;
    foundation::ObserverToken token_;
    net::Reachability::Status status_ = net::Reachability::Status::NotReachable;
};
