/*
 * Holds what the setting kinds have in common and announces changes through the default
 * notification center, with fromNotification as the receiving side.
 */
#include "Classes/character/settings/KxSettingsItem.h"

#include "platform/foundation/NotificationCenter.h"

std::shared_ptr<KxSettingsItem> KxSettingsItem::settingWithKey(const std::string& key, std::int32_t type,
                                                               const std::string& name) {
    return std::make_shared<KxSettingsItem>(key, type, name);
}

KxSettingsItem::KxSettingsItem(const std::string& key, std::int32_t type, const std::string& name)
    : settName_(name), settKey_(key), settType_(type) {}

void KxSettingsItem::invokeChangeEvent() {
    foundation::Notification note;
    note.name = kKxSettingChangedNotification;
    note.object = this;
    // An item not held by a shared pointer gives a null payload here, where shared_from_this would
    // throw.
    note.payload = weak_from_this().lock();
    foundation::NotificationCenter::defaultCenter().post(note);
}

std::string KxSettingsItem::questionTextYes() const { return questionTextYes_.value_or("YES"); }

std::string KxSettingsItem::questionTextNo() const { return questionTextNo_.value_or("NO"); }

std::shared_ptr<KxSettingsItem> KxSettingsItem::fromNotification(const foundation::Notification& note) {
    if (note.name != kKxSettingChangedNotification)
        return nullptr;
    // The cast matches the exact stored type, so a payload holding a pointer to a derived kind
    // would give null.
    if (auto item = std::any_cast<std::shared_ptr<KxSettingsItem>>(&note.payload))
        return *item;
    return nullptr;
}
