/*
 * Looks values up by key, checks their type and returns copies, so a result does not depend on the
 * caller's JSON staying alive. The two getters that take a text parse it first, without
 * exceptions.
 */
#include "KxMarketing/Utils/KxJSONArrayExt.h"

namespace {

// The pointer refers into `dict`, so it must be used before `dict` changes or goes away.
const nlohmann::json* lookup(const nlohmann::json& dict, const std::string& key) {
    if (!dict.is_object()) return nullptr;
    auto it = dict.find(key);
    return it == dict.end() ? nullptr : &*it;
}

std::optional<nlohmann::json> parse(const std::string& text) {
    // The false turns exceptions off; a failed parse then gives a discarded value, which is
    // distinct from JSON null, a valid result.
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<nlohmann::json> KxJSONArrayExt::getDictionaryFromJSONDict(const nlohmann::json& dict,
                                                                        const std::string& key) {
    const auto* v = lookup(dict, key);
    if (!v || !v->is_object()) return std::nullopt;
    return *v;
}

std::optional<nlohmann::json> KxJSONArrayExt::getArrayFromJSONDict(const nlohmann::json& dict,
                                                                   const std::string& key) {
    const auto* v = lookup(dict, key);
    if (!v) return std::nullopt;
    if (v->is_array()) return *v;
    // Wrapped as a single element whatever its type: {"a":1} gives [{"a":1}] and null gives
    // [null].
    nlohmann::json wrapped = nlohmann::json::array();
    wrapped.push_back(*v);
    return wrapped;
}

std::optional<std::string> KxJSONArrayExt::getStringFromJSONDict(const nlohmann::json& dict,
                                                                 const std::string& key) {
    const auto* v = lookup(dict, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<nlohmann::json> KxJSONArrayExt::getNumberFromJSONDict(const nlohmann::json& dict,
                                                                    const std::string& key) {
    const auto* v = lookup(dict, key);
    if (!v || !(v->is_number() || v->is_boolean())) return std::nullopt;
    return *v;
}

std::optional<nlohmann::json> KxJSONArrayExt::getArrayFromJSONDictStr(const std::optional<std::string>& text,
                                                                      const std::string& key) {
    // The comparison is exact. The text "null" gives an empty array, while " null" with a space is
    // parsed to JSON null, which has no keys, and so gives none.
    if (!text || text->empty() || *text == "null") return nlohmann::json::array();
    auto dict = parse(*text);
    if (!dict) return std::nullopt;
    return getArrayFromJSONDict(*dict, key);
}

std::optional<nlohmann::json> KxJSONArrayExt::getDictionaryFromJSONStr(const std::optional<std::string>& text) {
    if (!text || text->empty() || *text == "null") return std::nullopt;
    // The kind of value is not checked: "[1]" comes back as an array.
    return parse(*text);
}
