#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The value forms of the grid document: how a key of a JSON object becomes a
// typed value. Every getter takes any JSON value as the dictionary (one that
// is not an object has no keys) and never throws. Class operations only.
class KxGridValues {
public:
    // text: a JSON string; anything else is none.
    static std::optional<std::string> text(const nlohmann::json& dict, const std::string& key);
    // flag: on only for the text "true" (a JSON true is off).
    static bool flag(const nlohmann::json& dict, const std::string& key);
    // optional flag: for a text, whether it is "true"; none when the key is
    // missing or not a text.
    static std::optional<bool> optionalFlag(const nlohmann::json& dict, const std::string& key);
    // integer: the leading decimal number of a text (intValue); 0 when
    // missing, not a text (a JSON number included) or without a number.
    static std::int32_t integer(const nlohmann::json& dict, const std::string& key);
    // The same in 64 bits (longLongValue).
    static std::int64_t integer64(const nlohmann::json& dict, const std::string& key);
    // array: a JSON array as it is; any other present value (null included)
    // wrapped in a one-element array; none when missing.
    static std::optional<nlohmann::json> array(const nlohmann::json& dict, const std::string& key);
    // dictionary: a JSON object; anything else is none.
    static std::optional<nlohmann::json> dictionary(const nlohmann::json& dict, const std::string& key);
    // link text: the text, else "0".
    static std::string linkText(const nlohmann::json& dict, const std::string& key);

    // --- the number forms of texts and JSON numbers ---
    // Blanks, an optional sign and decimal digits at the start of the text;
    // 0 without digits; out-of-range values saturate.
    static std::int32_t intValue(std::string_view text);
    static std::int64_t longLongValue(std::string_view text);
    // Blanks, then a decimal number with an optional fraction and exponent;
    // 0 without one; too large gives an infinity.
    static float floatValue(std::string_view text);
    static double doubleValue(std::string_view text);
    // A text as above, a JSON number converted (saturating, truncated toward
    // zero); anything else 0.
    static std::int32_t intValueOf(const nlohmann::json& value);
    static float floatValueOf(const nlohmann::json& value);

    // printf "%.0f" and "%.1f" of a finite value.
    static std::string format0f(double value);
    static std::string format1f(double value);
};
