/*
 * Reads form-encoded text into a JSON object, unescaping keys and values separately.
 */
#include "KxMarketing/Utils/KxQueryUtils.h"

#include "KxMarketing/Utils/KxTextCoding.h"
#include "platform/foundation/PercentEncoding.h"

nlohmann::json KxQueryUtils::queryDictionaryFromFormEncodedString(std::string_view text) {
    nlohmann::json out = nlohmann::json::object();
    // Cutting comes before unescaping, so an escaped separator stays part of its value:
    // "a=1%262&b" gives "1&2" for a and the empty text for b.
    for (const auto& piece : kxtext::split(text, '&')) {
        if (piece.empty()) continue;
        std::string_view p(piece);
        auto eq = p.find('=');
        std::string_view key = eq == std::string_view::npos ? p : p.substr(0, eq);
        std::string_view value = eq == std::string_view::npos ? std::string_view() : p.substr(eq + 1);
        auto k = stringByUnescapingFromURLQuery(key);
        auto v = stringByUnescapingFromURLQuery(value);
        if (k && v) out[*k] = *v;
    }
    return out;
}

std::optional<std::string> KxQueryUtils::stringByUnescapingFromURLQuery(std::string_view text) {
    // Plus signs are replaced before the escapes are decoded, so "a+b%2B" becomes "a b+".
    std::string plus(text);
    for (auto& c : plus)
        if (c == '+') c = ' ';
    return foundation::percentDecode(plus, foundation::PercentDecoding::StrictUtf8);
}
