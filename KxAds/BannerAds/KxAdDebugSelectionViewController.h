#pragma once

// The ad debug overlay's provider picker: one wheel offering "All" and the
// providers of one kind (banners, interstitials or video clips). Choosing a
// row stores "All" or that name under the kind's user default at once; the
// wheel starts on the stored choice. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/PickerView.h"
#include "platform/ui/ViewController.h"

class KxAdDebugSelectionViewController : public ui::ViewController,
                                         public ui::PickerViewDataSource,
                                         public ui::PickerViewDelegate {
public:
    explicit KxAdDebugSelectionViewController(const ui::Rect& rect);

    void loadView() override;
    void viewDidLoad() override;

    bool isInterstitial() const { return isInterstitial_; }
    void setIsInterstitial(bool on) { isInterstitial_ = on; }
    bool isAdReward() const { return isAdReward_; }
    void setIsAdReward(bool on) { isAdReward_ = on; }
    const std::vector<std::string>& adProviders() const { return adProviders_; }
    const ui::Rect& rect() const { return rect_; }
    ui::PickerView* picker() const { return picker_.get(); }
    // The user default this picker writes.
    const char* selectionKey() const;

    int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
    int numberOfRowsInComponent(ui::PickerView&, int component) override;
    std::string titleForRow(ui::PickerView&, int row, int component) override;
    void didSelectRow(ui::PickerView&, int row, int component) override;

private:
    bool isInterstitial_ = false;
    bool isAdReward_ = false;
    std::vector<std::string> adProviders_;
    ui::Rect rect_;
    std::shared_ptr<ui::PickerView> picker_;
};
