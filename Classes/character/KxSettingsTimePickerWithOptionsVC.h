#pragma once

#include <memory>

#include "Classes/character/settings/KxSettingsItemTimeInMinutes.h"
#include "KxMarketing/UI/KxViewController.h"
#include "platform/ui/TableView.h"

// The offered values of a TimeInMinutes item as a grouped list; choosing a
// row stores its value (and posts the change). The screen stays open.
class KxSettingsTimePickerWithOptionsVC : public KxViewController,
                                          public ui::TableViewDataSource,
                                          public ui::TableViewDelegate {
public:
    explicit KxSettingsTimePickerWithOptionsVC(std::shared_ptr<KxSettingsItemTimeInMinutes> item);

    void loadView() override;
    void viewDidLoad() override;

    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int numberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) override;

    const std::shared_ptr<KxSettingsItemTimeInMinutes>& item() const { return item_; }

private:
    std::shared_ptr<KxSettingsItemTimeInMinutes> item_;
};
