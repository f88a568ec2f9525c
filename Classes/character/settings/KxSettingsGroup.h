#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Classes/character/settings/KxSettingsItem.h"

// One section of the settings table: an optional header and the registered
// items it shows, in order.
class KxSettingsGroup {
public:
    static std::shared_ptr<KxSettingsGroup> groupWithName(std::optional<std::string> name);
    explicit KxSettingsGroup(std::optional<std::string> name);

    // Appends the item; an absent item is ignored.
    void addItem(std::shared_ptr<KxSettingsItem> item);

    const std::vector<std::shared_ptr<KxSettingsItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<KxSettingsItem>> items) { items_ = std::move(items); }
    // None: a section without a header.
    const std::optional<std::string>& groupName() const { return groupName_; }
    void setGroupName(std::optional<std::string> name) { groupName_ = std::move(name); }

private:
    std::vector<std::shared_ptr<KxSettingsItem>> items_;
    std::optional<std::string> groupName_;
};
