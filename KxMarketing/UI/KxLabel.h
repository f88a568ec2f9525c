#pragma once

#include <string>

#include "platform/ui/Label.h"

// The app's label that shrinks its font one point at a time until the text
// fits its frame and, with word wrapping in a language other than Chinese,
// Korean or Japanese, until every single word fits the width; every call
// starts again from the design size `preferredFontSize`, so a shorter text
// grows back, never beyond it. The font never goes below 1 pt.
class KxLabel : public ui::Label {
public:
    explicit KxLabel(const ui::Rect& frame = {}) : ui::Label(frame) {}

    void setFont(const ui::Font& font) override;
    void setWesternLanguageFont(const ui::Font& western, const ui::Font& other);
    bool isWesternLanguage() const;
    void adjustFontSizeToFit();
    bool isHanCharacterBasedLanguage() const;
    double preferredFontSize() const { return preferredFontSize_; }
    void setPreferredFontSize(double size) { preferredFontSize_ = size; }

    // The language tests, on a language text such as "zh-Hans".
    static bool isWesternLanguageCode(const std::string& language);
    static bool isHanCharacterBasedLanguageCode(const std::string& language);

private:
    double preferredFontSize_ = 0;
};
