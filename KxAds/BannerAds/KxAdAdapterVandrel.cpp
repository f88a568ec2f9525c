/*
 * Loads a house-ad view for the provider record it was given and passes the view's callbacks on to
 * the adapter delegate, naming itself as the adapter where the call takes one. The record is held
 * weakly, so its owner must keep it alive until loadNewAd; the first load makes the view and later
 * loads reuse it. Each forward checks the delegate first: without one, events are dropped and
 * queries answer empty or null.
 */
#include "KxAds/BannerAds/KxAdAdapterVandrel.h"

#include "platform/foundation/DeviceProfile.h"

KxAdAdapterVandrel::KxAdAdapterVandrel(std::weak_ptr<KxAdAdapterDelegate> delegate)
    : KxBaseAdAdapter(std::move(delegate)) {}

KxAdAdapterVandrel::~KxAdAdapterVandrel() { cleanUp(); }

bool KxAdAdapterVandrel::loadNewAd() {
    auto provider = adProviderObj_.lock();
    if (!provider) return false;
    if (adVandrel_) {
        adVandrel_->setAdProvider(provider);
        adVandrel_->refreshAd();
        return true;
    }
    const int format =
        foundation::DeviceProfile::current().isTablet() ? VandrelAdView::kFormatTablet : VandrelAdView::kFormatPhone;
    std::shared_ptr<KxBaseAdAdapter> self = shared_from_this();
    // An aliasing pointer: it points at this object's delegate base but shares self's count, so
    // the weak delegate expires with the adapter and makes no ownership cycle with the view held
    // in adVandrel_.
    std::weak_ptr<VandrelAdViewDelegate> delegate =
        std::shared_ptr<VandrelAdViewDelegate>(self, static_cast<VandrelAdViewDelegate*>(this));
    adVandrel_ = VandrelAdView::initWithAdProvider(provider, format, delegate);
    return true;
}

// Also run by the destructor; a second call finds no view and changes nothing. A load after it
// returns false until a record is set again, and then makes a new view.
void KxAdAdapterVandrel::cleanUp() {
    if (adVandrel_) {
        adVandrel_->setDelegate({});
        adVandrel_->setAdProvider(nullptr);
        adVandrel_->removeFromSuperview();
    }
    adProviderObj_.reset();
    adVandrel_.reset();
}

void KxAdAdapterVandrel::VandrelAdRequestSucceeded(VandrelAdView&) {
    if (auto d = delegate()) d->KxAdDidLoad(*this);
}

void KxAdAdapterVandrel::VandrelAdRequestFailed(VandrelAdView&) {
    // Reported as an other failure: the reason stays with the house-ad view.
    if (auto d = delegate()) d->KxAdDidFailToLoad(*this, std::nullopt);
}

std::optional<nlohmann::json> KxAdAdapterVandrel::VandrelAdDefaultImages(VandrelAdView&) {
    auto d = delegate();
    return d ? d->KxAdDefaultImageNames(*this) : std::nullopt;
}

std::optional<nlohmann::json> KxAdAdapterVandrel::VandrelAdRequestParameters() {
    auto d = delegate();
    return d ? d->KxAdRequestParameters(*this) : std::nullopt;
}

void KxAdAdapterVandrel::VandrelAdClickOnDefaultAd(VandrelAdView&) {
    if (auto d = delegate()) d->KxAdDefaultAction(*this);
}

void KxAdAdapterVandrel::VandrelAdClickWithAppLink(const std::string& url) {
    auto d = delegate();
    if (d && d->respondsToKxAdClickWithAppLink()) d->KxAdClickWithAppLink(url, *this);
}

void KxAdAdapterVandrel::VandrelAdWillPresentFullScreen(VandrelAdView&) {
    if (auto d = delegate()) d->KxAdWillPresentModalView(*this);
}

void KxAdAdapterVandrel::VandrelAdDidDismissFullScreen(VandrelAdView&) {
    if (auto d = delegate()) d->KxAdDidDismissModalView(*this);
}

ui::ViewController* KxAdAdapterVandrel::VandrelAdRootViewController(VandrelAdView&) {
    auto d = delegate();
    return d ? d->KxAdRootViewControllerForAdAdapter(*this) : nullptr;
}
