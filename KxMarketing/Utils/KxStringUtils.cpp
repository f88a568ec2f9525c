/*
 * Trims and compares UTF-8 text by code point instead of by byte. Both walk the text with
 * utf8CharacterAt; trimming also needs a table of offsets to step backwards from the end, while
 * comparing folds the characters pair by pair and stops at the first difference.
 */
#include "KxMarketing/Utils/KxStringUtils.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <vector>

#include "platform/foundation/Text.h"

namespace {

bool isWhiteSpace(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// Offsets of the code points of `s`, with a final entry at s.size().
std::vector<size_t> offsets(std::string_view s) {
    std::vector<size_t> out;
    for (size_t i = 0; i < s.size();) {
        out.push_back(i);
        i += foundation::utf8CharacterAt(s, i).length;
    }
    // The extra entry lets an index one past the last character serve as an end: "é " has the
    // offsets 0, 2 and 3.
    out.push_back(s.size());
    return out;
}

// Made once on first use and kept for the life of the process; null when the system does not offer
// this locale, and then fold() changes ASCII letters only.
locale_t utf8Locale() {
    static locale_t loc = [] {
        locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return l;
    }();
    return loc;
}

std::uint32_t fold(std::uint32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    locale_t loc = utf8Locale();
    if (!loc) return cp;
    // Going to upper case first joins letters that share a capital: both "σ" and "ς" become "Σ"
    // and then "σ".
    return static_cast<std::uint32_t>(::towlower_l(static_cast<wint_t>(::towupper_l(static_cast<wint_t>(cp), loc)), loc));
}

}  // namespace

std::string KxStringUtils::trim(std::string_view text) {
    std::vector<size_t> at = offsets(text);
    size_t n = at.size() - 1;  // code points
    size_t first = 0;
    while (first < n) {
        foundation::Utf8Character cp = foundation::utf8CharacterAt(text, at[first]);
        // A malformed sequence counts as text and ends the trimming.
        if (!cp.valid || !isWhiteSpace(cp.codePoint)) break;
        ++first;
    }
    size_t last = n;
    // For text of white space alone, first has reached n, so this loop is skipped and the result
    // is empty.
    while (last > first) {
        foundation::Utf8Character cp = foundation::utf8CharacterAt(text, at[last - 1]);
        if (!cp.valid || !isWhiteSpace(cp.codePoint)) break;
        --last;
    }
    return std::string(text.substr(at[first], at[last] - at[first]));
}

bool KxStringUtils::hasText(std::string_view text) { return !trim(text).empty(); }

bool KxStringUtils::hasText(const std::optional<std::string>& text) { return text && hasText(std::string_view(*text)); }

bool KxStringUtils::isEqualToStringIgnoreCase(std::string_view a, std::string_view b) {
    // Two positions are needed, since letters that fold alike may differ in byte length.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        foundation::Utf8Character x = foundation::utf8CharacterAt(a, i);
        foundation::Utf8Character y = foundation::utf8CharacterAt(b, j);
        if (x.valid != y.valid) return false;
        if (x.valid ? fold(x.codePoint) != fold(y.codePoint) : x.codePoint != y.codePoint) return false;
        i += x.length;
        j += y.length;
    }
    return i == a.size() && j == b.size();
}
