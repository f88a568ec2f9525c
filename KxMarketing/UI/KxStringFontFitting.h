#pragma once

#include <string>

#include "platform/ui/Font.h"

namespace ui {
class Label;
}

// Font fitting of the library's string category: the largest size of a
// font's face, going down one point at a time, at which a text fits.
// Class operations only; main thread (they measure with the UI layer).
class KxStringFontFitting {
public:
    // The fitting never goes below this size.
    static constexpr double kSmallestFontSize = 1.0;

    // computeMaxFontSizeForFont:constrainedToSize:lineBreakMode:
    // The text wrapped to size.width with the mode, without a height limit,
    // must be at most size.height high; a measured height of 0 ends the
    // shrinking at once. Answers the given font when it already fits.
    static ui::Font computeMaxFontSizeForFont(const std::string& text, const ui::Font& font, ui::Size size,
                                              ui::LineBreakMode mode);

    // computeMaxFontSizeForFont:constrainedWordsToWidth:
    // Every word (split at white space and line ends), on one line, must be
    // at most `width` wide; the size carries over from word to word, so the
    // font only ever shrinks.
    static ui::Font computeMaxFontSizeForFont(const std::string& text, const ui::Font& font, double width);

    // The labels' fitting: from the design size `preferredFontSize` (the
    // font's own size while that is 0), fitting by height to the frame, then
    // by word width when the label wraps at words and the language is not
    // Han-character based; a changed size is set as the label's font and the
    // design size stays.
    static void adjustLabelFontSizeToFit(ui::Label& label, double& preferredFontSize, bool hanLanguage);
};
