#pragma once

// The process-wide registry of settings items, found by key. The shared
// registry is always the app's KxZibboSettingsController, kept in the app
// context; it is made and filled on the first use of any class operation.
// Main thread only.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Classes/character/settings/KxSettingsGroup.h"
#include "Classes/character/settings/KxSettingsItem.h"

class KxSettingsItemBool;

class KxSettingsController {
public:
    using Groups = std::vector<std::shared_ptr<KxSettingsGroup>>;
    using Settings = std::map<std::string, std::shared_ptr<KxSettingsItem>>;

    KxSettingsController() = default;
    virtual ~KxSettingsController() = default;
    KxSettingsController(const KxSettingsController&) = delete;
    KxSettingsController& operator=(const KxSettingsController&) = delete;

    static KxSettingsController& sharedController();

    // Registers the item under its key; a later item with the same key
    // replaces the earlier one. An absent item is ignored.
    void addSetting(std::shared_ptr<KxSettingsItem> item);
    // Hook: appends the settings table's groups to `groups`.
    virtual void createCustomGroups(Groups& groups) {}
    // Hook: registers the items.
    virtual void createCustomSettings() {}
    // Creates the registry and runs createCustomSettings(), once.
    void createSettings();
    // Hooks for developer items and their group; left empty.
    virtual void addDevelSettings() {}
    virtual void addDevelGroupView(Groups& groups) {}

    // A new list of the shared registry's groups (over the same items) on
    // every call.
    static Groups getSettingsViewGroups();
    // Writes the user defaults to disk now.
    static void flush();
    // The shared registry's item under `key`, or null.
    static std::shared_ptr<KxSettingsItem> settingForKey(const std::string& key);
    // The same, as the kind T; null when missing or of another kind.
    template <class T>
    static std::shared_ptr<T> settingForKey(const std::string& key) {
        return std::dynamic_pointer_cast<T>(settingForKey(key));
    }
    static std::shared_ptr<KxSettingsItemBool> settingChildMode();

    const Settings& settings() const { return settings_; }
    void setSettings(Settings settings) {
        settings_ = std::move(settings);
        created_ = true;
    }

private:
    Settings settings_;
    bool created_ = false;
};
