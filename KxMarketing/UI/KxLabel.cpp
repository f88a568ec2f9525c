/*
 * Sorts the user's language setting by its leading letters and uses the result to pick a font and
 * to steer the font fitting. setFont records the point size that adjustFontSizeToFit later hands
 * to the shared fitting code as its design size.
 */
#include "KxMarketing/UI/KxLabel.h"

#include "KxMarketing/UI/KxStringFontFitting.h"
#include "KxMarketing/Utils/KxLocalizationLib.h"

namespace {

// rfind from position 0 can match at the very start and nowhere else, so "zh-Hans" matches "zh".
// An empty language matches no prefix and therefore counts as western.
bool beginsWithAny(const std::string& s, std::initializer_list<const char*> prefixes) {
    for (const char* p : prefixes)
        if (s.rfind(p, 0) == 0) return true;
    return false;
}

}  // namespace

bool KxLabel::isWesternLanguageCode(const std::string& language) {
    return !beginsWithAny(language, {"zh", "ko", "ja", "ar", "ru"});
}

bool KxLabel::isHanCharacterBasedLanguageCode(const std::string& language) {
    return beginsWithAny(language, {"zh", "ko", "ja"});
}

void KxLabel::setFont(const ui::Font& font) {
    ui::Label::setFont(font);
    preferredFontSize_ = font.pointSize();
}

void KxLabel::setWesternLanguageFont(const ui::Font& western, const ui::Font& other) {
    // Goes through setFont, so the chosen font's size also becomes the design size.
    setFont(isWesternLanguage() ? western : other);
}

bool KxLabel::isWesternLanguage() const { return isWesternLanguageCode(KxLocalizationLib::getUserLanguageSetting()); }

bool KxLabel::isHanCharacterBasedLanguage() const {
    return isHanCharacterBasedLanguageCode(KxLocalizationLib::getUserLanguageSetting());
}

void KxLabel::adjustFontSizeToFit() { KxStringFontFitting::adjustLabelFontSizeToFit(*this, preferredFontSize_, isHanCharacterBasedLanguage()); }
