#pragma once

#include <utility>

#include <nlohmann/json.hpp>

#include "Classes/character/settings/KxSettingsItem.h"

// A setting whose value is any storable object, kept unchanged.
class KxSettingsItemString : public KxSettingsItem {
public:
    static std::shared_ptr<KxSettingsItemString> settingWithKey(const std::string& key,
                                                                const nlohmann::json& defaultValue,
                                                                const std::string& name);
    KxSettingsItemString(const std::string& key, nlohmann::json defaultValue, const std::string& name);

    // Stores the object and posts the change. Null removes the stored value;
    // an object the store cannot keep is not stored (the change still posts).
    void setValue(const nlohmann::json& value);
    // The stored object, else the default.
    nlohmann::json value() const;

    std::string getCellReuseKey() const override { return "StringCell"; }

    const nlohmann::json& defaultValue() const { return defaultValue_; }
    void setDefaultValue(nlohmann::json value) { defaultValue_ = std::move(value); }

private:
    nlohmann::json defaultValue_;
};
