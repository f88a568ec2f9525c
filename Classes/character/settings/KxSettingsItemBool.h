#pragma once

#include "Classes/character/settings/KxSettingsItem.h"

// An on/off setting, stored as a boolean.
class KxSettingsItemBool : public KxSettingsItem {
public:
    static std::shared_ptr<KxSettingsItemBool> settingWithKey(const std::string& key, bool defaultValue,
                                                              const std::string& name);
    KxSettingsItemBool(const std::string& key, bool defaultValue, const std::string& name);

    // Stores the value (also when it does not change) and, when `post`,
    // posts the change.
    void setValue(bool value, bool post);
    void setValue(bool value) { setValue(value, true); }
    // The stored value, else the default.
    bool value() const;

    std::string getCellReuseKey() const override { return "BoolCell"; }

    bool defaultValue() const { return defaultValue_; }
    void setDefaultValue(bool value) { defaultValue_ = value; }

private:
    bool defaultValue_;
};
