/*
 * Gives a label a remembered design size and passes the fitting work to the shared font fitting
 * code, with the language tests borrowed from KxLabel. setFont stores the size that
 * adjustFontSizeToFit starts from.
 */
#include "KxMarketing/UI/KxQuorvelLabel.h"

#include "KxMarketing/UI/KxLabel.h"
#include "KxMarketing/UI/KxStringFontFitting.h"
#include "KxMarketing/Utils/KxLocalizationLib.h"


void KxQuorvelLabel::setFont(const ui::Font& font) {
    ui::Label::setFont(font);
    preferredFontSize_ = font.pointSize();
}

void KxQuorvelLabel::setWesternLanguageFont(const ui::Font& western, const ui::Font& other) {
    // The user's language is read at the time of the call; a later change of language does not
    // switch the font.
    setFont(isWesternLanguage() ? western : other);
}

bool KxQuorvelLabel::isWesternLanguage() const {
    return KxLabel::isWesternLanguageCode(KxLocalizationLib::getUserLanguageSetting());
}

bool KxQuorvelLabel::isHanCharacterBasedLanguage() const {
    return KxLabel::isHanCharacterBasedLanguageCode(KxLocalizationLib::getUserLanguageSetting());
}

ui::Font KxQuorvelLabel::computeMaxFontSizeForFont(const ui::Font& font, ui::Size size, ui::LineBreakMode mode,
                                                   const std::string& text) const {
    // Works on the given text and font, not on the label's own, and leaves the label unchanged.
    return KxStringFontFitting::computeMaxFontSizeForFont(text, font, size, mode);
}

ui::Font KxQuorvelLabel::computeMaxFontSizeForFont(const ui::Font& font, double width, const std::string& text) const {
    return KxStringFontFitting::computeMaxFontSizeForFont(text, font, width);
}

void KxQuorvelLabel::adjustFontSizeToFit() { KxStringFontFitting::adjustLabelFontSizeToFit(*this, preferredFontSize_, isHanCharacterBasedLanguage()); }
