/*
 * Lets the user set a time item with an hour wheel and a minute wheel. Loading the view turns the
 * item's date into two row numbers, and pickerDate turns the rows back into a date when the time
 * is stored. The modal flag chooses who triggers the storing: the Save button, or the screen's
 * disappearance. It has to be set before the view loads, because the buttons are made there.
 */
#include "Classes/character/KxSettingsTimePickerViewController.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "Classes/character/settings/KxDateLib.h"
#include "KxMarketing/UI/KxPurrvoUtils.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"

KxSettingsTimePickerViewController::KxSettingsTimePickerViewController(std::shared_ptr<KxSettingsItemTime> item)
    : item_(std::move(item)) {}

void KxSettingsTimePickerViewController::viewDidLoad() {
    setTitle(item_ ? item_->subViewTitle().value_or("") : "");
    const double screenWidth = KxPurrvoUtils::realScreenWidth();
    const ui::Rect pickerFrame = foundation::DeviceProfile::current().isTablet() ? ui::Rect(0, 0, screenWidth, 520)
                                                                                 : ui::Rect(0, 0, 320, 380);
    picker_ = std::make_shared<ui::PickerView>(pickerFrame);
    picker_->setBackgroundColor(ui::Color::white());
    auto self = std::dynamic_pointer_cast<KxSettingsTimePickerViewController>(shared_from_this());
    picker_->setDataSource(std::weak_ptr<ui::PickerViewDataSource>(self));
    picker_->setDelegate(std::weak_ptr<ui::PickerViewDelegate>(self));
    if (item_) {
        // Rounds down to whole seconds, also for a date before 1970, where a plain cast would
        // round up towards zero.
        const std::time_t t = static_cast<std::time_t>(std::floor(item_->valueAsDate()));
        std::tm local{};
        localtime_r(&t, &local);
        // Row numbers equal the values they show, so 07:05 local time selects row 7 of wheel 0 and
        // row 5 of wheel 1.
        picker_->selectRow(local.tm_hour, 0);
        picker_->selectRow(local.tm_min, 1);
    }
    view()->addSubview(picker_);

    const double below = pickerFrame.maxY();
    table_ = std::make_shared<ui::TableView>(
        ui::Rect(0, below, screenWidth, std::max(0.0, KxPurrvoUtils::realScreenHeight() - below)),
        ui::TableViewStyle::Grouped);
    table_->setDataSource(std::weak_ptr<ui::TableViewDataSource>(self));
    view()->addSubview(table_);

    if (isModalMode_ && navigationController()) {
        auto cancel = std::make_shared<ui::Button>(ui::Rect(0, 0, 70, 30));
        cancel->setTitle("Cancel");
        cancel->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { touchCancel(); });
        auto save = std::make_shared<ui::Button>(ui::Rect(0, 0, 60, 30));
        save->setTitle("Save");
        save->addTarget(ui::ControlEvent::TouchUpInside, [this](ui::Control&) { touchSave(); });
        navigationItem().leftView = cancel;
        navigationItem().rightView = save;
        navigationController()->updateBar();
    }
}

void KxSettingsTimePickerViewController::viewWillDisappear(bool) {
    if (!isModalMode_)
        saveNewTime();
}

foundation::Date KxSettingsTimePickerViewController::pickerDate() const {
    // A missing picker or a negative row counts as 0.
    const int hour = picker_ ? std::max(0, picker_->selectedRowInComponent(0)) : 0;
    const int minute = picker_ ? std::max(0, picker_->selectedRowInComponent(1)) : 0;
    // Rows 7 and 5 give 7 * 3600 + 5 * 60 = 25500 seconds after midnight.
    return KxDateLib::getDateFromMidnightSecondsOffset(hour * 3600.0 + minute * 60.0);
}

void KxSettingsTimePickerViewController::saveNewTime() {
    // Without a loaded picker nothing is written; pickerDate would otherwise report midnight and
    // overwrite the stored time.
    if (item_ && picker_)
        item_->setValueWithDate(pickerDate());
}

void KxSettingsTimePickerViewController::touchSave() {
    // Stored before the delegate is told, so the delegate already finds the new time in the item.
    // Closing the screen is left to the delegate, here and on Cancel.
    saveNewTime();
    if (auto d = delegate_.lock())
        d->dailyReminderTimeDialogSave();
}

void KxSettingsTimePickerViewController::touchCancel() {
    if (auto d = delegate_.lock())
        d->dailyReminderTimeDialogCancel();
}

std::string KxSettingsTimePickerViewController::titleForRow(ui::PickerView&, int row, int) {
    char text[16];
    // Pads to two digits for both wheels, so row 5 reads "05".
    std::snprintf(text, sizeof text, "%02d", row);
    return text;
}
