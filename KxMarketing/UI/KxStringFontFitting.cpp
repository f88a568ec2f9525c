/*
 * Shrinks fonts one point at a time until a text fits, and applies the result to labels. The label
 * fitting starts from the design size, fits the wrapped text to the frame's height, then passes
 * that font on to the word fitting, which can make it smaller still. The word fitting relies on
 * the splitter above it, which cuts the text at white space.
 */
#include "KxMarketing/UI/KxStringFontFitting.h"

#include <limits>
#include <vector>

#include "platform/foundation/Text.h"
#include "platform/ui/Label.h"

namespace {

// Splits at ASCII white space and the common Unicode spaces and line ends.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    auto flush = [&] {
        // Runs of spaces and spaces at either end add no empty words.
        if (!cur.empty()) out.push_back(cur);
        cur.clear();
    };
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || (c >= 0x09 && c <= 0x0d)) {
            flush();
            ++i;
            continue;
        }
        // Steps by whole UTF-8 characters, so a multi-byte space is recognised and no character is
        // cut in two.
        const size_t n = foundation::utf8CharacterAt(text, i).length;
        std::string ch = text.substr(i, n);
        // U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000
        bool space = ch == "\xc2\x85" || ch == "\xc2\xa0" || ch == "\xe1\x9a\x80" || ch == "\xe2\x80\xa8" ||
                     ch == "\xe2\x80\xa9" || ch == "\xe2\x80\xaf" || ch == "\xe2\x81\x9f" || ch == "\xe3\x80\x80" ||
                     (n == 3 && ch[0] == '\xe2' && ch[1] == '\x80' && static_cast<unsigned char>(ch[2]) >= 0x80 &&
                      static_cast<unsigned char>(ch[2]) <= 0x8a);
        if (space) flush();
        else cur += ch;
        i += n;
    }
    flush();
    return out;
}

}  // namespace

ui::Font KxStringFontFitting::computeMaxFontSizeForFont(const std::string& text, const ui::Font& font, ui::Size size,
                                                        ui::LineBreakMode mode) {
    auto measure = [&](const ui::Font& f) { return ui::text::measure(text, f, size.width, mode).height; };
    double m = measure(font);
    if (m <= size.height || m == 0) return font;
    ui::Font f = font;
    double s = font.pointSize();
    // From 12 the sizes tried are 11, 10 and so on down to 1. If none fits, the last one tried is
    // returned, so the result can still be too high.
    while (s - 1 >= kSmallestFontSize) {
        s -= 1;
        f = font.fontWithSize(s);
        m = measure(f);
        if (m <= size.height || m == 0) break;
    }
    return f;
}

ui::Font KxStringFontFitting::computeMaxFontSizeForFont(const std::string& text, const ui::Font& font, double width) {
    ui::Font r = font;
    double s = font.pointSize();
    for (const auto& word : words(text)) {
        double w = ui::text::sizeWithFont(word, r).width;
        // The size is not reset between words: from 20, a first word that needs 17 and a second
        // that needs 15 give 15.
        while (w > width && w != 0 && s - 1 >= kSmallestFontSize) {
            s -= 1;
            r = font.fontWithSize(s);
            w = ui::text::sizeWithFont(word, r).width;
        }
    }
    return r;
}

void KxStringFontFitting::adjustLabelFontSizeToFit(ui::Label& label, double& preferred, bool hanLanguage) {
    const std::string& text = label.text();
    if (text.empty()) return;
    // A label whose design size was never set starts from its font's size.
    double design = preferred > 0 ? preferred : label.font().pointSize();
    // Starting from the design size and not the current one lets a label grow back: shrunk from 18
    // to 12 for a long text, it is fitted from 18 again for a short one.
    ui::Font f0 = label.font().fontWithSize(design);
    ui::Rect frame = label.frame();
    ui::Font f1 = KxStringFontFitting::computeMaxFontSizeForFont(text, f0, frame.size, label.lineBreakMode());
    // Han text is written without spaces, so the splitter would take a whole sentence for one word
    // and shrink it to a single line.
    if (label.lineBreakMode() == ui::LineBreakMode::WordWrap && !hanLanguage)
        f1 = KxStringFontFitting::computeMaxFontSizeForFont(text, f1, frame.width());
    if (f1.pointSize() != label.font().pointSize()) {
        label.setFont(f1);  // records f1's size as the design size...
        preferred = f0.pointSize();  // ...which goes back to f0's
    }
}
