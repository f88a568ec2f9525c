/*
 * Fills a one-column wheel with provider names and turns a choice into a stored default and a
 * reload of ads. loadView makes the backdrop; viewDidLoad then copies the names from the host and
 * lays the wheel over it. Row 0 is the extra entry for the whole list, so row n stands for
 * adProviders_[n - 1] throughout. The kind must be set before the view loads, because the stored
 * choice is looked up under its key there.
 */
#include "KxAds/interstitial/KxSettingsBannerSelectionViewController.h"

#include <algorithm>

#include "KxAds/BannerAds/KxAdDebugView.h"
#include "platform/foundation/UserDefaults.h"

KxSettingsBannerSelectionViewController::KxSettingsBannerSelectionViewController(const ui::Rect& rect,
                                                                                 std::weak_ptr<Host> host)
    : rect_(rect), host_(std::move(host)) {}

const char* KxSettingsBannerSelectionViewController::selectionKey() const {
    return isInterstitial_ ? KxAdDebugView::kInterstitialSelectionKey : KxAdDebugView::kBannerSelectionKey;
}

void KxSettingsBannerSelectionViewController::loadView() {
    auto root = std::make_shared<ui::View>(rect_);
    root->setBackgroundColor(ui::Color::rgb(1, 1, 0));
    setView(root);
}

void KxSettingsBannerSelectionViewController::viewDidLoad() {
    // Cleared first so that a second load doesn't list the names twice.
    adProviders_.clear();
    if (auto host = host_.lock()) {
        if (auto list = host->getAllDevelAdProviders(); list && list->is_array())
            for (const auto& name : *list)
                if (name.is_string()) adProviders_.push_back(name.get<std::string>());
    }
    picker_ = std::make_shared<ui::PickerView>(ui::Rect(0, 0, rect_.width(), rect_.height()));
    picker_->setBackgroundColor(ui::Color::white());
    auto self = std::dynamic_pointer_cast<KxSettingsBannerSelectionViewController>(shared_from_this());
    // Weak references, since the controller owns the picker and strong ones would form a cycle.
    picker_->setDataSource(std::weak_ptr<ui::PickerViewDataSource>(self));
    picker_->setDelegate(std::weak_ptr<ui::PickerViewDelegate>(self));
    view()->addSubview(picker_);
    auto stored = foundation::UserDefaults::standard().stringForKey(selectionKey());
    // Row 0 stays when nothing is stored or the stored name has left the list; a name found at
    // index 2 selects row 3.
    int row = 0;
    if (stored) {
        auto it = std::find(adProviders_.begin(), adProviders_.end(), *stored);
        if (it != adProviders_.end()) row = static_cast<int>(it - adProviders_.begin()) + 1;
    }
    picker_->selectRow(row, 0, false);
}

int KxSettingsBannerSelectionViewController::numberOfRowsInComponent(ui::PickerView&, int) {
    return static_cast<int>(adProviders_.size()) + 1;
}

std::string KxSettingsBannerSelectionViewController::titleForRow(ui::PickerView&, int row, int) {
    if (row == 0) return KxAdDebugView::kAllProviders;
    if (row < 0 || row > static_cast<int>(adProviders_.size())) return {};
    return adProviders_[static_cast<size_t>(row - 1)];
}

void KxSettingsBannerSelectionViewController::didSelectRow(ui::PickerView& picker, int row, int component) {
    if (row < 0 || row > static_cast<int>(adProviders_.size())) return;
    const std::string chosen = titleForRow(picker, row, component);
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setString(chosen, selectionKey());
    defaults.synchronize();
    auto host = host_.lock();
    if (!isInterstitial_) {
        if (host) host->refreshAdProvidersFromGrid();
        return;
    }
    auto& controller = KxInterstitialAdsController::sharedController();
    // The providers and the delegate are set before loading starts, so the new load runs with
    // both.
    controller.setAdProviders(row == 0 ? adProviders_ : std::vector<std::string>{chosen});
    if (host) controller.setDelegate(host->interstitialDelegate());
    controller.startLoadingNewAd();
}
