/*
 * Shows a wheel of provider names and writes the picked one to the user defaults. Two flags choose
 * both the list and the default's key, so they must be set before the view loads: viewDidLoad
 * reads them once for the list, while selectionKey reads them on each call. Row 0 is the "All"
 * entry, so row n shows adProviders_[n - 1].
 */
#include "KxAds/BannerAds/KxAdDebugSelectionViewController.h"

#include <algorithm>

#include "KxAds/BannerAds/KxAdDebugView.h"
#include "platform/foundation/UserDefaults.h"

KxAdDebugSelectionViewController::KxAdDebugSelectionViewController(const ui::Rect& rect) : rect_(rect) {}

// Interstitial wins if both flags are set, and neither means banners; viewDidLoad picks its list
// in the same order, so list and key match.
const char* KxAdDebugSelectionViewController::selectionKey() const {
    if (isInterstitial_) return KxAdDebugView::kInterstitialSelectionKey;
    if (isAdReward_) return KxAdDebugView::kAdRewardsSelectionKey;
    return KxAdDebugView::kBannerSelectionKey;
}

void KxAdDebugSelectionViewController::loadView() {
    auto root = std::make_shared<ui::View>(rect_);
    root->setBackgroundColor(ui::Color::rgb(1, 1, 0));
    setView(root);
}

void KxAdDebugSelectionViewController::viewDidLoad() {
    adProviders_ = isInterstitial_ ? KxAdDebugView::getAllDevelInterstitialAdProviders()
                   : isAdReward_   ? KxAdDebugView::getAllAdRewardsProviders()
                                   : KxAdDebugView::getAllDevelBannerAdProviders();
    picker_ = std::make_shared<ui::PickerView>(ui::Rect(0, 0, rect_.width(), rect_.height()));
    picker_->setBackgroundColor(ui::Color::white());
    // The wheel gets weak references to this controller, which owns it, so the two form no cycle.
    auto self = std::dynamic_pointer_cast<KxAdDebugSelectionViewController>(shared_from_this());
    picker_->setDataSource(std::weak_ptr<ui::PickerViewDataSource>(self));
    picker_->setDelegate(std::weak_ptr<ui::PickerViewDelegate>(self));
    view()->addSubview(picker_);
    // The stored choice; one not in the list leaves the wheel on "All" (the
    // stored value stays until a row is picked).
    auto stored = foundation::UserDefaults::standard().stringForKey(selectionKey());
    int row = 0;
    if (stored && *stored != KxAdDebugView::kAllProviders) {
        auto it = std::find(adProviders_.begin(), adProviders_.end(), *stored);
        // One past the list index because row 0 is "All": the second provider, index 1, selects
        // row 2.
        if (it != adProviders_.end()) row = static_cast<int>(it - adProviders_.begin()) + 1;
    }
    picker_->selectRow(row, 0, false);
}

int KxAdDebugSelectionViewController::numberOfRowsInComponent(ui::PickerView&, int) {
    return static_cast<int>(adProviders_.size()) + 1;
}

std::string KxAdDebugSelectionViewController::titleForRow(ui::PickerView&, int row, int) {
    if (row == 0) return KxAdDebugView::kAllProviders;
    if (row < 0 || row > static_cast<int>(adProviders_.size())) return {};
    return adProviders_[static_cast<size_t>(row - 1)];
}

void KxAdDebugSelectionViewController::didSelectRow(ui::PickerView& picker, int row, int component) {
    // With three providers, rows 0 to 3 are accepted; another row would store the empty title that
    // titleForRow gives it.
    if (row < 0 || row > static_cast<int>(adProviders_.size())) return;
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setString(titleForRow(picker, row, component), selectionKey());
    defaults.synchronize();
}
