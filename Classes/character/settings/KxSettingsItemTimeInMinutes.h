#pragma once

#include <utility>
#include <vector>

#include "Classes/character/settings/KxSettingsItemTime.h"

// A duration in minutes picked from a list of offered values. Keeps the
// Time kind code; its value is in minutes, stored as a whole number.
class KxSettingsItemTimeInMinutes : public KxSettingsItemTime {
public:
    static std::shared_ptr<KxSettingsItemTimeInMinutes> settingWithKey(const std::string& key, double defaultValue,
                                                                       const std::string& name);
    KxSettingsItemTimeInMinutes(const std::string& key, double defaultValue, const std::string& name);

    // "%02d:%02d" of the whole minutes' hours and minutes (75 gives "01:15").
    static std::string getStringForValue(double minutes);

    std::string getValueString() const override;
    std::string getCellReuseKey() const override { return "TimeInMinutesCell"; }

    const std::vector<double>& optionItems() const { return optionItems_; }
    void setOptionItems(std::vector<double> items) { optionItems_ = std::move(items); }

private:
    std::vector<double> optionItems_;
};
