#pragma once

// Small text helpers shared across the libraries (any thread).
#include <cstdint>
#include <string>
#include <string_view>

namespace foundation {

// `s` with the ASCII letters in lower case; other bytes are kept as they are.
inline std::string asciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// `s` with the ASCII letters in upper case; other bytes are kept as they are.
inline std::string asciiUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// True when `a` and `b` are the same text but for the case of ASCII letters
// (header names, schemes, provider names).
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// True when `text` starts with `prefix`, ASCII letters compared without case.
inline bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// The integer at the start of a text: blanks (space, tab, line ends,
// vertical tab, form feed), an optional "+" or "-", then decimal digits;
// whatever follows ends it. 0 without digits; a value beyond `T`'s range
// gives its largest or smallest value. Defined for std::int32_t and
// std::int64_t.
template <typename T>
T leadingInteger(std::string_view text);
extern template std::int32_t leadingInteger<std::int32_t>(std::string_view);
extern template std::int64_t leadingInteger<std::int64_t>(std::string_view);

// `s` without the `blanks` at either end.
inline std::string_view trimmed(std::string_view s, std::string_view blanks = " \t\n\r") {
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

inline bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace foundation
