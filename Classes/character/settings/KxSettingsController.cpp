/*
 * Keeps one settings registry in the app context and fills it on first access. The static lookups
 * go through sharedController, so callers need no setup step of their own. Items are held by
 * shared pointer, and a lookup hands out the registered object, not a copy.
 */
#include "Classes/character/settings/KxSettingsController.h"

#include "Classes/character/settings/KxSettingsItemBool.h"
#include "Classes/character/settings/KxZibboSettingsController.h"
#include "platform/foundation/Context.h"
#include "platform/foundation/UserDefaults.h"

KxSettingsController& KxSettingsController::sharedController() {
    auto shared = foundation::Context::current().findOrCreate<KxSettingsController>(
        [] { return std::make_shared<KxZibboSettingsController>(); });
    // Filled once it is in the context: createSettings() marks the registry
    // made before it runs the hook, so a hook that looks items up reaches
    // this same instance.
    shared->createSettings();
    return *shared;
}

void KxSettingsController::addSetting(std::shared_ptr<KxSettingsItem> item) {
    if (!item)
        return;
    const std::string key = item->settingKey();
    settings_[key] = std::move(item);
}

void KxSettingsController::createSettings() {
    if (created_)
        return;
    // Set before the hook runs: a lookup inside the hook comes back here through sharedController,
    // and would otherwise recurse without end.
    created_ = true;
    createCustomSettings();
}

KxSettingsController::Groups KxSettingsController::getSettingsViewGroups() {
    Groups groups;
    groups.reserve(10);
    sharedController().createCustomGroups(groups);
    return groups;
}

void KxSettingsController::flush() { foundation::UserDefaults::standard().synchronize(); }

std::shared_ptr<KxSettingsItem> KxSettingsController::settingForKey(const std::string& key) {
    const Settings& settings = sharedController().settings();
    auto it = settings.find(key);
    return it == settings.end() ? nullptr : it->second;
}

// Null also when the key holds an item of another kind, so callers must check.
std::shared_ptr<KxSettingsItemBool> KxSettingsController::settingChildMode() {
    return settingForKey<KxSettingsItemBool>("child_mode");
}
