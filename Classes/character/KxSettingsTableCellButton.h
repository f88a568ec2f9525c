/*
 * Declares a row that can be pointed at another item through setSettingsItem, which lets the
 * settings screen reuse one cell for several buttons as the table scrolls.
 */
#pragma once

#include <memory>

#include "Classes/character/settings/KxSettingsItemButton.h"
#include "platform/ui/TableView.h"

// A Button setting's row: its name, centred.
class KxSettingsTableCellButton : public ui::TableViewCell {
public:
    explicit KxSettingsTableCellButton(std::shared_ptr<KxSettingsItemButton> item);

    void setSettingsItem(std::shared_ptr<KxSettingsItemButton> item);
    const std::shared_ptr<KxSettingsItemButton>& settingsItem() const { return item_; }

private:
    std::shared_ptr<KxSettingsItemButton> item_;
};
