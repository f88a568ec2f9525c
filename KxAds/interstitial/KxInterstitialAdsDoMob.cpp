/*
 * Shows the network's ad from a clear holder screen. displayAd presents the holder, the completion
 * shows the ad from it, and a dismissal or a refused show goes through dismissHolderLater, which
 * removes the holder and reports.
 */
#include "KxAds/interstitial/KxInterstitialAdsDoMob.h"

#include "KxMarketing/UI/KxBaseViewController.h"
#include "platform/ui/View.h"

KxInterstitialAdsDoMob::~KxInterstitialAdsDoMob() {
    if (holder_) holder_->dismissViewController(false);
}

bool KxInterstitialAdsDoMob::displayAd() {
    if (!isAdReady()) return false;
    auto parent = parentController();
    if (!parent) return false;
    if (!holder_) holder_ = std::make_shared<KxBaseViewController>();
    holder_->view()->setBackgroundColor(ui::Color::clear());
    holder_->view()->setOpaque(false);
    if (auto* base = dynamic_cast<KxBaseViewController*>(holder_.get())) base->updateBaseOrientation();
    std::weak_ptr<KxInterstitialAdsProviderBase> weak = weak_from_this();
    auto holder = holder_;
    // By the time this runs the provider may be gone or the holder replaced, so it acts only for
    // the very holder that was presented.
    parent->presentViewController(holder_, false, [weak, holder] {
        auto self = std::static_pointer_cast<KxInterstitialAdsDoMob>(weak.lock());
        if (!self || self->holder_ != holder || !self->ad_) return;
        if (!self->ad_->show(holder)) self->dismissHolderLater();
    });
    return true;
}

void KxInterstitialAdsDoMob::dismissHolderLater() {
    performAfter("dismissHolder", kHolderDismissDelay, [this] {
        // Moving the holder out empties holder_ before the report, so a display started from the
        // report makes a fresh one.
        auto holder = std::move(holder_);
        if (holder) holder->dismissViewController(false);
        reportDismissed();
    });
}

void KxInterstitialAdsDoMob::interstitialDidDismiss(services::AdNetworkInterstitial&) { dismissHolderLater(); }
