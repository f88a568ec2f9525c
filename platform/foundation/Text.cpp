/*
 * Turns numbers into text and back, and walks UTF-8 byte by byte. The functions keep no shared
 * state and work only on their arguments. Those that step through UTF-8 rest on utf8CharacterAt,
 * which reads one character and gives a length of at least 1 even for a broken byte, so their
 * loops end on malformed input. The string_view results point into the caller's text and live no
 * longer than it does.
 */
#include "platform/foundation/Text.h"

#include <charconv>
#include <cstdio>
#include <cstddef>
#include <limits>
#include <system_error>

namespace foundation {

// "%g" keeps six significant digits and turns to an exponent for large values: 1234567 gives
// "1.23457e+06".
std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

std::string secondsText(double seconds, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, seconds);
    return text;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

template <typename T>
T leadingInteger(std::string_view text) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulate toward the sign, so that the most negative value fits too.
    T value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const T digit = static_cast<T>(text[i] - '0');
        if (negative) {
            // Tests before multiplying, since signed overflow is undefined. For 32 bits and a
            // value of -214748364, the digit 8 gives the bound -214748364 and passes, reaching
            // exactly the minimum; 9 gives -214748363 and saturates.
            if (value < (std::numeric_limits<T>::min() + digit) / 10) return std::numeric_limits<T>::min();
            value = static_cast<T>(value * 10 - digit);
        } else {
            if (value > (std::numeric_limits<T>::max() - digit) / 10) return std::numeric_limits<T>::max();
            value = static_cast<T>(value * 10 + digit);
        }
    }
    return value;
}

// The template's body is visible only in this source, so a further type needs its own
// instantiation here and a matching extern declaration in the header.
template std::int32_t leadingInteger<std::int32_t>(std::string_view);
template std::int64_t leadingInteger<std::int64_t>(std::string_view);

std::optional<double> decimalNumber(std::string_view text) {
    size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
    size_t digits = 0;
    size_t points = 0;
    // This scan turns away "inf" and "nan", which from_chars would accept.
    for (size_t k = i; k < text.size(); ++k) {
        if (text[k] >= '0' && text[k] <= '9') ++digits;
        else if (text[k] == '.') ++points;
        else return std::nullopt;
    }
    if (digits == 0 || points > 1) return std::nullopt;
    double value = 0;
    // The C locale's reading, whatever locale the process runs in.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // A number too large for a double sets `ec` and so gives none, not infinity.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

Utf8Character utf8CharacterAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1, true};
    const std::size_t extra = (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 0;
    if (extra == 0 || at + extra >= text.size()) return {lead, 1, false};
    // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 continuation bytes. E2
    // 82 AC starts with 2, becomes 0x82, then 0x20AC.
    std::uint32_t codePoint = lead & (0x3Fu >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80) return {lead, 1, false};
        codePoint = (codePoint << 6) | (byte(at + k) & 0x3F);
    }
    return {codePoint, extra + 1, true};
}

bool isValidUtf8(std::string_view bytes) {
    // The least code point of each length: a smaller one is an overlong form.
    static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Character c = utf8CharacterAt(bytes, at);
        // `valid` must be tested first: a broken byte has length 1 and could pass the other tests.
        // C0 80 reads as 0, below the least 0x80 for two bytes, and is refused.
        if (!c.valid || c.codePoint < kLeast[c.length] || c.codePoint > 0x10FFFF ||
            (c.codePoint >= 0xD800 && c.codePoint <= 0xDFFF))
            return false;
        at += c.length;
    }
    return true;
}

std::size_t utf8Length(std::string_view text) {
    std::size_t characters = 0;
    for (std::size_t at = 0; at < text.size(); at += utf8CharacterAt(text, at).length) ++characters;
    return characters;
}

std::string_view utf8Prefix(std::string_view text, std::size_t characters) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < characters && at < text.size(); ++n) at += utf8CharacterAt(text, at).length;
    return text.substr(0, at);
}

std::string_view utf8PrefixWithinBytes(std::string_view text, std::size_t bytes) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t next = at + utf8CharacterAt(text, at).length;
        // A character that would cross the limit is left out whole: "a" followed by a three-byte
        // character, cut at 3 bytes, gives "a".
        if (next > bytes) break;
        at = next;
    }
    return text.substr(0, at);
}

std::size_t utf8LastCharacterLength(std::string_view text) {
    if (text.empty()) return 0;
    // The lead byte is at most three continuation bytes back; the bytes
    // after it are its character only when it reads them as one.
    std::size_t lead = text.size() - 1;
    while (lead > 0 && text.size() - lead < 4 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    // With E2 82 AC 80 the search stops at E2, whose character is 3 bytes, not 4, so the trailing
    // 80 counts alone.
    return utf8CharacterAt(text, lead).length == text.size() - lead ? text.size() - lead : 1;
}

}  // namespace foundation
