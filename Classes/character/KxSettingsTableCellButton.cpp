/*
 * Shows a button item's name and nothing more; the tap itself is handled by the settings screen's
 * row selection.
 */
#include "Classes/character/KxSettingsTableCellButton.h"

KxSettingsTableCellButton::KxSettingsTableCellButton(std::shared_ptr<KxSettingsItemButton> item)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, item ? item->getCellReuseKey() : "ButtonCell") {
    textLabel()->setTextAlignment(ui::TextAlignment::Center);
    setSettingsItem(std::move(item));
}

void KxSettingsTableCellButton::setSettingsItem(std::shared_ptr<KxSettingsItemButton> item) {
    // Without an item the label is emptied, so a reused cell keeps no old name.
    item_ = std::move(item);
    textLabel()->setText(item_ ? item_->getSettingName() : "");
    setNeedsLayout();
}
