#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The dictionary category that stores an entry only when both key and value
// exist.
class KxNilExt {
public:
    // Stores `value` under `key` when the key is given and the value is not
    // null; otherwise leaves the dictionary as it is. A dictionary that is
    // null becomes an object; anything else that is not an object is left.
    static void setKeyIfNoNil(nlohmann::json& dictionary, const std::optional<std::string>& key,
                              const nlohmann::json& value);
};
