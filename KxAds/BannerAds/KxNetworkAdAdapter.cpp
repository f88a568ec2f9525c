/*
 * Drives one network client through a banner load and turns its reports into delegate calls. A
 * load checks its preconditions, makes the view and client if needed, fills in a request and hands
 * it to the client. The answers arrive through the listener methods, which move to the main thread
 * before the overridable handlers run. Those handlers end in the small report methods, which do
 * nothing once the delegate is gone.
 */
#include "KxAds/BannerAds/KxNetworkAdAdapter.h"

#include "KxAds/BannerAds/KxAdManager.h"
#include "KxMarketing/Utils/KxChildMode.h"
#include "KxMarketing/Utils/KxUtils.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Image.h"

KxNetworkAdAdapter::KxNetworkAdAdapter(std::weak_ptr<KxAdAdapterDelegate> delegate, std::string family)
    : KxBaseAdAdapter(std::move(delegate)), family_(std::move(family)) {}

KxNetworkAdAdapter::~KxNetworkAdAdapter() {
    // The client joins its worker before the adapter's other members go.
    client_.reset();
    if (view_) view_->removeFromSuperview();
}

std::optional<std::string> KxNetworkAdAdapter::position() const { return std::nullopt; }

nlohmann::json KxNetworkAdAdapter::sizeCode(bool tablet) const {
    auto r = getMaxAdSize(tablet, false);
    // The width and height become whole numbers joined by an x, so the phone size gives "320x50".
    return std::to_string(static_cast<int>(r.size.width)) + "x" + std::to_string(static_cast<int>(r.size.height));
}

// The checks for identifiers, endpoint and other preconditions run before the view or client is
// replaced, so a refused load returns false with the current banner still in place.
bool KxNetworkAdAdapter::loadNewAd() {
    std::vector<std::string> ids;
    for (const auto& key : identifierKeys()) {
        auto id = KxAdManager::getAdsSiteId(key);
        if (!id || id->empty()) return false;
        ids.push_back(*id);
    }
    if (!services::AdNetworkClient::endpoint(family_)) return false;
    if (!canLoad()) return false;
    const bool tablet = foundation::DeviceProfile::current().isTablet();
    // Dropping both here makes the two blocks below build new ones; otherwise the same view and
    // client serve every load.
    if (recreatesViewOnLoad() && view_) {
        view_->removeFromSuperview();
        view_.reset();
        client_.reset();
    }
    if (!client_) client_ = std::make_unique<services::AdNetworkClient>(family_, clientListener());
    if (!view_) {
        auto size = getMaxAdSize(tablet, false);
        view_ = std::make_shared<ui::ImageView>(ui::Rect(0, 0, size.size.width, size.size.height));
        view_->setContentMode(ui::ContentMode::ScaleAspectFit);
    }
    auto delegate = this->delegate();
    // With no delegate to ask, the request is treated as child directed, the stricter answer.
    const bool childDirected = delegate ? delegate->KxAdRequestIsChildDirected(*this) : true;
    const bool share = KxAdManager::mayShareUserData(childDirected);
    services::AdLoadRequest request;
    request.unit = ids.empty() ? std::string() : ids.front();
    request.size = sizeCode(tablet);
    // Either the delegate's answer or the app-wide child mode is enough to mark the request.
    request.childDirected = childDirected || KxChildMode::isOn();
    request.personalised = share;
    request.keywords = keywords(share);
    if (share) request.advertisingId = KxUtils::getKxAdvertisingId();
    request.position = position();
    willLoad();
    lastRequest_ = request;
    return client_->load(request);
}

void KxNetworkAdAdapter::adNetworkDidLoad(services::AdNetworkClient&) {
    // The cast holds because onMainThread passes back this same adapter.
    onMainThread([](KxBaseAdAdapter& self) { static_cast<KxNetworkAdAdapter&>(self).handleLoaded(); });
}

void KxNetworkAdAdapter::adNetworkDidFail(services::AdNetworkClient&, const foundation::Error& error) {
    // The error is copied into the closure, since a posted call runs after the client's reference
    // may have ended.
    onMainThread([error](KxBaseAdAdapter& self) { static_cast<KxNetworkAdAdapter&>(self).handleFailed(error); });
}

void KxNetworkAdAdapter::adNetworkEvent(services::AdNetworkClient&, services::AdNetworkEvent event) {
    onMainThread([event](KxBaseAdAdapter& self) { static_cast<KxNetworkAdAdapter&>(self).handleEvent(event); });
}

void KxNetworkAdAdapter::handleLoaded() {
    if (view_ && client_) {
        auto image = ui::Image::withData(client_->creativeImage(), foundation::DeviceProfile::current().scale);
        view_->setImage(image);
    }
    reportLoaded();
}

std::optional<foundation::Error> KxNetworkAdAdapter::loadErrorFor(const foundation::Error& networkError) {
    auto code = noFillCode();
    // Without a no-fill code of its own, a network's failures are all reported as kErrorOther.
    return buildKxNoFillLoadError(networkError, code && networkError.code == *code);
}

void KxNetworkAdAdapter::handleFailed(const foundation::Error& networkError) { reportFailed(loadErrorFor(networkError)); }

void KxNetworkAdAdapter::handleEvent(services::AdNetworkEvent event) {
    switch (event) {
        // A click and a present both count as a screen opening, so a network that sends the two
        // for one tap causes two reports.
        case services::AdNetworkEvent::Click:
        case services::AdNetworkEvent::Present:
            reportWillPresent();
            break;
        case services::AdNetworkEvent::WillDismiss:
        case services::AdNetworkEvent::Dismiss:
            reportDidDismiss();
            break;
        case services::AdNetworkEvent::Close:
            break;
    }
}

void KxNetworkAdAdapter::reportWillPresent() {
    if (auto d = delegate()) d->KxAdWillPresentModalView(*this);
}
void KxNetworkAdAdapter::reportDidDismiss() {
    if (auto d = delegate()) d->KxAdDidDismissModalView(*this);
}
void KxNetworkAdAdapter::reportLoaded() {
    if (auto d = delegate()) d->KxAdDidLoad(*this);
}
void KxNetworkAdAdapter::reportFailed(const std::optional<foundation::Error>& error) {
    if (auto d = delegate()) d->KxAdDidFailToLoad(*this, error);
}
