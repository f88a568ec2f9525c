/*
 * Works out how the machine is connected from its network interfaces and tells observers when the
 * answer changes. Kernel routing messages and a changed override both lead to checkChanged(),
 * which reads the status afresh and posts only when it differs from the last one seen. The list of
 * started notifiers lets an override reach each of them; it has no lock, so starting, stopping and
 * overriding belong on the main thread.
 */
#include "platform/net/Reachability.h"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <any>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Context.h"
#include "platform/foundation/NotificationCenter.h"

namespace net {
namespace {

// The status tests fix, per app context.
struct StatusOverride {
    std::mutex mutex;
    std::optional<Reachability::Status> status;
};

StatusOverride& statusOverride() { return foundation::Context::current().object<StatusOverride>(); }
std::vector<Reachability*> gNotifiers;  // main thread only

bool isWireless(const std::string& name) {
    std::error_code ec;
    return std::filesystem::exists("/sys/class/net/" + name + "/wireless", ec) ||
           std::filesystem::exists("/sys/class/net/" + name + "/phy80211", ec);
}

// The name prefix settles the usual case without a file read; a modem under another name is found
// by the device type in its uevent file.
bool isWwan(const std::string& name) {
    if (name.rfind("wwan", 0) == 0) return true;
    std::ifstream in("/sys/class/net/" + name + "/uevent");
    std::string line;
    while (std::getline(in, line))
        if (line == "DEVTYPE=wwan") return true;
    return false;
}

}  // namespace

std::unique_ptr<Reachability> Reachability::reachabilityForInternetConnection() {
    return std::unique_ptr<Reachability>(new Reachability());
}

Reachability::~Reachability() { stopNotifier(); }

Reachability::Status Reachability::systemStatus() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return Status::NotReachable;
    // An interface is listed once per address, so the set folds its IPv4 and IPv6 entries into one
    // name.
    std::set<std::string> up;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || !a->ifa_name) continue;
        if (!(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_RUNNING) || (a->ifa_flags & IFF_LOOPBACK)) continue;
        int family = a->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        up.insert(a->ifa_name);
    }
    ::freeifaddrs(list);
    if (up.empty()) return Status::NotReachable;
    bool wwan = false;
    for (const auto& name : up) {
        if (isWireless(name)) return Status::ReachableViaWiFi;
        // A modem alone does not settle the answer, because a later name may be unmetered: wwan0
        // by itself gives WWAN, eth0 with wwan0 gives Wi-Fi.
        if (isWwan(name)) wwan = true;
        else return Status::ReachableViaWiFi;  // wired: unmetered, like Wi-Fi
    }
    return wwan ? Status::ReachableViaWWAN : Status::ReachableViaWiFi;
}

Reachability::Status Reachability::currentReachabilityStatus() const {
    {
        auto& o = statusOverride();
        std::lock_guard<std::mutex> lock(o.mutex);
        if (o.status) return *o.status;
    }
    return systemStatus();
}

bool Reachability::startNotifier() {
    if (notifying_) return true;
    notifying_ = true;
    // The status at the start is the baseline, so starting posts nothing by itself.
    last_ = currentReachabilityStatus();
    gNotifiers.push_back(this);
    netlinkFd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (netlinkFd_ >= 0) {
        sockaddr_nl addr{};
        addr.nl_family = AF_NETLINK;
        addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
        if (::bind(netlinkFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(netlinkFd_);
            netlinkFd_ = -1;
        }
    }
    if (netlinkFd_ >= 0) {
        watch_ = foundation::RunLoop::main().watchFd(netlinkFd_, POLLIN, [this](short) {
            // The messages are read only to empty the socket, since the status is worked out anew.
            // Unread ones would keep the descriptor readable and wake the loop again.
            char buf[8192];
            while (::recv(netlinkFd_, buf, sizeof buf, 0) > 0) {
            }
            checkChanged();
        });
    }
    // Without the routing socket, changes are still seen by every query and
    // by the override; only the notification is missing.
    return true;
}

void Reachability::stopNotifier() {
    if (!notifying_) return;
    notifying_ = false;
    gNotifiers.erase(std::remove(gNotifiers.begin(), gNotifiers.end(), this), gNotifiers.end());
    // The watch goes before the descriptor is closed; otherwise the loop could poll a number
    // already reused for something else.
    if (watch_) foundation::RunLoop::main().unwatchFd(watch_);
    watch_ = 0;
    if (netlinkFd_ >= 0) ::close(netlinkFd_);
    netlinkFd_ = -1;
}

void Reachability::checkChanged() {
    Status now = currentReachabilityStatus();
    if (now == last_) return;
    // Stored before posting, so that an observer that leads back here does not post the same
    // change again.
    last_ = now;
    foundation::Notification n;
    n.name = kReachabilityChangedNotification;
    n.object = this;
    n.payload = static_cast<Reachability*>(this);
    foundation::NotificationCenter::defaultCenter().post(n);
}

void Reachability::setStatusOverride(std::optional<Status> status) {
    {
        auto& o = statusOverride();
        std::lock_guard<std::mutex> lock(o.mutex);
        o.status = status;
    }
    // Observers may stop or destroy notifiers while this runs, so the loop walks a copy and looks
    // each pointer up in the live list before using it.
    auto notifiers = gNotifiers;
    for (auto* r : notifiers)
        if (std::find(gNotifiers.begin(), gNotifiers.end(), r) != gNotifiers.end()) r->checkChanged();
}

}  // namespace net
