#pragma once

#include <string>

// The user's language. Class operations only.
class KxLocalizationLib {
public:
    // The first of the user's preferred languages as the system gives it
    // ("en", "de", "zh-Hans"); "en" when the system lists none.
    static std::string getUserLanguageSetting();
    // The locale identifier made from that language.
    static std::string getUserLocale();
    static bool isTurkishLanguageSet();
};
