#pragma once

// Small text helpers shared across the libraries (any thread).
#include <string>

namespace foundation {

// `s` with the ASCII letters in lower case; other bytes are kept as they are.
inline std::string asciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

inline bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace foundation
