#pragma once

#include <memory>

#include "Classes/character/settings/KxSettingsItemTime.h"
#include "KxMarketing/UI/KxViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TableView.h"

// Told when the user saves or cancels a modal time picker. Both optional.
class KxSettingsTimePickerDelegate {
public:
    virtual ~KxSettingsTimePickerDelegate() = default;
    virtual void dailyReminderTimeDialogSave() {}
    virtual void dailyReminderTimeDialogCancel() {}
};

// A time-of-day picker for a Time item: hour and minute wheels over an empty
// grouped table. Pushed from the settings table it stores the time whenever
// it is about to disappear; in modal mode it stores only on Save.
class KxSettingsTimePickerViewController : public KxViewController,
                                           public ui::TableViewDataSource,
                                           public ui::PickerViewDataSource,
                                           public ui::PickerViewDelegate {
public:
    explicit KxSettingsTimePickerViewController(std::shared_ptr<KxSettingsItemTime> item);

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    // Stores the picker's time in the item.
    void saveNewTime();
    void touchSave();
    void touchCancel();
    // The picker's time today.
    foundation::Date pickerDate() const;

    int numberOfRowsInSection(ui::TableView&, int) override { return 0; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return nullptr; }
    int numberOfComponentsInPickerView(ui::PickerView&) override { return 2; }
    int numberOfRowsInComponent(ui::PickerView&, int component) override { return component == 0 ? 24 : 60; }
    std::string titleForRow(ui::PickerView&, int row, int component) override;

    const std::shared_ptr<KxSettingsItemTime>& item() const { return item_; }
    ui::PickerView* picker() const { return picker_.get(); }
    bool isModalMode() const { return isModalMode_; }
    void setIsModalMode(bool on) { isModalMode_ = on; }
    std::shared_ptr<KxSettingsTimePickerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KxSettingsTimePickerDelegate> delegate) { delegate_ = std::move(delegate); }

private:
    std::shared_ptr<KxSettingsItemTime> item_;
    std::shared_ptr<ui::PickerView> picker_;
    std::shared_ptr<ui::TableView> table_;
    bool isModalMode_ = false;
    std::weak_ptr<KxSettingsTimePickerDelegate> delegate_;
};
