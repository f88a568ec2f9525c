/*
 * A button setting has no stored value: pressing through its confirmation posts the change
 * notification, and listeners act on that. showConfirmationDialog puts up the popup with the item
 * as delegate, and the answer comes back through dialog.
 */
#include "Classes/character/settings/KxSettingsItemButton.h"

#include "KxMarketing/UI/KxAlertPopupDialog.h"

std::shared_ptr<KxSettingsItemButton> KxSettingsItemButton::settingWithKey(const std::string& key,
                                                                           const std::string& question,
                                                                           const std::string& name) {
    auto item = std::make_shared<KxSettingsItemButton>(key, name);
    item->setQuestionText(question);
    return item;
}

std::shared_ptr<KxSettingsItemButton> KxSettingsItemButton::settingWithKey(const std::string& key,
                                                                           const std::string& name) {
    return std::make_shared<KxSettingsItemButton>(key, name);
}

std::shared_ptr<KxSettingsItemButton> KxSettingsItemButton::settingWithKey(const std::string& key,
                                                                           const std::string& name, Action action) {
    auto item = std::make_shared<KxSettingsItemButton>(key, name);
    item->setAction(std::move(action));
    return item;
}

KxSettingsItemButton::KxSettingsItemButton(const std::string& key, const std::string& name)
    : KxSettingsItem(key, KxSettingTypeButton, name) {}

// Index 0 is the "no" button, first in the list given to setButtons; index 1, "yes", posts the
// change. Reordering those buttons would invert the answer.
void KxSettingsItemButton::dialog(KxPopupDialog&, std::int32_t buttonWithIndexSelected) {
    if (buttonWithIndexSelected != 0)
        invokeChangeEvent();
}

void KxSettingsItemButton::showConfirmationDialog() {
    auto popup = std::make_shared<KxAlertPopupDialog>("Facebook & YouTube", questionText().value_or(""));
    popup->setButtons({questionTextNo(), questionTextYes()});
    // shared_from_this needs the item to be held by a shared pointer already and throws otherwise,
    // so an item on the stack cannot show its dialog.
    popup->setDelegate(std::static_pointer_cast<KxSettingsItemButton>(shared_from_this()));
    popup->showDialog();
}
