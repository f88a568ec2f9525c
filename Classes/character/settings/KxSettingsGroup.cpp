/*
 * Builds a table section item by item; nulls are dropped, so a registry lookup can go to addItem
 * unchecked.
 */
#include "Classes/character/settings/KxSettingsGroup.h"

#include <utility>

std::shared_ptr<KxSettingsGroup> KxSettingsGroup::groupWithName(std::optional<std::string> name) {
    return std::make_shared<KxSettingsGroup>(std::move(name));
}

KxSettingsGroup::KxSettingsGroup(std::optional<std::string> name) : groupName_(std::move(name)) {}

void KxSettingsGroup::addItem(std::shared_ptr<KxSettingsItem> item) {
    if (!item)
        return;
    // Initial capacity, not a limit.
    if (items_.empty())
        items_.reserve(3);
    items_.push_back(std::move(item));
}
