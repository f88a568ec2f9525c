#pragma once

#include <string>

#include "platform/ui/Label.h"

// The library's label that shrinks its font until the text fits its frame,
// always starting again from its design size `preferredFontSize`.
class KxQuorvelLabel : public ui::Label {
public:
    explicit KxQuorvelLabel(const ui::Rect& frame = {}) : ui::Label(frame) {}

    // The label's font; its size becomes the design size.
    void setFont(const ui::Font& font) override;
    void setWesternLanguageFont(const ui::Font& western, const ui::Font& other);
    // NO for a user language beginning with "zh", "ko", "ja", "ar" or "ru".
    bool isWesternLanguage() const;
    ui::Font computeMaxFontSizeForFont(const ui::Font& font, ui::Size size, ui::LineBreakMode mode,
                                       const std::string& text) const;
    ui::Font computeMaxFontSizeForFont(const ui::Font& font, double width, const std::string& text) const;
    // Fits the font to the frame from the design size (see KxLabel).
    void adjustFontSizeToFit();
    // YES for a user language beginning with "zh", "ko" or "ja".
    bool isHanCharacterBasedLanguage() const;
    // 0 until a font is set; adjustFontSizeToFit() then starts from the
    // current font's size.
    double preferredFontSize() const { return preferredFontSize_; }
    void setPreferredFontSize(double size) { preferredFontSize_ = size; }

private:
    double preferredFontSize_ = 0;
};
