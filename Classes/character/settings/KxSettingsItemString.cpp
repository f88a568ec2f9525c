/*
 * Keeps a JSON value of any type in the user defaults under the item's key. Reads go to the store
 * each time, so the object itself holds only the fallback.
 */
#include "Classes/character/settings/KxSettingsItemString.h"

#include <utility>

#include "platform/foundation/UserDefaults.h"

std::shared_ptr<KxSettingsItemString> KxSettingsItemString::settingWithKey(const std::string& key,
                                                                           const nlohmann::json& defaultValue,
                                                                           const std::string& name) {
    return std::make_shared<KxSettingsItemString>(key, defaultValue, name);
}

KxSettingsItemString::KxSettingsItemString(const std::string& key, nlohmann::json defaultValue,
                                           const std::string& name)
    : KxSettingsItem(key, KxSettingTypeString, name), defaultValue_(std::move(defaultValue)) {}

void KxSettingsItemString::setValue(const nlohmann::json& value) {
    foundation::UserDefaults::standard().setObject(value, settingKey());
    // Posted after the store is updated, so a listener that calls value() gets the new state.
    invokeChangeEvent();
}

nlohmann::json KxSettingsItemString::value() const {
    auto& defaults = foundation::UserDefaults::standard();
    // Presence decides, not content: a stored empty string comes back as it is, not as the
    // default.
    if (!defaults.hasObjectForKey(settingKey()))
        return defaultValue_;
    return defaults.objectForKey(settingKey());
}
