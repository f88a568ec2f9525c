/*
 * Holds the delegate and error plumbing that the network adapters share. The delegate is kept
 * weakly for calls and as a bare address for identity checks, and network reports are brought to
 * the main thread before they touch adapter state.
 */
#include "KxAds/BannerAds/KxBaseAdAdapter.h"

#include "platform/foundation/BindWeak.h"
#include "platform/foundation/TaskRunner.h"

KxBaseAdAdapter::KxBaseAdAdapter(std::weak_ptr<KxAdAdapterDelegate> delegate) { setDelegate(std::move(delegate)); }

KxBaseAdAdapter::~KxBaseAdAdapter() { loadError_.reset(); }

void KxBaseAdAdapter::setDelegate(std::weak_ptr<KxAdAdapterDelegate> d) {
    delegate_ = std::move(d);
    // The address outlives the delegate itself, so it may only be compared, never dereferenced;
    // calls go through delegate().
    auto locked = delegate_.lock();
    delegateRaw_ = locked.get();
}

ui::Rect KxBaseAdAdapter::getMaxAdSize(bool tablet, bool) const {
    return tablet ? ui::Rect(0, 0, 728, 90) : ui::Rect(0, 0, 320, 50);
}

foundation::Error KxBaseAdAdapter::buildKxLoadError(const std::optional<foundation::Error>& networkError, long code) {
    foundation::Error e;
    // The network's own domain is kept when it has one, but its code is always replaced by the
    // caller's.
    e.domain = networkError && !networkError->domain.empty() ? networkError->domain : kLoadErrorDomain;
    e.code = code;
    return e;
}

foundation::Error KxBaseAdAdapter::buildKxNoFillLoadError(const std::optional<foundation::Error>& networkError,
                                                          bool noFill) {
    return buildKxLoadError(networkError, noFill ? kErrorNoFill : kErrorOther);
}

void KxBaseAdAdapter::onMainThread(std::function<void(KxBaseAdAdapter&)> fn) {
    if (foundation::isMainThread()) {
        fn(*this);
        return;
    }
    foundation::TaskRunner::main().post(foundation::bindWeak(weak_from_this(), std::move(fn)));
}
