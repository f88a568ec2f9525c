#pragma once

#include <memory>

#include "Classes/character/settings/KxSettingsItemBool.h"
#include "KxMarketing/UI/KxPopupDialog.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"

// A Bool setting's row: its name and a switch showing its value. Turning the
// switch writes the setting at once, unless the item asks a question before
// it is turned on.
class KxSettingsTableCellBool : public ui::TableViewCell, public KxPopupDialogDelegate {
public:
    explicit KxSettingsTableCellBool(std::shared_ptr<KxSettingsItemBool> item);

    // Shows the item's name and value.
    void setSettingsItem(std::shared_ptr<KxSettingsItemBool> item);
    const std::shared_ptr<KxSettingsItemBool>& settingsItem() const { return item_; }
    ui::Switch* sw() const { return sw_.get(); }

    void switchSettingChanged(ui::Switch& sw);
    // The confirmation's answer: 1 writes YES, 0 turns the switch back off.
    void dialog(KxPopupDialog& dialog, std::int32_t buttonWithIndexSelected) override;
    void showConfirmationDialog();

private:
    std::shared_ptr<KxSettingsItemBool> item_;
    std::shared_ptr<ui::Switch> sw_;
};
