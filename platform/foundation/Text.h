#pragma once

// Small text helpers shared across the libraries (any thread).
#include <cstddef>
#include <cstdint>
#include <optional>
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

// A decimal number written plainly, as a command-line option's value: an
// optional "-", digits, and at most one "." with digits on at least one
// side ("5", "0.25", "-1", ".5"). Nothing else: no blanks, no "+", no
// exponent, no hexadecimal, no "inf" or "nan". None when the text is not
// one.
std::optional<double> decimalNumber(std::string_view text);

// A number of seconds as the app's lines write it: in its shortest form
// ("5", "0.25", as a stream writes a number), or with `decimals` decimals
// ("4.00", the run's summary and journals).
std::string secondsText(double seconds);
std::string secondsText(double seconds, int decimals);

// `s` without the `blanks` at either end.
inline std::string_view trimmed(std::string_view s, std::string_view blanks = " \t\n\r") {
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// One character of UTF-8 text: its code point and its length in bytes. A
// lead byte with its continuation bytes is one character (overlong forms
// and surrogates included: this reads, it does not validate); a byte that
// starts no such sequence (a stray continuation byte, a sequence cut short
// or broken) is a character of its own, one byte long, with `valid` false
// and the byte as its value.
struct Utf8Character {
    std::uint32_t codePoint = 0;
    std::size_t length = 0;
    bool valid = false;
};
// The character that starts at byte `at` (< text.size()).
Utf8Character utf8CharacterAt(std::string_view text, std::size_t at);
// The number of characters in the text.
std::size_t utf8Length(std::string_view text);
// The first `characters` characters of the text (all of it when shorter).
std::string_view utf8Prefix(std::string_view text, std::size_t characters);
// The longest start of the text of at most `bytes` bytes that ends between
// two characters.
std::string_view utf8PrefixWithinBytes(std::string_view text, std::size_t bytes);
// The length in bytes of the text's last character (0 for an empty text).
std::size_t utf8LastCharacterLength(std::string_view text);

inline bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace foundation
