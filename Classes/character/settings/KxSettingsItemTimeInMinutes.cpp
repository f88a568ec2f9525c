/*
 * Shows a number of minutes as hours and minutes. Storage, default and change event come from the
 * base class, which truncates to a whole number whatever the unit.
 */
#include "Classes/character/settings/KxSettingsItemTimeInMinutes.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

std::shared_ptr<KxSettingsItemTimeInMinutes> KxSettingsItemTimeInMinutes::settingWithKey(const std::string& key,
                                                                                         double defaultValue,
                                                                                         const std::string& name) {
    return std::make_shared<KxSettingsItemTimeInMinutes>(key, defaultValue, name);
}

KxSettingsItemTimeInMinutes::KxSettingsItemTimeInMinutes(const std::string& key, double defaultValue,
                                                         const std::string& name)
    : KxSettingsItemTime(key, defaultValue, name) {}

std::string KxSettingsItemTimeInMinutes::getStringForValue(double minutes) {
    // Values outside a day's reach of int are not offered; keep them from
    // overflowing the conversion all the same.
    std::int64_t m = 0;
    // Not-a-number and the infinities keep the 0 and give "00:00".
    if (std::isfinite(minutes))
        m = static_cast<std::int64_t>(std::fmax(std::fmin(minutes, 1.0e12), -1.0e12));
    char text[48];
    // The fraction is already gone, so 90.9 gives "01:30". Hours do not wrap at a day: 1500 gives
    // "25:00". The width of two is a minimum, so 6000 gives "100:00".
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(m / 60), static_cast<long long>(m % 60));
    return text;
}

std::string KxSettingsItemTimeInMinutes::getValueString() const { return getStringForValue(value()); }
