#pragma once

// The developer's provider picker opened from the settings screen: one
// wheel offering "All" and the developer's banner or interstitial providers
// as the main screen lists them. A choice is stored under the ad debug
// overlay's key for the kind; then a banner choice makes the main screen
// take its providers from the grid again, and an interstitial choice hands
// the chosen name (or the whole list) to the shared interstitial controller,
// with the main screen as its delegate, and starts loading. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KxAds/interstitial/KxInterstitialAdsController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ViewController.h"

class KxSettingsBannerSelectionViewController : public ui::ViewController,
                                                public ui::PickerViewDataSource,
                                                public ui::PickerViewDelegate {
public:
    // What the picker asks of the main screen.
    class Host {
    public:
        virtual ~Host() = default;
        // The developer's provider list (none: the picker offers "All" alone).
        virtual std::optional<nlohmann::json> getAllDevelAdProviders() = 0;
        virtual void refreshAdProvidersFromGrid() = 0;
        virtual std::weak_ptr<KxInterstitialAdsControllerDelegate> interstitialDelegate() = 0;
    };

    explicit KxSettingsBannerSelectionViewController(const ui::Rect& rect, std::weak_ptr<Host> host = {});

    void setIsInterstitial(bool on) { isInterstitial_ = on; }
    bool isInterstitial() const { return isInterstitial_; }
    const std::vector<std::string>& adProviders() const { return adProviders_; }
    ui::PickerView* picker() const { return picker_.get(); }
    // The rectangle the picker was made for.
    const ui::Rect& rect() const { return rect_; }
    const char* selectionKey() const;

    void loadView() override;
    void viewDidLoad() override;

    int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
    int numberOfRowsInComponent(ui::PickerView&, int component) override;
    std::string titleForRow(ui::PickerView&, int row, int component) override;
    void didSelectRow(ui::PickerView&, int row, int component) override;

private:
    ui::Rect rect_;
    std::weak_ptr<Host> host_;
    bool isInterstitial_ = false;
    std::vector<std::string> adProviders_;
    std::shared_ptr<ui::PickerView> picker_;
};
