#pragma once

#include "Classes/character/settings/KxSettingsItem.h"
#include "platform/foundation/Clock.h"

// A time of day in seconds from midnight, stored as a whole number of
// seconds (the value truncated toward zero).
class KxSettingsItemTime : public KxSettingsItem {
public:
    static std::shared_ptr<KxSettingsItemTime> settingWithKey(const std::string& key, double defaultValue,
                                                              const std::string& name);
    KxSettingsItemTime(const std::string& key, double defaultValue, const std::string& name);

    // Stores the value truncated to whole seconds and, when `post`, posts the
    // change.
    void setValue(double value, bool post);
    void setValue(double value) { setValue(value, true); }
    // Stores the date's seconds from midnight and posts the change.
    void setValueWithDate(foundation::Date date);
    // The stored value, else the default.
    double value() const;
    // Today at the value's time of day.
    foundation::Date valueAsDate() const;

    // The time of day in the short time style of the user's locale.
    std::string getValueString() const override;
    std::string getCellReuseKey() const override { return "TimeCell"; }

    double defaultValue() const { return defaultValue_; }
    void setDefaultValue(double value) { defaultValue_ = value; }

private:
    double defaultValue_;
};
