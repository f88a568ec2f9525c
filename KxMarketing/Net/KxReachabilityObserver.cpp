/*
 * Answers connectivity questions from one net::Reachability object that the constructor obtains
 * and starts. The queries read that object directly, while change notifications refresh the
 * separate status_ field, so an answer does not depend on a notification having arrived.
 */
#include "KxMarketing/Net/KxReachabilityObserver.h"

#include <any>

#include "platform/foundation/Context.h"
#include "platform/foundation/Text.h"

KxReachabilityObserver& KxReachabilityObserver::sharedObserver() {
    return *foundation::Context::current().findOrCreate<KxReachabilityObserver>(
        [] { return std::make_shared<KxReachabilityObserver>(); });
}

KxReachabilityObserver::KxReachabilityObserver() {
    // The handler captures a bare this, so the subscription must not outlive the object; the
    // destructor drops the token before the members go.
    token_ = foundation::NotificationCenter::defaultCenter().addObserver(
        net::Reachability::kReachabilityChangedNotification, nullptr,
        [this](const foundation::Notification& n) { reachabilityChanged(n); });
    internetReach_ = net::Reachability::reachabilityForInternetConnection();
    internetReach_->startNotifier();
    updateInterfaceWithReachability(internetReach_.get());
}

KxReachabilityObserver::~KxReachabilityObserver() { token_.reset(); }

bool KxReachabilityObserver::hasInternetReachability() const {
    return internetReach_->currentReachabilityStatus() != net::Reachability::Status::NotReachable;
}

bool KxReachabilityObserver::hasWifiInternetReachability() const {
    return internetReach_->currentReachabilityStatus() == net::Reachability::Status::ReachableViaWiFi;
}

bool KxReachabilityObserver::hasRequiredConnectivity(const std::optional<std::string>& connectivity) const {
    std::string rule = connectivity ? foundation::asciiLower(*connectivity) : std::string();
    if (rule == "none") return true;
    if (rule == "wifi") return hasWifiInternetReachability();
    return hasInternetReachability();
}

void KxReachabilityObserver::updateInterfaceWithReachability(const net::Reachability* reachability) {
    // The pointer is compared and not dereferenced, so a notification about another reachability
    // object, or a null one, changes nothing.
    if (reachability == internetReach_.get()) status_ = internetReach_->currentReachabilityStatus();
}

void KxReachabilityObserver::reachabilityChanged(const foundation::Notification& notification) {
    // The pointer form of any_cast yields null for a payload of another type, which is then
    // ignored instead of throwing.
    if (const auto* r = std::any_cast<net::Reachability*>(&notification.payload)) updateInterfaceWithReachability(*r);
}
