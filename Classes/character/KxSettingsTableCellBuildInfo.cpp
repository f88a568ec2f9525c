/*
 * Shows the build item as two lines of text in a row that cannot be selected.
 */
#include "Classes/character/KxSettingsTableCellBuildInfo.h"

KxSettingsTableCellBuildInfo::KxSettingsTableCellBuildInfo(std::shared_ptr<KxSettingsItemBuildInfo> item)
    : ui::TableViewCell(ui::TableViewCellStyle::Subtitle, item ? item->getCellReuseKey() : "BuildInfoCell") {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setAccessoryType(ui::TableViewCellAccessory::None);
    textLabel()->setAdjustsFontSizeToFitWidth(true);
    detailTextLabel()->setAdjustsFontSizeToFitWidth(true);
    setSettingsItem(std::move(item));
}

// Serves both a new cell and a reused one, so it overwrites both lines each time; without an item
// they become empty rather than keeping the previous item's text.
void KxSettingsTableCellBuildInfo::setSettingsItem(std::shared_ptr<KxSettingsItemBuildInfo> item) {
    item_ = std::move(item);
    textLabel()->setText(item_ ? item_->getSettingName() : "");
    detailTextLabel()->setText(item_ ? item_->revision() : "");
    setNeedsLayout();
}
