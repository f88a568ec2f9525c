/*
 * Builds a load request from the provider's identifiers and the user's consent, and turns the
 * network's answers into delegate reports. requestNewAd goes through its refusals before it
 * touches the network object, so a refused request leaves the previous ad in place.
 */
#include "KxAds/interstitial/KxInterstitialNetworkProvider.h"

#include "KxAds/BannerAds/KxAdManager.h"
#include "KxMarketing/UI/KxBaseViewController.h"
#include "KxMarketing/Utils/KxChildMode.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/TaskRunner.h"

// The object has this provider as its listener, so it goes first, while the provider's other
// members still exist.
KxInterstitialNetworkProvider::~KxInterstitialNetworkProvider() { ad_.reset(); }

void KxInterstitialNetworkProvider::dropNetworkObject() {
    if (!ad_) return;
    auto* old = ad_.release();
    // ad_ is already empty here, so a new object can be made at once while the old one waits for
    // deletion.
    foundation::TaskRunner::main().post([old] { delete old; });
}

void KxInterstitialNetworkProvider::ensureNetworkObject() {
    if (!ad_) ad_ = std::make_unique<services::AdNetworkInterstitial>(family(), this);
}

bool KxInterstitialNetworkProvider::requestNewAd() {
    std::vector<std::string> ids;
    for (const auto& key : identifierKeys()) {
        auto id = KxAdManager::getAdsSiteId(key);
        if (!id || id->empty()) return false;
        ids.push_back(*id);
    }
    if (needsAdvertisingIdService() && !hasAdvertisingIdService()) return false;
    if (!services::AdNetworkClient::endpoint(family())) return false;
    // Asked last because it can have effects of its own: the InMobi provider starts its client
    // here.
    if (!canRequest()) return false;
    ids_ = ids;
    if (!keepsNetworkObject()) dropNetworkObject();
    ensureNetworkObject();
    const bool childDirected = isChildDirected() || KxChildMode::isOn();
    const bool share = KxAdManager::mayShareUserData(childDirected);
    services::AdLoadRequest request;
    // Identifiers "a" and "b" give unit "a" and position "b"; a single one leaves the position
    // unset.
    request.unit = ids.empty() ? std::string() : ids.front();
    if (ids.size() > 1) request.position = ids[1];
    const auto size = KxBaseViewController::currentOrientationScreenSize();
    // The casts cut fractions off: 375.5 by 667 becomes "375x667".
    request.size = std::to_string(static_cast<int>(size.width)) + "x" + std::to_string(static_cast<int>(size.height));
    request.childDirected = childDirected;
    request.personalised = share;
    if (share) request.advertisingId = KxUtils::getKxAdvertisingId();
    prepareRequest(request, share);
    lastRequest_ = request;
    return startLoad(request);
}

bool KxInterstitialNetworkProvider::displayAd() {
    if (!isAdReady()) return false;
    return ad_->show(parentController());
}

void KxInterstitialNetworkProvider::interstitialDidLoad(services::AdNetworkInterstitial& ad) {
    if (confirmsLoad() && !ad.isReady()) reportFailed();
    else reportReady();
}

void KxInterstitialNetworkProvider::interstitialDidFail(services::AdNetworkInterstitial&, const foundation::Error&) {
    reportFailed();
}
