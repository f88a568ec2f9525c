#pragma once

// Small text helpers shared across the libraries (any thread).
#include <string>
#include <string_view>

namespace foundation {

// `s` with the ASCII letters in lower case; other bytes are kept as they are.
inline std::string asciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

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
