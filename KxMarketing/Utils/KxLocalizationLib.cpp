/*
 * Answers language questions from the first entry of the device profile's preferred languages,
 * read anew on each call; an empty list or empty first entry counts as "en".
 */
#include "KxMarketing/Utils/KxLocalizationLib.h"

#include "platform/foundation/DeviceProfile.h"

std::string KxLocalizationLib::getUserLanguageSetting() {
    const auto& languages = foundation::DeviceProfile::current().preferredLanguages;
    if (languages.empty() || languages.front().empty()) return "en";
    return languages.front();
}

std::string KxLocalizationLib::getUserLocale() { return getUserLanguageSetting(); }

bool KxLocalizationLib::isTurkishLanguageSet() { return getUserLanguageSetting() == "tr"; }
