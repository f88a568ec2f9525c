/*
 * Reads and writes an on/off setting straight in the user defaults, with no cached copy.
 */
#include "Classes/character/settings/KxSettingsItemBool.h"

#include "platform/foundation/UserDefaults.h"

std::shared_ptr<KxSettingsItemBool> KxSettingsItemBool::settingWithKey(const std::string& key, bool defaultValue,
                                                                       const std::string& name) {
    return std::make_shared<KxSettingsItemBool>(key, defaultValue, name);
}

KxSettingsItemBool::KxSettingsItemBool(const std::string& key, bool defaultValue, const std::string& name)
    : KxSettingsItem(key, KxSettingTypeBool, name), defaultValue_(defaultValue) {}

void KxSettingsItemBool::setValue(bool value, bool post) {
    // Stored before posting, so a listener that reads the item during the notification sees the
    // new value.
    foundation::UserDefaults::standard().setBool(value, settingKey());
    if (post)
        invokeChangeEvent();
}

bool KxSettingsItemBool::value() const {
    auto& defaults = foundation::UserDefaults::standard();
    // Presence decides, not the value: a stored false wins over a default of true.
    if (!defaults.hasObjectForKey(settingKey()))
        return defaultValue_;
    return defaults.boolForKey(settingKey());
}
