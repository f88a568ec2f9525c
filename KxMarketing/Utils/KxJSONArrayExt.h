#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// Typed getters over parsed JSON: a value of the wrong type is none rather
// than an error. A dictionary that is not a JSON object has no keys.
class KxJSONArrayExt {
public:
    // The value when it is an object.
    static std::optional<nlohmann::json> getDictionaryFromJSONDict(const nlohmann::json& dict, const std::string& key);
    // The value when it is an array; any other present value (null included)
    // wrapped in a one-element array; none when the key is missing.
    static std::optional<nlohmann::json> getArrayFromJSONDict(const nlohmann::json& dict, const std::string& key);
    // The value when it is a text (numbers and null give none).
    static std::optional<std::string> getStringFromJSONDict(const nlohmann::json& dict, const std::string& key);
    // The value when it is a number, JSON true and false included.
    static std::optional<nlohmann::json> getNumberFromJSONDict(const nlohmann::json& dict, const std::string& key);
    // A missing or empty text, or "null": a new empty array. Otherwise the
    // text is parsed and getArrayFromJSONDict applied (none when it does not
    // parse or the key is missing).
    static std::optional<nlohmann::json> getArrayFromJSONDictStr(const std::optional<std::string>& text,
                                                                 const std::string& key);
    // A non-empty text other than "null": the parsed value, none when it does
    // not parse. Anything else: none.
    static std::optional<nlohmann::json> getDictionaryFromJSONStr(const std::optional<std::string>& text);
};
