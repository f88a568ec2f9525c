/*
 * Ties a switch to a Bool item so that the item is written only by the user's action. A flip goes
 * to switchSettingChanged, which either stores the value or opens the question; the answer comes
 * back through dialog.
 */
#include "Classes/character/KxSettingsTableCellBool.h"

#include "KxMarketing/UI/KxAlertPopupDialog.h"

KxSettingsTableCellBool::KxSettingsTableCellBool(std::shared_ptr<KxSettingsItemBool> item)
    : ui::TableViewCell(ui::TableViewCellStyle::Value1, item ? item->getCellReuseKey() : "BoolCell") {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setAccessoryType(ui::TableViewCellAccessory::None);
    sw_ = std::make_shared<ui::Switch>();
    sw_->sizeToFit();
    // The switch lives inside this cell, so it never outlives it.
    sw_->addTarget(ui::ControlEvent::ValueChanged,
                   [this](ui::Control& sender) { switchSettingChanged(static_cast<ui::Switch&>(sender)); });
    setAccessoryView(sw_);
    // Comes last because it sets the switch, which must exist by then.
    setSettingsItem(std::move(item));
}

void KxSettingsTableCellBool::setSettingsItem(std::shared_ptr<KxSettingsItemBool> item) {
    item_ = std::move(item);
    textLabel()->setText(item_ ? item_->getSettingName() : "");
    sw_->setOn(item_ && item_->value());
}

void KxSettingsTableCellBool::switchSettingChanged(ui::Switch& sw) {
    if (!item_)
        return;
    // Only turning on is questioned. Until the answer comes the switch shows on while the item
    // still holds its old value.
    if (item_->questionText() && sw.isOn()) {
        showConfirmationDialog();
        return;
    }
    item_->setValue(sw.isOn());
}

void KxSettingsTableCellBool::dialog(KxPopupDialog&, std::int32_t buttonWithIndexSelected) {
    if (buttonWithIndexSelected == 1) {
        if (item_)
            item_->setValue(true);
    } else if (buttonWithIndexSelected == 0) {
        // The item was never written, so moving the switch back is enough.
        sw_->setOn(false, true);
    }
}

void KxSettingsTableCellBool::showConfirmationDialog() {
    if (!item_)
        return;
    auto popup = std::make_shared<KxAlertPopupDialog>("Daily reminder", item_->questionText().value_or(""));
    // The order fixes the indexes that dialog tests: No is 0, Yes is 1.
    popup->setButtons({item_->questionTextNo(), item_->questionTextYes()});
    popup->setDelegate(std::dynamic_pointer_cast<KxSettingsTableCellBool>(shared_from_this()));
    popup->showDialog();
}
