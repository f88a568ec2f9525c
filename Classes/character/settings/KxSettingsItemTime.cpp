/*
 * Stores a time of day as whole seconds in the user defaults and turns it into a date or a clock
 * text. Writes pass through truncateToSeconds. Reads take the stored number or the default, place
 * it on a day through KxDateLib, and format that date's local hour and minute as the user's locale
 * expects.
 */
#include "Classes/character/settings/KxSettingsItemTime.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "Classes/character/settings/KxDateLib.h"
#include "KxMarketing/Utils/KxLocalizationLib.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// Whole seconds toward zero; not-a-number stores 0 and the infinities the
// nearest storable value.
std::int64_t truncateToSeconds(double value) {
    // Not-a-number fails both comparisons below and would reach the cast, which is undefined for
    // it.
    if (std::isnan(value))
        return 0;
    // Lies under the 64-bit maximum of about 9.22e18, so each cast below stays in range.
    constexpr double kMax = 9.0e18;
    if (value >= kMax)
        return static_cast<std::int64_t>(kMax);
    if (value <= -kMax)
        return static_cast<std::int64_t>(-kMax);
    return static_cast<std::int64_t>(value);
}

// Locales that write the short time on the 12-hour clock.
bool usesTwelveHourClock(const std::string& locale) {
    const std::string language = locale.substr(0, locale.find_first_of("-_"));
    if (language != "en")
        return false;
    const auto sep = locale.find_first_of("-_");
    // A bare "en" without a region takes the 12-hour clock.
    if (sep == std::string::npos)
        return true;
    const std::string region = locale.substr(sep + 1);
    return region == "US" || region == "CA" || region == "AU" || region == "NZ" || region == "IN" ||
           region == "PH";
}

}  // namespace

std::shared_ptr<KxSettingsItemTime> KxSettingsItemTime::settingWithKey(const std::string& key, double defaultValue,
                                                                       const std::string& name) {
    return std::make_shared<KxSettingsItemTime>(key, defaultValue, name);
}

KxSettingsItemTime::KxSettingsItemTime(const std::string& key, double defaultValue, const std::string& name)
    : KxSettingsItem(key, KxSettingTypeTime, name), defaultValue_(defaultValue) {}

void KxSettingsItemTime::setValue(double value, bool post) {
    foundation::UserDefaults::standard().setInteger(truncateToSeconds(value), settingKey());
    if (post)
        invokeChangeEvent();
}

void KxSettingsItemTime::setValueWithDate(foundation::Date date) {
    // A date that yields no seconds is stored as 0, which is midnight, and the change still posts.
    setValue(KxDateLib::getSecondsFromMidnight(date).value_or(0.0));
}

double KxSettingsItemTime::value() const {
    auto& defaults = foundation::UserDefaults::standard();
    if (!defaults.hasObjectForKey(settingKey()))
        return defaultValue_;
    return defaults.doubleForKey(settingKey());
}

foundation::Date KxSettingsItemTime::valueAsDate() const {
    // A default is not truncated when it is set, so a fraction in it is dropped here.
    return KxDateLib::getDateFromMidnightSecondsOffset(static_cast<double>(truncateToSeconds(value())));
}

std::string KxSettingsItemTime::getValueString() const {
    const std::time_t t = static_cast<std::time_t>(valueAsDate());
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    if (usesTwelveHourClock(KxLocalizationLib::getUserLocale())) {
        // Hours 0 and 12 both show as 12, and 15 shows as 3.
        const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
        std::snprintf(text, sizeof text, "%d:%02d %s", hour, local.tm_min, local.tm_hour < 12 ? "AM" : "PM");
    } else {
        std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    }
    return text;
}
