#pragma once

// The ad debug overlay's settings: a grouped table headed "Ad settings"
// with one row per provider kind (banners, interstitials, video clips)
// showing the stored choice and opening its picker, then the rows that
// close the settings ("Close", "Close & Hide All") and switch the premium
// ad off. Main thread only.

#include <memory>
#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class KxAdDebugSettingsViewController : public ui::ViewController,
                                        public ui::TableViewDataSource,
                                        public ui::TableViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "celldeluxe";
    enum Section { kAdSettingsSection = 0, kCloseSection = 1 };
    enum AdRow { kBannersRow = 0, kInterstitialsRow = 1, kVideoClipsRow = 2 };
    enum CloseRow { kCloseRow = 0, kSpacerRow = 1, kCloseAndHideRow = 2, kDisablePremiumRow = 3 };

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;

    ui::TableView* tableView();

    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int numberOfRowsInSection(ui::TableView&, int section) override;
    std::string titleForHeaderInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
};
