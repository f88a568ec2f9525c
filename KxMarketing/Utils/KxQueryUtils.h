#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Form-encoded texts ("k=a+b%21&flag"), as OAuth answers come.
class KxQueryUtils {
public:
    // Splits at "&", skipping empty pieces; a piece without "=" is a key with
    // the empty value, otherwise the key is before the first "=" and the
    // value after it. Both are unescaped; a pair is kept only when both
    // decode; a later key replaces an earlier one. A JSON object of texts.
    static nlohmann::json queryDictionaryFromFormEncodedString(std::string_view text);
    // Every "+" becomes a space, then every "%XX" is decoded as UTF-8; none
    // when an escape is invalid.
    static std::optional<std::string> stringByUnescapingFromURLQuery(std::string_view text);
};
