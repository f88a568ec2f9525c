#pragma once

// The settings screen: the registry's settings groups as a grouped table,
// one section per group headed by its name and one row per item - a switch
// for a Bool item, a centred row for a Button item, a row that opens a time
// picker for a Time item. Changing a switch writes the setting at once.

#include <memory>
#include <vector>

#include "Classes/character/settings/KxSettingsController.h"
#include "KxMarketing/UI/KxViewController.h"
#include "platform/ui/TableView.h"

class KxAppLogMailViewController;

class KxSettingsViewController : public KxViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
public:
    // Takes the settings groups once.
    KxSettingsViewController();

    void loadView() override;
    void viewDidLoad() override;

    int numberOfSectionsInTableView(ui::TableView&) override;
    int numberOfRowsInSection(ui::TableView&, int section) override;
    std::string titleForHeaderInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    // The item of the row, or null.
    std::shared_ptr<KxSettingsItem> getSettingAtIndexPath(ui::IndexPath indexPath) const;
    const KxSettingsController::Groups& settingsGroups() const { return settingsGroups_; }
    ui::TableView* tableView();

    // The developer log mailer opened by the "send_devel_logs" row, if any.
    const std::shared_ptr<KxAppLogMailViewController>& logMailer() const { return logMailer_; }

private:
    KxSettingsController::Groups settingsGroups_;
    std::shared_ptr<KxAppLogMailViewController> logMailer_;
};
