/*
 * Shows a time item and listens for setting changes, so that a time stored on the picker screen
 * appears in the row without a table reload.
 */
#include "Classes/character/KxSettingsTableCellTime.h"

KxSettingsTableCellTime::KxSettingsTableCellTime(std::shared_ptr<KxSettingsItemTime> item)
    : ui::TableViewCell(ui::TableViewCellStyle::Subtitle, item ? item->getCellReuseKey() : "TimeCell") {
    setAccessoryType(ui::TableViewCellAccessory::DisclosureIndicator);
    setSettingsItem(std::move(item));
    observer_ = foundation::NotificationCenter::defaultCenter().addObserver(
        kKxSettingChangedNotification, nullptr, [this](const foundation::Notification& note) { appSettingChange(note); });
}

void KxSettingsTableCellTime::setSettingsItem(std::shared_ptr<KxSettingsItemTime> item) {
    item_ = std::move(item);
    textLabel()->setText(item_ ? item_->getSettingName() : "");
    detailTextLabel()->setText(item_ ? item_->getValueString() : "");
    setNeedsLayout();
}

void KxSettingsTableCellTime::appSettingChange(const foundation::Notification& note) {
    // The observer is registered without an object, so the sender is compared here. The comparison
    // uses the current item, which keeps it right after the cell is reused.
    if (item_ && note.object == item_.get())
        setSettingsItem(item_);
}
