#pragma once

// The one checked way from a number that came from outside (a server's JSON
// answer, a text field of one) to a C++ integer. A value that is not a
// number, is not finite, has a fractional part or does not fit the type has
// no integer: the caller treats it as a missing field or a failed answer,
// never casts it. Any thread.

#include <charconv>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

namespace foundation {

class JsonNumber {
public:
    // The integer the JSON number stands for (3600 and 3600.0 alike).
    template <std::integral T>
    static std::optional<T> integer(const nlohmann::json& value) {
        if (value.is_number_unsigned()) return fitting<T>(value.get<std::uint64_t>());
        if (value.is_number_integer()) return fitting<T>(value.get<std::int64_t>());
        if (value.is_number_float()) return fromDouble<T>(value.get<double>());
        return std::nullopt;
    }

    // The decimal integer a text begins with, after blanks and an optional
    // sign ("3600", " -5", "42 s"); none without digits or when it does not
    // fit.
    template <std::integral T>
    static std::optional<T> integerInText(std::string_view text) {
        std::size_t i = text.find_first_not_of(" \t\r\n");
        if (i == std::string_view::npos) return std::nullopt;
        if (text[i] == '+') ++i;
        T out{};
        const char* first = text.data() + i;
        const auto [end, ec] = std::from_chars(first, text.data() + text.size(), out);
        if (ec != std::errc() || end == first) return std::nullopt;
        return out;
    }

    // A JSON number, or a text read as integerInText.
    template <std::integral T>
    static std::optional<T> integerOrText(const nlohmann::json& value) {
        if (value.is_string()) return integerInText<T>(value.get_ref<const std::string&>());
        return integer<T>(value);
    }

private:
    template <std::integral T, std::integral V>
    static std::optional<T> fitting(V v) {
        if (!std::in_range<T>(v)) return std::nullopt;
        return static_cast<T>(v);
    }

    template <std::integral T>
    static std::optional<T> fromDouble(double d) {
        if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
        // Both ends are powers of two (or zero), so exact as doubles.
        const double lowest = static_cast<double>(std::numeric_limits<T>::min());
        const double pastHighest = std::ldexp(1.0, std::numeric_limits<T>::digits);
        if (d < lowest || d >= pastHighest) return std::nullopt;
        return static_cast<T>(d);
    }
};

}  // namespace foundation
