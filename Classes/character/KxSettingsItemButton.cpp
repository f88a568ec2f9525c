/*
 * Builds settings rows that act as buttons, in three forms: with a question, plain, or with an
 * action to run. The settings screen decides by the item's key what a tap does, and a confirmed
 * dialog ends in the item's change event.
 */
#include "Classes/character/KxSettingsItemButton.h"

// The question is the middle argument here, while the overload with an action has the name in that
// place.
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

void KxSettingsItemButton::dialogButtonWithIndexSelected(std::int32_t index) {
    // Index 0 is the refusal and does nothing; every other index counts as consent.
    if (index != 0)
        invokeChangeEvent();
}
