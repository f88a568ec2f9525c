/*
 * Keeps one plain and one RTB adapter per app context and shares a single listener between them.
 * The getters with a delegate create the instance on first use and then only change its delegate.
 * Both adapters' clients report to the router, which compares the client's answered position with
 * the configured RTB position and forwards the report to the matching instance.
 */
#include "KxAds/BannerAds/KxAdAdapterNexage.h"

#include "KxAds/BannerAds/KxAdAdapterNexageRTB.h"
#include "KxAds/BannerAds/KxAdManager.h"
#include "platform/foundation/Context.h"

namespace {

// Takes both adapters' client reports and hands each to the instance of
// the position the result names.
class NexageRouter : public services::AdNetworkListener {
public:
    void adNetworkDidLoad(services::AdNetworkClient& client) override {
        // Without an instance for the position the report is dropped.
        if (auto a = target(client)) a->adNetworkDidLoad(client);
    }
    void adNetworkDidFail(services::AdNetworkClient& client, const foundation::Error& error) override {
        if (auto a = target(client)) a->adNetworkDidFail(client, error);
    }
    void adNetworkEvent(services::AdNetworkClient& client, services::AdNetworkEvent event) override {
        if (auto a = target(client)) a->adNetworkEvent(client, event);
    }

private:
    // The shared pointers are only read here; the instances live on the main
    // thread and their clients join any worker before they go.
    static KxAdAdapterNexage* target(services::AdNetworkClient& client) {
        auto rtbPos = KxAdManager::getAdsSiteId("nexage_rtb_banner_pos");
        // With no RTB position configured, every report goes to the plain adapter.
        if (rtbPos && client.answerPosition() == *rtbPos) return KxAdAdapterNexageRTB::getSharedInstance().get();
        return KxAdAdapterNexage::getSharedInstance().get();
    }
};

struct NexageState {
    KxAdAdapterNexage::Ptr plain;
    KxAdAdapterNexageRTB::Ptr rtb;
    NexageRouter router;
    // Set by the first canLoad that finds a position; nothing here clears it again.
    bool managerStarted = false;
};

NexageState& state() { return foundation::Context::current().object<NexageState>(); }

}  // namespace

KxAdAdapterNexage::Ptr KxAdAdapterNexage::getSharedInstanceWithDelegate(std::weak_ptr<KxAdAdapterDelegate> delegate) {
    auto& s = state();
    // The delegate is copied here, not moved, because the next line still needs it.
    if (!s.plain) s.plain = std::make_shared<KxAdAdapterNexage>(delegate);
    // An instance that already exists is handed over to the new delegate, and the former one gets
    // no more reports.
    s.plain->setDelegate(std::move(delegate));
    return s.plain;
}

// Null until getSharedInstanceWithDelegate has made the instance.
KxAdAdapterNexage::Ptr KxAdAdapterNexage::getSharedInstance() { return state().plain; }

void KxAdAdapterNexage::clearDelegate() {
    if (auto p = state().plain) p->setDelegate({});
}

void KxAdAdapterNexage::clearDelegateIf(const KxAdAdapterDelegate* delegate) {
    auto p = state().plain;
    // Detaches only the delegate that asks, so a view that goes away late does not cut off the one
    // that has taken over the instance.
    if (p && p->delegateIdentity() == delegate) p->setDelegate({});
}

bool KxAdAdapterNexage::isManagerStarted() { return state().managerStarted; }

ui::Rect KxAdAdapterNexage::getMaxAdSize(bool tablet, bool) const {
    return tablet ? ui::Rect(0, 0, 768, 90) : ui::Rect(0, 0, 320, 50);
}

std::optional<std::string> KxAdAdapterNexage::position() const { return KxAdManager::getAdsSiteId(positionKey()); }

bool KxAdAdapterNexage::canLoad() {
    // Without a configured position the load is refused and the manager does not count as started.
    if (!position()) return false;
    state().managerStarted = true;
    return true;
}

// The router listens instead of the adapter itself, so a report reaches the instance of its
// position, whichever adapter's client delivers it.
services::AdNetworkListener* KxAdAdapterNexage::clientListener() { return &state().router; }

KxAdAdapterNexageRTB::Ptr KxAdAdapterNexageRTB::getSharedInstanceWithDelegate(
    std::weak_ptr<KxAdAdapterDelegate> delegate) {
    auto& s = state();
    // The RTB instance has its own slot, so both adapters can exist side by side with different
    // delegates.
    if (!s.rtb) s.rtb = std::make_shared<KxAdAdapterNexageRTB>(delegate);
    s.rtb->setDelegate(std::move(delegate));
    return s.rtb;
}

KxAdAdapterNexageRTB::Ptr KxAdAdapterNexageRTB::getSharedInstance() { return state().rtb; }

void KxAdAdapterNexageRTB::clearDelegate() {
    // Only the delegate goes; the instance stays for the next view.
    if (auto p = state().rtb) p->setDelegate({});
}

void KxAdAdapterNexageRTB::clearDelegateIf(const KxAdAdapterDelegate* delegate) {
    auto p = state().rtb;
    // Same identity check as in the plain adapter, on the RTB slot alone.
    if (p && p->delegateIdentity() == delegate) p->setDelegate({});
}
