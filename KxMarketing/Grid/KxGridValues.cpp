/*
 * Reads typed values out of loosely typed JSON, where numbers and flags usually arrive as text.
 * The readers by key look the entry up with find, and those for scalars go through text, so a
 * missing key or a wrong type gives a default or no value instead of an exception. The text
 * parsers take the leading number and ignore what follows, while intValueOf and floatValueOf
 * accept real JSON numbers as well. No state is kept between calls.
 */
#include "KxMarketing/Grid/KxGridValues.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/foundation/Text.h"
#include <system_error>

using json = nlohmann::json;

namespace {

const json* find(const json& dict, const std::string& key) {
    if (!dict.is_object()) return nullptr;
    auto it = dict.find(key);
    // Points into the given object, so the result is good only as long as that object stays
    // unchanged.
    return it == dict.end() ? nullptr : &*it;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

float toFloat(double d) {
    if (std::isnan(d)) return 0.0f;
    // Converting a double outside the float range is undefined in C++, so the limits are handled
    // before the cast: 1e39 becomes infinity.
    if (d > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (d < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

std::int32_t toInt32(double d) {
    if (std::isnan(d)) return 0;
    // Values out of range stop at the limits, since casting them would be undefined. Others lose
    // their fraction towards zero, so -2.7 gives -2.
    if (d >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (d <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(d);
}

}  // namespace

std::optional<std::string> KxGridValues::text(const json& dict, const std::string& key) {
    const json* v = find(dict, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

bool KxGridValues::flag(const json& dict, const std::string& key) {
    auto t = text(dict, key);
    // Only the text "true" counts. A JSON true, "TRUE" or "1" gives false.
    return t && *t == "true";
}

std::optional<bool> KxGridValues::optionalFlag(const json& dict, const std::string& key) {
    auto t = text(dict, key);
    // Keeps "not given" apart from "false", so the caller can apply its own default.
    if (!t) return std::nullopt;
    return *t == "true";
}

std::int32_t KxGridValues::integer(const json& dict, const std::string& key) {
    auto t = text(dict, key);
    // A JSON number gives 0 here, because text accepts strings only; intValueOf takes both.
    return t ? intValue(*t) : 0;
}

std::int64_t KxGridValues::integer64(const json& dict, const std::string& key) {
    auto t = text(dict, key);
    return t ? longLongValue(*t) : 0;
}

std::optional<json> KxGridValues::array(const json& dict, const std::string& key) {
    const json* v = find(dict, key);
    if (!v) return std::nullopt;
    if (v->is_array()) return *v;
    // A lone value is wrapped, so {"a":1} becomes [{"a":1}] and callers can loop in either case.
    return json::array({*v});
}

std::optional<json> KxGridValues::dictionary(const json& dict, const std::string& key) {
    const json* v = find(dict, key);
    if (!v || !v->is_object()) return std::nullopt;
    return *v;
}

std::string KxGridValues::linkText(const json& dict, const std::string& key) {
    return text(dict, key).value_or("0");
}

std::int32_t KxGridValues::intValue(std::string_view text) { return foundation::leadingInteger<std::int32_t>(text); }

std::int64_t KxGridValues::longLongValue(std::string_view text) { return foundation::leadingInteger<std::int64_t>(text); }

float KxGridValues::floatValue(std::string_view text) { return toFloat(doubleValue(text)); }

double KxGridValues::doubleValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    // The sign is consumed here because std::from_chars does not accept a leading plus; a minus is
    // applied at the end.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const size_t numberStart = i;
    size_t digits = 0;
    // These marks matter only if the number does not fit a double, where from_chars does not tell
    // too large from too small.
    bool integerPartNonZero = false;
    bool anyNonZero = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
        if (text[i] != '0') integerPartNonZero = anyNonZero = true;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
            if (text[i] != '0') anyNonZero = true;
    }
    // A sign or a point without digits, as in "-" or ".", gives zero.
    if (digits == 0) return 0.0;
    bool exponentNegative = false;
    bool exponentPositive = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        bool minus = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) minus = text[j++] == '-';
        size_t expDigits = 0;
        bool expNonZero = false;
        for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j, ++expDigits)
            if (text[j] != '0') expNonZero = true;
        // An exponent counts only if it has digits, so "2e" and "2e+" are read as 2.
        if (expDigits > 0) {
            i = j;
            exponentNegative = minus && expNonZero;
            exponentPositive = !minus && expNonZero;
        }
    }
    double value = 0.0;
    auto result = std::from_chars(text.data() + numberStart, text.data() + i, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond a double: an infinity when the number is large, else zero.
        bool large = (integerPartNonZero && !exponentNegative) || (anyNonZero && exponentPositive);
        value = large ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

std::int32_t KxGridValues::intValueOf(const json& value) {
    if (value.is_string()) return intValue(value.get_ref<const std::string&>());
    // Must precede the signed case, which also matches unsigned values: 18446744073709551615 would
    // be read there as -1 instead of being capped.
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        return v > 2147483647u ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(v);
    }
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
        if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(v);
    }
    if (value.is_number_float()) return toInt32(value.get<double>());
    return 0;
}

float KxGridValues::floatValueOf(const json& value) {
    if (value.is_string()) return floatValue(value.get_ref<const std::string&>());
    if (value.is_number()) return toFloat(value.get<double>());
    return 0.0f;
}

std::string KxGridValues::format0f(double value) {
    // The largest double has 309 digits before the point, so sign, fraction and end mark fit as
    // well.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", value);
    return buf;
}

std::string KxGridValues::format1f(double value) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.1f", value);
    return buf;
}
